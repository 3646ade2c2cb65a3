/*
 * Registers the builtins that turn a value into text, a dump, an Int, a Float or a colour. The
 * executors check the argument count first and then choose by the argument's type. A failed number
 * conversion raises a conversion error, while bad colour components raise an invalid call error.
 * Text, Int and Float conversions also have quick forms for simple types, which return false to
 * hand everything else, errors included, to the executor.
 */
#include "osk/builtins/Conversions.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "osk/Exception.h"
#include "osk/builtins/ValueText.h"
#include "osk/callable/Native.h"
#include "osk/context/Context.h"
#include "osk/value/Float.h"
#include "osk/value/Int.h"
#include "osk/value/String.h"
#include "osk/value/Undefined.h"
#include "types/Color.h"

namespace osk {
namespace builtins {

namespace {

typedef std::vector<Value*> args_t;

// Accepts null, which is printed as "Undefined". It never returns, so the switches below can end
// in it without a result.
[[noreturn]] void FailConversion(
	const Value* value, Value::type_t target, context::Context* ctx, const si_t& si, ExecutionPointer& ep) {
	throw Exception(
		EC_CONVERSION,
		"Could not convert " + Value::GetTypeStringStatic(TypeOf(value)) + " to " +
			Value::GetTypeStringStatic(target) + ": " + (value ? value->ToString() : "Undefined"),
		ctx, si, ep);
}

Value* ToString(gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep, const args_t& args) {
	ExpectArgs(args, 1, ctx, si, ep);
	return new value::String(space, TextOf(args[0]));
}

Value* ToDump(gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep, const args_t& args) {
	ExpectArgs(args, 1, ctx, si, ep);
	// Null has no Dump to call, so a fixed text stands in for it.
	return new value::String(space, args[0] ? args[0]->Dump() : "undefined{}");
}

Value* ToInt(gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep, const args_t& args) {
	ExpectArgs(args, 1, ctx, si, ep);
	const Value* value = args[0] ? args[0]->Deref() : nullptr;
	switch (TypeOf(value)) {
		case Value::T_INT:
			// An Int is copied with its full 64 bits. The 32-bit limit below applies to text
			// alone: the Int 3000000000 passes, while the string "3000000000" fails.
			return new value::Int(space, static_cast<const value::Int*>(value)->value);
		case Value::T_STRING: {
			// strtoll reads any length of digits without overflowing: a number
			// past the 64-bit range gives ERANGE, which fails as out of range.
			const std::string& text = static_cast<const value::String*>(value)->Text();
			const char* begin = text.c_str();
			char* end = nullptr;
			// strtoll sets errno on overflow but never clears it, so an ERANGE left by an earlier
			// call would fail a good number.
			errno = 0;
			const long long number = std::strtoll(begin, &end, 10);
			// An end that has not moved means no digits were read, as with "abc" or an empty text.
			// Text after the digits is ignored, so "12abc" gives 12. "2147483648" fits a long long
			// but is one past INT32_MAX and fails.
			if (end == begin || errno == ERANGE || number < INT32_MIN || number > INT32_MAX) {
				FailConversion(value, Value::T_INT, ctx, si, ep);
			}
			return new value::Int(space, static_cast<int64_t>(number));
		}
		default:
			FailConversion(value, Value::T_INT, ctx, si, ep);
	}
}

Value* ToFloat(gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep, const args_t& args) {
	ExpectArgs(args, 1, ctx, si, ep);
	const Value* value = args[0] ? args[0]->Deref() : nullptr;
	switch (TypeOf(value)) {
		case Value::T_FLOAT:
			return new value::Float(space, static_cast<const value::Float*>(value)->value);
		// Large values are rounded, since a float holds 24 significant bits: 16777217 becomes
		// 16777216.
		case Value::T_INT:
			// Every 64-bit integer lies within the float range.
			return new value::Float(space, static_cast<float>(static_cast<const value::Int*>(value)->value));
		case Value::T_STRING: {
			const std::string& text = static_cast<const value::String*>(value)->Text();
			const char* begin = text.c_str();
			char* end = nullptr;
			errno = 0;
			const float number = std::strtof(begin, &end);
			// Follows the rules of ToInt without the 32-bit limit: "0.5x" gives 0.5, "x" fails,
			// and "1e50" is too large for a float and fails with ERANGE.
			if (end == begin || errno == ERANGE) {
				FailConversion(value, Value::T_FLOAT, ctx, si, ep);
			}
			return new value::Float(space, number);
		}
		default:
			FailConversion(value, Value::T_FLOAT, ctx, si, ep);
	}
}

// Indexed by argument position. Each text stops before the limits, which ToColor appends in the
// form the caller used.
const char* const CHANNELS[4] = {
	"Red value should be between ",
	"Green value should be between ",
	"Blue value should be between ",
	"Alpha value should be between ",
};

// The index is printed as it is, counting from 0, so a wrong third component is reported as
// argument 2.
[[noreturn]] void FailComponentType(
	size_t index, Value::type_t expected, const Value* found, context::Context* ctx, const si_t& si,
	ExecutionPointer& ep) {
	throw Exception(
		EC_INVALID_CALL,
		"Argument " + std::to_string(index) + " is expected to be " + Value::GetTypeStringStatic(expected) +
			", found: " + Value::GetTypeStringStatic(TypeOf(found)),
		ctx, si, ep);
}

Value* ToColor(gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep, const args_t& args) {
	// The upper limit of 4 also keeps the indexes below inside the four-element arrays.
	ExpectArgsRange(args, 3, 4, ctx, si, ep);
	const Value* values[4] = {};
	for (size_t i = 0; i < args.size(); i++) {
		values[i] = args[i] ? args[i]->Deref() : nullptr;
	}
	// The first component picks the form for all of them. With (255, 0.5, 0) the form is Int, so
	// the call fails at argument 1, which is a Float.
	const Value::type_t form = TypeOf(values[0]);
	if (form != Value::T_INT && form != Value::T_FLOAT) {
		throw Exception(
			EC_INVALID_CALL, "Color can be specified either by floats (0.0 to 1.0) or by ints (0 to 255)", ctx, si,
			ep);
	}
	if (form == Value::T_INT) {
		// Alpha starts at 255 and stays so when three components are given: (255, 128, 0) becomes
		// 255, 128, 0, 255.
		unsigned char channels[4] = { 0, 0, 0, 255 };
		for (size_t i = 0; i < args.size(); i++) {
			if (TypeOf(values[i]) != Value::T_INT) {
				FailComponentType(i, Value::T_INT, values[i], ctx, si, ep);
			}
			const int64_t v = static_cast<const value::Int*>(values[i])->value;
			// Checked at 64 bits before the cast, which would otherwise wrap 256 to 0.
			if (v < 0 || v > 255) {
				throw Exception(
					EC_INVALID_CALL, std::string(CHANNELS[i]) + "0 and 255: " + std::to_string(v), ctx, si, ep);
			}
			channels[i] = static_cast<unsigned char>(v);
		}
		return types::Color(channels[0], channels[1], channels[2], channels[3]).Wrap(space, ctx, si, ep);
	}
	// Alpha defaults to 1.0 here. Ints are not widened in this form: (0.5, 1, 0.0) fails at
	// argument 1.
	float channels[4] = { 0.0f, 0.0f, 0.0f, 1.0f };
	for (size_t i = 0; i < args.size(); i++) {
		if (TypeOf(values[i]) != Value::T_FLOAT) {
			FailComponentType(i, Value::T_FLOAT, values[i], ctx, si, ep);
		}
		// A NaN is neither below nor above and passes.
		const float v = static_cast<const value::Float*>(values[i])->value;
		if (v < 0.0f || v > 1.0f) {
			throw Exception(
				EC_INVALID_CALL, std::string(CHANNELS[i]) + PrintF(0.0f) + " and " + PrintF(1.0f) + ": " + PrintF(v),
				ctx, si, ep);
		}
		channels[i] = v;
	}
	return types::Color(channels[0], channels[1], channels[2], channels[3]).Wrap(space, ctx, si, ep);
}

// The quick ways (see callable::Native::quick_t): numbers as above, texts
// and the rest by the executors.
bool QuickToString(gc::Space* space, const Val* args, size_t count, Val& result) {
	if (count != 1) {
		return false;
	}
	// Strings, containers and other types are declined, which leaves them to TextOf in the
	// executor.
	switch (args[0].Type()) {
		case Value::T_UNDEFINED:
		case Value::T_NULL:
		case Value::T_BOOL:
		case Value::T_INT:
		case Value::T_FLOAT:
			result = new value::String(space, args[0].ToString());
			return true;
		default:
			return false;
	}
}

bool QuickToInt(gc::Space*, const Val* args, size_t count, Val& result) {
	// Strings are declined too, so parsing and its range check stay in ToInt alone.
	if (count != 1 || args[0].Type() != Value::T_INT) {
		return false;
	}
	result = Val::Int(args[0].AsInt());
	return true;
}

bool QuickToFloat(gc::Space*, const Val* args, size_t count, Val& result) {
	if (count != 1) {
		return false;
	}
	switch (args[0].Type()) {
		case Value::T_FLOAT:
			result = Val::Float(args[0].AsFloat());
			return true;
		case Value::T_INT:
			// Must stay the same cast as in ToFloat, or a result would depend on which way the
			// call took.
			result = Val::Float(static_cast<float>(args[0].AsInt()));
			return true;
		default:
			return false;
	}
}

}  // namespace

void Conversions::AddToContext(gc::Space* space, context::Context* ctx, ExecutionPointer& ep) {
	// Where two functions are given, the second is the quick form of the first. They must agree on
	// each type the quick one accepts, so change them together.
	ctx->CreateBuiltin("to_string", new callable::Native(space, ctx, ToString, QuickToString), ep);
	ctx->CreateBuiltin("to_dump", new callable::Native(space, ctx, ToDump), ep);
	ctx->CreateBuiltin("to_int", new callable::Native(space, ctx, ToInt, QuickToInt), ep);
	ctx->CreateBuiltin("to_float", new callable::Native(space, ctx, ToFloat, QuickToFloat), ep);
	ctx->CreateBuiltin("to_color", new callable::Native(space, ctx, ToColor), ep);
}

}  // namespace builtins
}  // namespace osk
