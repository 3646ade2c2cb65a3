/*
 * Calls builtins directly, past the interpreter, and compares two ways of running each. A script
 * first yields the native function and its argument list; the test then takes the expected text
 * from the native's Run and calls its quick function on the same arguments in both forms. Each
 * case also states whether the quick function accepts the list, so taking too much fails as well
 * as taking too little.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptCases.h"
#include "osk/builtins/Common.h"
#include "osk/builtins/Conversions.h"
#include "osk/builtins/Math.h"
#include "osk/callable/Native.h"
#include "osk/context/GlobalContext.h"
#include "osk/value/Array.h"

// A builtin's quick way gives what its executor gives for every argument
// list it takes, held in place or as objects, and takes the common ones;
// whatever it leaves goes to the executor untouched.
namespace {

// The builtin is named without its "#", which the test adds. The arguments are script source, so
// they can contain calls and nested arrays: "[[1, 'a', 3]]" is one argument, an array of three.
struct QuickCase {
	const char* name;
	const char* builtin;
	const char* arguments;  // an array literal
	bool quick;  // whether the quick way takes them
};

void PrintTo(const QuickCase& c, std::ostream* os) {
	*os << c.name;
}

std::string QuickCaseName(const ::testing::TestParamInfo<QuickCase>& info) {
	return info.param.name;
}

// The executor's answer as a text: the value's dump, or the error.
std::string ByExecutor(
	osk::callable::Native* native, gc::Space* space, osk::context::Context* ctx, const std::vector<osk::Value*>& args) {
	osk::ExecutionPointer ep;
	// Some lists that the quick way leaves are errors here too, such as 2 to the 63. Turning the
	// throw into text lets the test go on and show it in a failure message.
	try {
		osk::Value* value = native->Run(space, ctx, {}, ep, args);
		return value ? value->Dump() : "none";
	} catch (const osk::Exception& e) {
		return e.error_class + ": " + e.reason;
	}
}

class Quick : public ::testing::TestWithParam<QuickCase> {};

TEST_P(Quick, GivesWhatTheExecutorGives) {
	const auto& c = GetParam();
	osk::builtins::Common common;
	osk::builtins::Conversions conversions;
	osk::builtins::Math math;
	test::BuiltinScripts scripts({ &common, &conversions, &math });
	osk::context::GlobalContext* global = nullptr;
	// For MinInts the script is "return [#min, [3, 0 - 4]];", so element 0 is the native and
	// element 1 its arguments. The script's global context is fetched too, since Run needs one.
	auto* pair = static_cast<osk::value::Array*>(
		scripts.Execute(std::string("return [#") + c.builtin + ", " + c.arguments + "];", &global));
	scripts.World().Run([&]() {
		gc::Space* space = scripts.World().GetSpace();
		auto* native = static_cast<osk::callable::Native*>(pair->At(0).GetObject());
		// An ASSERT_ in here leaves only the lambda, which is enough to keep the null pointer from
		// being called.
		ASSERT_NE(native->quick, nullptr);
		const auto* list = static_cast<osk::value::Array*>(pair->At(1).GetObject());
		// The same arguments in three shapes: as the array holds them, as object pointers for the
		// executor, and as those pointers wrapped in Val again. Each element is boxed once, so the
		// last two share their objects.
		std::vector<osk::Val> held;
		std::vector<osk::Val> boxed;
		std::vector<osk::Value*> objects;
		for (size_t i = 0; i < list->Size(); i++) {
			held.push_back(list->At(i));
			objects.push_back(list->At(i).Box(space));
			boxed.push_back(objects.back());
		}
		const std::string expected = ByExecutor(native, space, global, objects);
		for (const auto* arguments : { &held, &boxed }) {
			osk::Val result;
			// The result has a meaning only if the call returns true; otherwise nothing but the
			// refusal is checked.
			const bool took = native->quick(space, arguments->data(), arguments->size(), result);
			EXPECT_EQ(took, c.quick) << c.arguments << " gives " << expected;
			if (took) {
				EXPECT_EQ(result.Box(space)->Dump(), expected) << c.arguments;
			}
		}
	});
}

// The ends of the Int range, which no literal writes (2^63 wraps).
#define SMALLEST "(65536 * 65536 * 65536 * 32768)"

// A Float result has no range error, so 10 to the 50 is taken although it exceeds the largest
// float. Results that don't fit into Int are left: 2^63, floor of 1e30, abs of -2^63. Wrong
// argument counts are left as well, and so are texts, even where a conversion is asked for.
INSTANTIATE_TEST_SUITE_P(Builtins, Quick, ::testing::Values(
	QuickCase{ "MinInts", "min", "[3, 0 - 4]", true },
	QuickCase{ "MaxFloats", "max", "[0.0 - 0.5, 0.25]", true },
	QuickCase{ "MinNaN", "min", "[#to_float('nan'), 1.5]", true },
	QuickCase{ "MinMixed", "min", "[1, 2.5]", false },
	QuickCase{ "MaxOne", "max", "[1]", false },
	QuickCase{ "MinText", "min", "['a', 'b']", false },
	QuickCase{ "Floor", "floor", "[0.0 - 2.2]", true },
	QuickCase{ "RoundHalf", "round", "[2.5]", true },
	QuickCase{ "CeilHalf", "ceil", "[0.0 - 0.5]", true },
	QuickCase{ "FloorTooLarge", "floor", "[#to_float('1e30')]", false },
	QuickCase{ "RoundNaN", "round", "[#to_float('nan')]", false },
	QuickCase{ "FloorInt", "floor", "[2]", false },
	QuickCase{ "Sqrt", "sqrt", "[2.25]", true },
	QuickCase{ "SqrtNegative", "sqrt", "[0.0 - 1.0]", true },
	QuickCase{ "SqrtInt", "sqrt", "[4]", false },
	QuickCase{ "PowInts", "pow", "[2, 10]", true },
	QuickCase{ "PowNegativeExponent", "pow", "[2, 0 - 1]", true },
	QuickCase{ "PowMixed", "pow", "[2.0, 3]", true },
	QuickCase{ "PowFloatRange", "pow", "[10.0, 50.0]", true },
	QuickCase{ "PowPastInt", "pow", "[2, 63]", false },
	QuickCase{ "PowZeroToMinusOne", "pow", "[0, 0 - 1]", false },
	QuickCase{ "PowText", "pow", "['2', 1]", false },
	QuickCase{ "AbsInt", "abs", "[0 - 7]", true },
	QuickCase{ "AbsFloat", "abs", "[0.0 - 1.5]", true },
	QuickCase{ "AbsSmallest", "abs", "[" SMALLEST "]", false },
	QuickCase{ "AbsNull", "abs", "[null]", false },
	QuickCase{ "ToIntInt", "to_int", "[7]", true },
	QuickCase{ "ToIntText", "to_int", "['12']", false },
	QuickCase{ "ToIntFloat", "to_int", "[1.5]", false },
	QuickCase{ "ToFloatInt", "to_float", "[" SMALLEST "]", true },
	QuickCase{ "ToFloatFloat", "to_float", "[2.5]", true },
	QuickCase{ "ToFloatText", "to_float", "['2.5']", false },
	QuickCase{ "ToStringInt", "to_string", "[0 - 12]", true },
	QuickCase{ "ToStringFloat", "to_string", "[2.0]", true },
	QuickCase{ "ToStringBool", "to_string", "[true]", true },
	QuickCase{ "ToStringNull", "to_string", "[null]", true },
	QuickCase{ "ToStringUndefined", "to_string", "[#undefined]", true },
	QuickCase{ "ToStringTwo", "to_string", "[1, 2]", false },
	QuickCase{ "SizeofArray", "sizeof", "[[1, 'a', 3]]", true },
	QuickCase{ "SizeofText", "sizeof", "['ab']", false },
	QuickCase{ "SizeofNone", "sizeof", "[]", false },
	QuickCase{ "DefinedUndefined", "is_defined", "[#undefined]", true },
	QuickCase{ "DefinedNull", "is_defined", "[null]", true },
	QuickCase{ "DefinedZero", "is_defined", "[0]", true },
	QuickCase{ "DefinedTwo", "is_defined", "[1, 2]", false }
), QuickCaseName);

}  // namespace
