/*
 * Checks the script functions #to_string, #to_dump, #to_int, #to_float and #to_color through short
 * scripts. Most checks are table rows that go through a single parameterized test; each row holds
 * a name, a script and either the result's text and type or the error's class and reason. The
 * tests at the end use a runner directly where a row is not enough, such as for looking into the
 * returned object or for building a very long input.
 */
#include <gtest/gtest.h>

#include <string>

#include "GroupRunner.h"
#include "osk/value/Object.h"

namespace {

using Case = test::ValueCase;

class Conversions : public ::testing::TestWithParam<Case> {};

TEST_P(Conversions, GiveValueOrError) {
	test::ExpectValueCase(GetParam());
}

// The two text forms differ in detail: #to_string prints array elements plainly, without quotes,
// while #to_dump puts the type around each value and writes floats with six decimals.
INSTANTIATE_TEST_SUITE_P(Texts, Conversions, ::testing::Values(
	Case{ "StringOfString", "return #to_string('abc');", "abc", "String" },
	Case{ "StringOfInt", "return #to_string(42);", "42", "String" },
	Case{ "StringOfArray", "return #to_string([1, 'a', 2.5, null]);", "[ 1, a, 2.5, null ]", "String" },
	Case{ "StringOfUndefined", "return #to_string(undefined);", "undefined", "String" },
	Case{ "DumpOfInt", "return #to_dump(42);", "int{42}", "String" },
	Case{ "DumpOfArray", "return #to_dump([1, 'a']);", "array{int{1},string{a}}", "String" },
	Case{ "DumpOfFloat", "return #to_dump(1.5);", "float{1.500000}", "String" },
	Case{ "StringCount", "return #to_string();", "OSKInvalidCall", "Expected 1 arguments, found 0" },
	Case{ "DumpCount", "return #to_dump(1, 2);", "OSKInvalidCall", "Expected 1 arguments, found 2" }
), test::ValueCaseName);

// Reading skips leading spaces, takes a sign and digits, and stops at the first other character:
// '12.7' gives 12 and '0x1A' gives 0. Without a single digit it is an error. Strings must fit 32
// bits, so 2147483647 passes and 3000000000 fails instead of wrapping. Floats are refused, not cut
// off.
INSTANTIATE_TEST_SUITE_P(ToInt, Conversions, ::testing::Values(
	Case{ "Int", "return #to_int(7);", "7", "Int" },
	Case{ "Digits", "return #to_int('42');", "42", "Int" },
	Case{ "SpacesAndTrailingLetters", "return #to_int('  42abc');", "42", "Int" },
	Case{ "FractionIgnored", "return #to_int('12.7');", "12", "Int" },
	Case{ "PlusSign", "return #to_int('+5');", "5", "Int" },
	Case{ "HexNotRead", "return #to_int('0x1A');", "0", "Int" },
	Case{ "Smallest32", "return #to_int('-2147483648');", "-2147483648", "Int" },
	Case{ "Largest32", "return #to_int('2147483647');", "2147483647", "Int" },
	Case{ "Empty", "return #to_int('');", "OSKConversionError", "Could not convert String to Int: " },
	Case{ "Letters", "return #to_int('abc');", "OSKConversionError", "Could not convert String to Int: abc" },
	Case{ "SignOnly", "return #to_int('-');", "OSKConversionError", "Could not convert String to Int: -" },
	Case{ "Above32", "return #to_int('3000000000');", "OSKConversionError",
		"Could not convert String to Int: 3000000000" },
	Case{ "Below32", "return #to_int('-2147483649');", "OSKConversionError",
		"Could not convert String to Int: -2147483649" },
	Case{ "Past64", "return #to_int('99999999999999999999999');", "OSKConversionError",
		"Could not convert String to Int: 99999999999999999999999" },
	Case{ "FloatRefused", "return #to_int(1.5);", "OSKConversionError", "Could not convert Float to Int: 1.5" },
	Case{ "Bool", "return #to_int(true);", "OSKConversionError", "Could not convert Bool to Int: true" },
	Case{ "Null", "return #to_int(null);", "OSKConversionError", "Could not convert Null to Int: null" },
	Case{ "Array", "return #to_int([1]);", "OSKConversionError", "Could not convert Array to Int: [ 1 ]" },
	Case{ "Undefined", "return #to_int(undefined);", "OSKConversionError",
		"Could not convert Undefined to Int: undefined" },
	Case{ "Count", "return #to_int();", "OSKInvalidCall", "Expected 1 arguments, found 0" }
), test::ValueCaseName);

// 16777217 is 2^24 + 1, which a 32-bit float cannot hold, so it becomes 16777216. '1e39' lies
// above the largest float and is an error, while the written 'inf' is accepted. Hexadecimal is
// read here, so '0x10' gives 16.0 although #to_int stops at the x.
INSTANTIATE_TEST_SUITE_P(ToFloat, Conversions, ::testing::Values(
	Case{ "Float", "return #to_float(2.5);", "2.5", "Float" },
	Case{ "Int", "return #to_float(3);", "3.0", "Float" },
	Case{ "LargeIntLosesDigits", "return #to_float(16777217);", "16777216.0", "Float" },
	Case{ "Exponent", "return #to_float('1e3');", "1000.0", "Float" },
	Case{ "TrailingText", "return #to_float(' -1.25xyz');", "-1.25", "Float" },
	Case{ "Hexadecimal", "return #to_float('0x10');", "16.0", "Float" },
	Case{ "Infinity", "return #to_float('inf');", "inf", "Float" },
	Case{ "Letters", "return #to_float('abc');", "OSKConversionError", "Could not convert String to Float: abc" },
	Case{ "Empty", "return #to_float('');", "OSKConversionError", "Could not convert String to Float: " },
	Case{ "Overflow", "return #to_float('1e39');", "OSKConversionError",
		"Could not convert String to Float: 1e39" },
	Case{ "Bool", "return #to_float(true);", "OSKConversionError", "Could not convert Bool to Float: true" },
	Case{ "Object", "return #to_float({ a: 1 });", "OSKConversionError",
		"Could not convert Object to Float: { a: 1 }" },
	Case{ "Count", "return #to_float(1.0, 2.0);", "OSKInvalidCall", "Expected 1 arguments, found 2" }
), test::ValueCaseName);

// The first argument picks the form, and the rest must have the same type. Ints are scaled by 255,
// so 51 becomes 0.2, and alpha is 1.0 when left out. Each argument is checked for type and range
// before the next one, which is why 300 is reported ahead of the string after it. The huge green
// value is 2^48, whose low 32 bits are zero: narrowing it before the range check would let it pass
// as 0. NaN passes because it compares false with both bounds.
INSTANTIATE_TEST_SUITE_P(ToColor, Conversions, ::testing::Values(
	Case{ "Ints", "return #to_color(255, 0, 0);", "Color{ a: 1.0, b: 0.0, g: 0.0, r: 1.0 }", "Object" },
	Case{ "IntsWithAlpha", "return #to_color(0, 51, 255, 0);", "Color{ a: 0.0, b: 1.0, g: 0.2, r: 0.0 }", "Object" },
	Case{ "Floats", "return #to_color(1.0, 0.5, 0.0, 0.25);", "Color{ a: 0.25, b: 0.0, g: 0.5, r: 1.0 }",
		"Object" },
	Case{ "NaNPasses", "return #to_color(#to_float('nan'), 0.0, 0.0).r;", "nan", "Float" },
	Case{ "PropertiesWritable", "let c = #to_color(0, 0, 0); c.r = 'x'; return c.r;", "x", "String" },
	Case{ "MixedForms", "return #to_color(255, 0.5, 0);", "OSKInvalidCall",
		"Argument 1 is expected to be Int, found: Float" },
	Case{ "MixedFormsFloat", "return #to_color(0.5, 0.5, 0.5, 1);", "OSKInvalidCall",
		"Argument 3 is expected to be Float, found: Int" },
	Case{ "RedAbove", "return #to_color(256, 0, 0);", "OSKInvalidCall",
		"Red value should be between 0 and 255: 256" },
	Case{ "RedNegative", "return #to_color(0 - 1, 0, 0);", "OSKInvalidCall",
		"Red value should be between 0 and 255: -1" },
	Case{ "GreenHuge", "return #to_color(0, 65536 * 65536 * 65536, 0);", "OSKInvalidCall",
		"Green value should be between 0 and 255: 281474976710656" },
	Case{ "AlphaAbove", "return #to_color(0, 0, 0, 300);", "OSKInvalidCall",
		"Alpha value should be between 0 and 255: 300" },
	Case{ "RedFloatAbove", "return #to_color(1.5, 0.0, 0.0);", "OSKInvalidCall",
		"Red value should be between 0.000000 and 1.000000: 1.500000" },
	Case{ "BlueFloatBelow", "return #to_color(0.0, 0.0, 0.0 - 0.5);", "OSKInvalidCall",
		"Blue value should be between 0.000000 and 1.000000: -0.500000" },
	Case{ "TypeCheckedBeforeLaterRange", "return #to_color(300, 'x', 0);", "OSKInvalidCall",
		"Red value should be between 0 and 255: 300" },
	Case{ "StringFirst", "return #to_color('a', 0, 0);", "OSKInvalidCall",
		"Color can be specified either by floats (0.0 to 1.0) or by ints (0 to 255)" },
	Case{ "BoolFirst", "return #to_color(true, 0, 0);", "OSKInvalidCall",
		"Color can be specified either by floats (0.0 to 1.0) or by ints (0 to 255)" },
	Case{ "TwoArguments", "return #to_color(1, 2);", "OSKInvalidCall", "Expected 3 to 4 arguments, found 2" },
	Case{ "FiveArguments", "return #to_color(1, 2, 3, 4, 5);", "OSKInvalidCall",
		"Expected 3 to 4 arguments, found 5" }
), test::ValueCaseName);

TEST(ConversionsTest, ColorIsAPlainObjectOfClassColor) {
	test::GroupRunner runner;
	auto* value = runner.Execute("return #to_color(0, 0, 255);");
	ASSERT_EQ(value->type, osk::Value::T_OBJECT);
	const auto* object = static_cast<osk::value::Object*>(value);
	EXPECT_EQ(object->GetObjectClass(), "Color");
	// The int 255 must arrive as Float 1.0, so both the text and the type are checked; scripts
	// read the same kind of value whichever form made the color.
	EXPECT_EQ(object->Get("b")->ToString(), "1.0");
	EXPECT_EQ(object->Get("b")->type, osk::Value::T_FLOAT);
}

TEST(ConversionsTest, HugeDigitStringsFailWithoutTrouble) {
	test::GroupRunner runner;
	// A hundred thousand nines overflow any integer type, so the reader has to notice the overflow
	// while going through the digits. The reason still quotes the whole input uncut.
	const std::string digits(100000, '9');
	const test::Outcome outcome = runner.Run("return #to_int('" + digits + "');");
	EXPECT_EQ(outcome.error_class, "OSKConversionError");
	EXPECT_EQ(outcome.reason, "Could not convert String to Int: " + digits);
	// The same runner is used again after a failed script, so this also relies on an error leaving
	// it usable. As a float the number is far out of range and fails in the same class.
	const test::Outcome as_float = runner.Run("return #to_float('" + digits + "');");
	EXPECT_EQ(as_float.error_class, "OSKConversionError");
}

TEST(ConversionsTest, BuiltinsAreConstants) {
	test::GroupRunner runner;
	// Assigning to a builtin's name must fail, or a script could replace the function for the code
	// that runs after it.
	const test::Outcome outcome = runner.Run("#to_int = 1;");
	EXPECT_EQ(outcome.error_class, "OSKInvalidAssignment");
}

}  // namespace
