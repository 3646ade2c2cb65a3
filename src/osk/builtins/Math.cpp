/*
 * Implements the numeric builtins of the script language. Most come as a pair: an executor that
 * works on boxed Value arguments and throws an Exception for what it refuses, and a quick function
 * that works on Val and returns false in those cases, leaving the refusal to the executor. Both
 * ways must give the same answer, which is why they share FitsInt, RoundToFloat and the rounding
 * functions. AddToContext registers the pairs, then the two random natives, which have no quick
 * way and draw from the generator that the Math object owns.
 */
#include "osk/builtins/Math.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "osk/Exception.h"
#include "osk/builtins/ValueText.h"
#include "osk/callable/Native.h"
#include "osk/context/Context.h"
#include "osk/value/Float.h"
#include "osk/value/Int.h"
#include "util/random/Random.h"

namespace osk {
namespace builtins {

namespace {

typedef std::vector<Value*> args_t;

// The cast is unchecked, here and in FloatOf: the caller must have established the type first,
// through Expect, IsNumber or a switch on TypeOf.
int64_t IntOf(const Value* value) {
	return static_cast<const value::Int*>(value)->value;
}

float FloatOf(const Value* value) {
	return static_cast<const value::Float*>(value)->value;
}

// The argument dereferenced, when it has the type; else the ExpectArgType refusal.
const Value* Expect(
	const args_t& args, size_t index, Value::type_t type, context::Context* ctx, const si_t& si, ExecutionPointer& ep) {
	// A null entry stays null, and TypeOf reports it as T_UNDEFINED. Callers ask for Int or Float,
	// so they never get a null back and can cast the result straight away.
	const Value* value = args[index] ? args[index]->Deref() : nullptr;
	if (TypeOf(value) != type) {
		throw Exception(
			EC_INVALID_CALL,
			"Argument " + std::to_string(index) + " is expected to be " + Value::GetTypeStringStatic(type) +
				", found: " + Value::GetTypeStringStatic(TypeOf(value)),
			ctx, si, ep);
	}
	return value;
}

// Null counts as no number, so an argument that passes can be dereferenced without another check.
bool IsNumber(const Value* value) {
	const Value::type_t type = TypeOf(value);
	return type == Value::T_INT || type == Value::T_FLOAT;
}

// An Int result that has no Int (a magnitude past the 64-bit range, a NaN, an
// infinity) is refused rather than wrapped or cast, which would be undefined.
[[noreturn]] void FailIntRange(
	const char* name, const args_t& args, context::Context* ctx, const si_t& si, ExecutionPointer& ep) {
	// Rebuilds the call for the message, for example #pow(2, 63), with the arguments joined by
	// commas.
	std::string call = std::string("#") + name + "(";
	for (size_t i = 0; i < args.size(); i++) {
		call += (i ? ", " : "") + TextOf(args[i]);
	}
	throw Exception(EC_MATH, "Result does not fit into Int: " + call + ")", ctx, si, ep);
}

// Whether truncating the value toward zero gives a 64-bit integer.
bool FitsInt(double value) {
	// The upper bound is exclusive because the largest Int, 2^63 - 1, has no exact double and
	// would round up to 2^63, which is already out of range. The lower bound, -2^63, is exact and
	// allowed. A NaN fails both comparisons, so it needs no test of its own.
	return value >= -0x1p63 && value < 0x1p63;
}

// Rounds to the nearest float as the hardware does, without the undefined
// conversion of a double beyond the float range: past halfway between the
// largest float and 2^128 the result is an infinity.
float RoundToFloat(double value) {
	// A NaN or an infinity skips this branch, since the plain cast below is defined for both.
	if (std::isfinite(value) && std::fabs(value) > static_cast<double>(FLT_MAX)) {
		// The constant is the midpoint between FLT_MAX and 2^128. The tie itself goes to infinity,
		// as rounding to even does: 1e39 becomes infinity, while a double just above FLT_MAX falls
		// back to FLT_MAX.
		const float limit = std::fabs(value) >= 0x1.ffffffp127 ? std::numeric_limits<float>::infinity() : FLT_MAX;
		return value < 0 ? -limit : limit;
	}
	return static_cast<float>(value);
}

// Shared body of Min and Max. Int and Float are not mixed: #min(1, 2.0) is refused rather than
// converted, so the result has the type of both operands. It is a newly made value, not one of the
// arguments.
Value* MinMax(
	bool is_min, gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep, const args_t& args) {
	ExpectArgs(args, 2, ctx, si, ep);
	for (size_t i = 0; i < 2; i++) {
		if (!IsNumber(args[i])) {
			throw Exception(
				EC_INVALID_CALL,
				"Argument " + std::to_string(i) + " is expected to be Int or Float, found: " +
					Value::GetTypeStringStatic(TypeOf(args[i])),
				ctx, si, ep);
		}
	}
	// Both entries are known to be non-null here, because the loop above has refused anything that
	// is not a number.
	if (args[0]->type != args[1]->type) {
		throw Exception(
			EC_INVALID_CALL,
			"Arguments are of different types: " + args[0]->GetTypeString() + ", " + args[1]->GetTypeString(), ctx,
			si, ep);
	}
	if (args[0]->type == Value::T_INT) {
		const int64_t a = IntOf(args[0]);
		const int64_t b = IntOf(args[1]);
		return new value::Int(space, is_min ? (a <= b ? a : b) : (a >= b ? a : b));
	}
	// fmin and fmax return the other operand when exactly one is a NaN.
	const float a = FloatOf(args[0]);
	const float b = FloatOf(args[1]);
	return new value::Float(space, is_min ? std::fmin(a, b) : std::fmax(a, b));
}

Value* Min(gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep, const args_t& args) {
	return MinMax(true, space, ctx, si, ep, args);
}

Value* Max(gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep, const args_t& args) {
	return MinMax(false, space, ctx, si, ep, args);
}

// floor, round and ceil: integral already in single precision, so the
// conversion only has to check the range.
template <float (*ROUNDING)(float)>
Value* ToIntegral(
	const char* name, gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep,
	const args_t& args) {
	ExpectArgs(args, 1, ctx, si, ep);
	const float result = ROUNDING(FloatOf(Expect(args, 0, Value::T_FLOAT, ctx, si, ep)));
	// Rounding leaves a NaN or an infinity as it is, so those are caught here together with large
	// values such as 1e19. The cast below would be undefined for them.
	if (!FitsInt(result)) {
		FailIntRange(name, args, ctx, si, ep);
	}
	return new value::Int(space, static_cast<int64_t>(result));
}

// std::floor is overloaded. This wrapper has a single signature, so it can be the template
// argument of both ToIntegral and QuickIntegral, and the two ways cannot round differently. RoundF
// and CeilF serve the same end.
float FloorF(float x) {
	return std::floor(x);
}

float RoundF(float x) {
	// Halves away from zero.
	return std::round(x);
}

float CeilF(float x) {
	return std::ceil(x);
}

Value* Floor(gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep, const args_t& args) {
	return ToIntegral<FloorF>("floor", space, ctx, si, ep, args);
}

Value* Round(gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep, const args_t& args) {
	return ToIntegral<RoundF>("round", space, ctx, si, ep, args);
}

Value* Ceil(gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep, const args_t& args) {
	return ToIntegral<CeilF>("ceil", space, ctx, si, ep, args);
}

// A negative Float is not refused: its square root is a NaN, returned as a Float.
Value* Sqrt(gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep, const args_t& args) {
	ExpectArgs(args, 1, ctx, si, ep);
	return new value::Float(space, std::sqrt(FloatOf(Expect(args, 0, Value::T_FLOAT, ctx, si, ep))));
}

// An Int beyond 2^53 in magnitude is rounded to a nearby double. QuickPow converts in the same
// way, so both give equal results.
double AsDouble(const Value* value) {
	return value->type == Value::T_INT ? static_cast<double>(IntOf(value)) : static_cast<double>(FloatOf(value));
}

Value* Pow(gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep, const args_t& args) {
	ExpectArgs(args, 2, ctx, si, ep);
	if (!IsNumber(args[0])) {
		throw Exception(EC_INVALID_CALL, "First argument must be Int or Float", ctx, si, ep);
	}
	if (!IsNumber(args[1])) {
		throw Exception(EC_INVALID_CALL, "Second argument must be Int or Float", ctx, si, ep);
	}
	const double result = std::pow(AsDouble(args[0]), AsDouble(args[1]));
	// Two Ints give an Int, cut toward zero: #pow(2, -1) computes 0.5 and returns 0. As soon as
	// one operand is a Float the result is a Float, rounded once from the double.
	if (args[0]->type == Value::T_INT && args[1]->type == Value::T_INT) {
		// Not finite (#pow(0, -1)) or past the Int range (#pow(2, 63)).
		if (!FitsInt(result)) {
			FailIntRange("pow", args, ctx, si, ep);
		}
		return new value::Int(space, static_cast<int64_t>(result));
	}
	return new value::Float(space, RoundToFloat(result));
}

Value* Abs(gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep, const args_t& args) {
	ExpectArgs(args, 1, ctx, si, ep);
	// TypeOf rather than a direct read of the type, so that a null entry reaches the default case
	// and is refused.
	switch (TypeOf(args[0])) {
		case Value::T_INT: {
			const int64_t value = IntOf(args[0]);
			// The most negative Int has no positive counterpart.
			if (value == std::numeric_limits<int64_t>::min()) {
				FailIntRange("abs", args, ctx, si, ep);
			}
			return new value::Int(space, value < 0 ? -value : value);
		}
		case Value::T_FLOAT:
			return new value::Float(space, std::fabs(FloatOf(args[0])));
		default:
			throw Exception(EC_INVALID_CALL, "Argument must be Int or Float, got: " + TextOf(args[0]), ctx, si, ep);
	}
}

// The quick ways (see callable::Native::quick_t): the same results as above
// for numbers of the expected types, nothing for what those refuse.
bool QuickMinMax(bool is_min, const Val* args, size_t count, Val& result) {
	// A wrong count or a mix of types goes to MinMax, which throws with the proper message.
	if (count != 2 || args[0].Type() != args[1].Type()) {
		return false;
	}
	if (args[0].Type() == Value::T_INT) {
		const int64_t a = args[0].AsInt();
		const int64_t b = args[1].AsInt();
		result = Val::Int(is_min ? (a <= b ? a : b) : (a >= b ? a : b));
		return true;
	}
	if (args[0].Type() == Value::T_FLOAT) {
		const float a = args[0].AsFloat();
		const float b = args[1].AsFloat();
		result = Val::Float(is_min ? std::fmin(a, b) : std::fmax(a, b));
		return true;
	}
	// Two operands of the same type that is not a number, such as two Strings, end here.
	return false;
}

bool QuickMin(gc::Space*, const Val* args, size_t count, Val& result) {
	return QuickMinMax(true, args, count, result);
}

bool QuickMax(gc::Space*, const Val* args, size_t count, Val& result) {
	return QuickMinMax(false, args, count, result);
}

// Quick counterpart of ToIntegral. On a value out of range it returns false before writing the
// result; the executor then repeats the rounding and throws.
template <float (*ROUNDING)(float)>
bool QuickIntegral(gc::Space*, const Val* args, size_t count, Val& result) {
	if (count != 1 || args[0].Type() != Value::T_FLOAT) {
		return false;
	}
	const float rounded = ROUNDING(args[0].AsFloat());
	if (!FitsInt(rounded)) {
		return false;
	}
	result = Val::Int(static_cast<int64_t>(rounded));
	return true;
}

bool QuickSqrt(gc::Space*, const Val* args, size_t count, Val& result) {
	if (count != 1 || args[0].Type() != Value::T_FLOAT) {
		return false;
	}
	result = Val::Float(std::sqrt(args[0].AsFloat()));
	return true;
}

bool QuickPow(gc::Space*, const Val* args, size_t count, Val& result) {
	if (count != 2) {
		return false;
	}
	const auto type_a = args[0].Type();
	const auto type_b = args[1].Type();
	const auto number = [](Value::type_t type) { return type == Value::T_INT || type == Value::T_FLOAT; };
	if (!number(type_a) || !number(type_b)) {
		return false;
	}
	const auto as_double = [](const Val& value) {
		return value.Type() == Value::T_INT ? static_cast<double>(value.AsInt())
											: static_cast<double>(value.AsFloat());
	};
	const double power = std::pow(as_double(args[0]), as_double(args[1]));
	// Must choose the result type by the same rule as Pow, or a script would see the type change
	// with the way the call was run.
	if (type_a == Value::T_INT && type_b == Value::T_INT) {
		if (!FitsInt(power)) {
			return false;
		}
		result = Val::Int(static_cast<int64_t>(power));
		return true;
	}
	result = Val::Float(RoundToFloat(power));
	return true;
}

bool QuickAbs(gc::Space*, const Val* args, size_t count, Val& result) {
	if (count != 1) {
		return false;
	}
	switch (args[0].Type()) {
		case Value::T_INT: {
			const int64_t value = args[0].AsInt();
			// Negating this value would overflow, so Abs gets the call and refuses it.
			if (value == std::numeric_limits<int64_t>::min()) {
				return false;
			}
			result = Val::Int(value < 0 ? -value : value);
			return true;
		}
		case Value::T_FLOAT:
			result = Val::Float(std::fabs(args[0].AsFloat()));
			return true;
		default:
			return false;
	}
}

}  // namespace

Math::Math()
	: m_random(std::make_unique<util::random::Random>(0)) {}

// Defaulted here and not in the header, where Random is only declared: deleting it through the
// unique_ptr needs the complete type.
Math::~Math() = default;

void Math::AddToContext(gc::Space* space, context::Context* ctx, ExecutionPointer& ep) {
	// A plain pointer that both random lambdas capture; ownership stays with m_random. Contexts
	// added later get the same pointer and so continue the same sequence.
	util::random::Random* random = m_random.get();
	ctx->CreateBuiltin("min", new callable::Native(space, ctx, Min, QuickMin), ep);
	ctx->CreateBuiltin("max", new callable::Native(space, ctx, Max, QuickMax), ep);
	ctx->CreateBuiltin("floor", new callable::Native(space, ctx, Floor, QuickIntegral<FloorF>), ep);
	ctx->CreateBuiltin("round", new callable::Native(space, ctx, Round, QuickIntegral<RoundF>), ep);
	ctx->CreateBuiltin("ceil", new callable::Native(space, ctx, Ceil, QuickIntegral<CeilF>), ep);
	ctx->CreateBuiltin("sqrt", new callable::Native(space, ctx, Sqrt, QuickSqrt), ep);
	ctx->CreateBuiltin("pow", new callable::Native(space, ctx, Pow, QuickPow), ep);
	ctx->CreateBuiltin("abs", new callable::Native(space, ctx, Abs, QuickAbs), ep);
	ctx->CreateBuiltin(
		"random_int",
		new callable::Native(
			space, ctx,
			[random](
				gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep,
				const args_t& args) -> Value* {
				ExpectArgs(args, 2, ctx, si, ep);
				const int64_t min = IntOf(Expect(args, 0, Value::T_INT, ctx, si, ep));
				const int64_t max = IntOf(Expect(args, 1, Value::T_INT, ctx, si, ep));
				if (min > max) {
					throw Exception(
						EC_INVALID_CALL,
						"Min is larger than max ( " + std::to_string(min) + " > " + std::to_string(max) + " )", ctx,
						si, ep);
				}
				// The number of values in the closed range, computed unsigned because max - min
				// can overflow a signed integer. From -5 to 5 it is 11, and for equal bounds it is
				// 1.
				const uint64_t span = static_cast<uint64_t>(max) - static_cast<uint64_t>(min) + 1;
				if (span != 0 && span <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
					return new value::Int(space, random->GetInt64(min, max));
				}
				// The magnitude of a signed draw covers at most 2^63 + 1 numbers,
				// fewer than such a span holds (the full range wraps to a span of
				// 0): the same two steps are taken as an unsigned draw instead.
				const uint64_t high = random->Next() % 0xffffffffu;
				const uint64_t low = random->Next() % 0xffffffffu;
				const uint64_t draw = (high << 32) | low;
				// A span of 0 stands for all 2^64 values, so the draw is used whole; this also
				// avoids a division by zero.
				const uint64_t offset = span ? draw % span : draw;
				// The sum is made unsigned and may wrap, which is what carries it across zero:
				// with the smallest Int as min, an offset of 2^63 gives 0. The offset is below the
				// span, so the result stays within the bounds.
				return new value::Int(space, static_cast<int64_t>(static_cast<uint64_t>(min) + offset));
			}),
		ep);
	ctx->CreateBuiltin(
		"random_float",
		new callable::Native(
			space, ctx,
			[random](
				gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep,
				const args_t& args) -> Value* {
				ExpectArgs(args, 2, ctx, si, ep);
				const float min = FloatOf(Expect(args, 0, Value::T_FLOAT, ctx, si, ep));
				const float max = FloatOf(Expect(args, 1, Value::T_FLOAT, ctx, si, ep));
				// A NaN bound passes, and gives a NaN.
				if (min > max) {
					throw Exception(
						EC_INVALID_CALL, "Min is larger than max ( " + PrintF(min) + " > " + PrintF(max) + " )", ctx,
						si, ep);
				}
				float result;
				// Only finite bounds whose difference is infinite come here, such as -3e38 and
				// 3e38 with a width of 6e38. Bounds that are infinite or NaN themselves go to
				// GetFloat.
				if (std::isfinite(min) && std::isfinite(max) && !std::isfinite(max - min)) {
					// The width overflows single precision; double holds it.
					const double t = static_cast<double>(static_cast<float>(random->Next()) * 0x1p-32f);
					// Interpolates from min by the fraction t: halfway between -3e38 and 3e38
					// gives 0.
					result = RoundToFloat(
						t * (static_cast<double>(max) - static_cast<double>(min)) + static_cast<double>(min));
				} else {
					result = random->GetFloat(min, max);
				}
				// Rounding can step one unit past a bound.
				if (result > max) {
					result = max;
				} else if (result < min) {
					result = min;
				}
				// A NaN compares false with both bounds, so the clamping above leaves it
				// unchanged.
				return new value::Float(space, result);
			}),
		ep);
}

}  // namespace builtins
}  // namespace osk
