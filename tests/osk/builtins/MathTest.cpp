/*
 * Tests the number builtins by running one-line scripts, mostly from tables. Each table row
 * becomes its own test and is compared by the value's text and type name, or by the error class
 * and reason. The free-standing tests after the tables cover what a fixed text can't: they draw
 * many random numbers, compare the builtin's generator with a twin set to the same state, and look
 * at NaN and its sign directly. Each row and each of these tests builds its own GroupRunner.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <string>

#include "GroupRunner.h"
#include "osk/value/Array.h"
#include "osk/value/Float.h"
#include "osk/value/Int.h"
#include "util/random/Random.h"

namespace {

using Case = test::ValueCase;

class Math : public ::testing::TestWithParam<Case> {};

TEST_P(Math, GivesValueOrError) {
	test::ExpectValueCase(GetParam());
}

// The ends of the Int range, which no literal writes (2^63 wraps).
#define SMALLEST "(65536 * 65536 * 65536 * 32768)"
// The product is 2^48 * 2^15 = 2^63, which wraps to -2^63; taking 1 from that wraps again, to 2^63
// - 1. The outer parentheses keep it one operand in "0 - LARGEST", which would otherwise subtract
// the 1 as well.
#define LARGEST "(" SMALLEST " - 1)"

// Int and Float are not converted to each other here: a mixed pair is an error that lists the
// types in argument order. A single NaN loses to the number on either side, so one row puts it
// first and another second. When both arguments are wrong, argument 0 is the one reported.
INSTANTIATE_TEST_SUITE_P(MinMax, Math, ::testing::Values(
	Case{ "MinInts", "return #min(3, 0 - 4);", "-4", "Int" },
	Case{ "MaxEqual", "return #max(3, 3);", "3", "Int" },
	Case{ "MinFloats", "return #min(0.0 - 0.5, 0.25);", "-0.5", "Float" },
	Case{ "MaxFloats", "return #max(0.0 - 0.5, 0.25);", "0.25", "Float" },
	Case{ "MinSkipsNaN", "return #min(#to_float('nan'), 1.5);", "1.5", "Float" },
	Case{ "MaxSkipsNaN", "return #max(1.5, #to_float('nan'));", "1.5", "Float" },
	Case{ "MinSmallest", "return #min(" SMALLEST ", 0);", "-9223372036854775808", "Int" },
	Case{ "MixedIntFloat", "return #min(1, 2.5);", "OSKInvalidCall", "Arguments are of different types: Int, Float" },
	Case{ "MixedFloatInt", "return #max(2.5, 1);", "OSKInvalidCall", "Arguments are of different types: Float, Int" },
	Case{ "SecondNull", "return #min(1, null);", "OSKInvalidCall",
		"Argument 1 is expected to be Int or Float, found: Null" },
	Case{ "FirstReportedFirst", "return #max(true, 'a');", "OSKInvalidCall",
		"Argument 0 is expected to be Int or Float, found: Bool" },
	Case{ "ThreeArguments", "return #min(1, 2, 3);", "OSKInvalidCall", "Expected 2 arguments, found 3" }
), test::ValueCaseName);

// The results are Int, so ceil of -0.5 gives "0" without a sign, while sqrt keeps the sign of
// -0.0. Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. The Int range is checked on
// the float: 2^63 - 1 has no exact float and becomes 2^63, one too large, whereas -2^63 is exact
// and fits.
INSTANTIATE_TEST_SUITE_P(Rounding, Math, ::testing::Values(
	Case{ "FloorUp", "return #floor(2.7);", "2", "Int" },
	Case{ "FloorNegative", "return #floor(0.0 - 2.2);", "-3", "Int" },
	Case{ "CeilNegativeHalf", "return #ceil(0.0 - 0.5);", "0", "Int" },
	Case{ "CeilUp", "return #ceil(2.1);", "3", "Int" },
	Case{ "RoundHalfUp", "return #round(2.5);", "3", "Int" },
	Case{ "RoundHalfNegative", "return #round(0.0 - 2.5);", "-3", "Int" },
	Case{ "RoundBelowHalf", "return #round(2.4999);", "2", "Int" },
	Case{ "FloorLargeIntegral", "return #floor(#to_float('16777216'));", "16777216", "Int" },
	Case{ "FloorSmallestInt", "return #floor(#to_float('-9223372036854775808'));", "-9223372036854775808", "Int" },
	Case{ "FloorTwoTo63", "return #floor(#to_float('9223372036854775807'));", "OSKMathError",
		"Result does not fit into Int: #floor(9223372036854775808.0)" },
	Case{ "CeilNaN", "return #ceil(#to_float('nan'));", "OSKMathError", "Result does not fit into Int: #ceil(nan)" },
	Case{ "RoundInfinity", "return #round(#to_float('inf'));", "OSKMathError",
		"Result does not fit into Int: #round(inf)" },
	Case{ "FloorMinusInfinity", "return #floor(#to_float('-inf'));", "OSKMathError",
		"Result does not fit into Int: #floor(-inf)" },
	Case{ "FloorOfInt", "return #floor(3);", "OSKInvalidCall", "Argument 0 is expected to be Float, found: Int" },
	Case{ "RoundCount", "return #round();", "OSKInvalidCall", "Expected 1 arguments, found 0" },
	Case{ "Sqrt", "return #sqrt(2.25);", "1.5", "Float" },
	Case{ "SqrtMinusZero", "return #sqrt(0.0 * (0.0 - 1.0));", "-0.0", "Float" },
	Case{ "SqrtOfInt", "return #sqrt(4);", "OSKInvalidCall", "Argument 0 is expected to be Float, found: Int" }
), test::ValueCaseName);

// Two Ints give an Int, and one Float makes the result a Float. So 2 to the -1 is 0.5 cut to 0,
// but 0 to the -1 has no Int value and is an error. An Int overflow is an error, while a Float
// overflow gives an infinity: 2^127 is still finite, 2^128 is not, and the odd exponent 129 keeps
// the minus sign. The abs of -2^63 would be 2^63, one past the largest Int.
INSTANTIATE_TEST_SUITE_P(PowAbs, Math, ::testing::Values(
	Case{ "PowInts", "return #pow(2, 10);", "1024", "Int" },
	Case{ "PowNegativeExponent", "return #pow(2, 0 - 1);", "0", "Int" },
	Case{ "PowNegativeBase", "return #pow(0 - 8, 2);", "64", "Int" },
	Case{ "PowSmallest", "return #pow(0 - 2, 63);", "-9223372036854775808", "Int" },
	Case{ "PowFloatBase", "return #pow(2.0, 3);", "8.0", "Float" },
	Case{ "PowFloatExponent", "return #pow(2, 3.0);", "8.0", "Float" },
	Case{ "PowRoot", "return #pow(4, 0.5);", "2.0", "Float" },
	Case{ "PowFloatOverflow", "return #pow(2.0, 128);", "inf", "Float" },
	Case{ "PowFloatOverflowNegative", "return #pow(0.0 - 2.0, 129);", "-inf", "Float" },
	Case{ "PowFloatLargest", "return #pow(2.0, 127) < #pow(2.0, 128);", "true", "Bool" },
	Case{ "PowIntOverflow", "return #pow(2, 63);", "OSKMathError", "Result does not fit into Int: #pow(2, 63)" },
	Case{ "PowIntHuge", "return #pow(10, 400);", "OSKMathError", "Result does not fit into Int: #pow(10, 400)" },
	Case{ "PowZeroInverse", "return #pow(0, 0 - 1);", "OSKMathError", "Result does not fit into Int: #pow(0, -1)" },
	Case{ "PowBaseString", "return #pow('2', 'x');", "OSKInvalidCall", "First argument must be Int or Float" },
	Case{ "PowExponentString", "return #pow(2, 'x');", "OSKInvalidCall", "Second argument must be Int or Float" },
	Case{ "AbsInt", "return #abs(0 - 5);", "5", "Int" },
	Case{ "AbsLargest", "return #abs(0 - " LARGEST ");", "9223372036854775807", "Int" },
	Case{ "AbsMinusZero", "return #abs(0.0 * (0.0 - 1.0));", "0.0", "Float" },
	Case{ "AbsFloat", "return #abs(0.0 - 1.25);", "1.25", "Float" },
	Case{ "AbsSmallest", "return #abs(" SMALLEST ");", "OSKMathError",
		"Result does not fit into Int: #abs(-9223372036854775808)" },
	Case{ "AbsString", "return #abs('x');", "OSKInvalidCall", "Argument must be Int or Float, got: x" },
	Case{ "AbsNull", "return #abs(null);", "OSKInvalidCall", "Argument must be Int or Float, got: null" }
), test::ValueCaseName);

// Equal bounds are allowed and leave one possible result, which is why a random call can stand in
// a table of fixed texts. Bounds of the other number type are refused, not converted.
INSTANTIATE_TEST_SUITE_P(RandomChecks, Math, ::testing::Values(
	Case{ "IntSingle", "return #random_int(5, 5);", "5", "Int" },
	Case{ "IntMinAboveMax", "return #random_int(6, 1);", "OSKInvalidCall", "Min is larger than max ( 6 > 1 )" },
	Case{ "IntFloatMin", "return #random_int(1.0, 2);", "OSKInvalidCall",
		"Argument 0 is expected to be Int, found: Float" },
	Case{ "IntFloatMax", "return #random_int(1, 2.0);", "OSKInvalidCall",
		"Argument 1 is expected to be Int, found: Float" },
	Case{ "FloatSingle", "return #random_float(2.0, 2.0);", "2.0", "Float" },
	Case{ "FloatIntMin", "return #random_float(0, 1);", "OSKInvalidCall",
		"Argument 0 is expected to be Float, found: Int" },
	Case{ "FloatMinAboveMax", "return #random_float(1.0, 0.5);", "OSKInvalidCall",
		"Min is larger than max ( 1.000000 > 0.500000 )" },
	Case{ "FloatCount", "return #random_float(1.0);", "OSKInvalidCall", "Expected 2 arguments, found 1" }
), test::ValueCaseName);

// Runs a script whose value is an array of numbers.
std::vector<osk::Value*> Draws(test::GroupRunner& runner, const std::string& call, int count) {
	// All draws are made in one script run, so the array holds them in the order the generator
	// gave them. Execute keeps the array reachable, so its elements can be read after the script
	// has ended, while the runner lives.
	auto* value = runner.Execute(
		"let r = []; for (let i = 0; i < " + std::to_string(count) + "; i++) { r :+ " + call + "; } return r;");
	// The ASSERT_ macros return without a value, so they can't be used in a function that returns
	// the elements.
	EXPECT_EQ(value->type, osk::Value::T_ARRAY);
	return static_cast<osk::value::Array*>(value)->elements;
}

TEST(MathTest, RandomIntFollowsTheGeneratorAndReachesBothBounds) {
	test::GroupRunner runner;
	util::random::Random twin(1);
	// Both generators start from the same state, so from here each call on one side needs its
	// equal on the other. A draw by the refused call below would shift every later comparison.
	twin.SetState({ 1, 2, 3, 4 });
	runner.GetMath().GetRandom()->SetState({ 1, 2, 3, 4 });
	std::set<int64_t> seen;
	// A refused call leaves the generator where it was.
	EXPECT_EQ(runner.Run("return #random_int(2, 1);").error_class, "OSKInvalidCall");
	for (auto* value : Draws(runner, "#random_int(0, 1)", 64)) {
		const int64_t v = static_cast<osk::value::Int*>(value)->value;
		EXPECT_EQ(v, twin.GetInt64(0, 1));
		seen.insert(v);
	}
	// The start state is fixed, so the 64 draws are the same in each run and the test can't fail
	// by chance.
	EXPECT_EQ(seen, (std::set<int64_t>{ 0, 1 }));
	// A single value still takes two steps.
	runner.Run("return #random_int(7, 7);");
	// The result is dropped; the call is there to move the twin on as the script moved the
	// builtin's generator, before the states are compared.
	twin.GetInt64(7, 7);
	EXPECT_EQ(runner.GetMath().GetRandom()->GetState(), twin.GetState());
}

TEST(MathTest, RandomIntOverSpansPastTheIntRange) {
	test::GroupRunner runner;
	// The spans hold 2^64, 2^64 - 1, 2^63 + 2 and 2^63 + 1 values. None of these counts fits into
	// int64_t, and the first is 0 in 64 bits.
	const struct {
		const char* call;
		int64_t min;
		int64_t max;
	} spans[] = {
		{ "#random_int(" SMALLEST ", " LARGEST ")", INT64_MIN, INT64_MAX },
		{ "#random_int(" SMALLEST ", " LARGEST " - 1)", INT64_MIN, INT64_MAX - 1 },
		{ "#random_int(0 - 2, " LARGEST ")", -2, INT64_MAX },
		{ "#random_int(" SMALLEST ", 0)", INT64_MIN, 0 },
	};
	for (const auto& span : spans) {
		std::set<int64_t> seen;
		bool negative = false;
		bool positive = false;
		for (auto* value : Draws(runner, span.call, 200)) {
			const int64_t v = static_cast<osk::value::Int*>(value)->value;
			EXPECT_GE(v, span.min) << span.call;
			EXPECT_LE(v, span.max) << span.call;
			negative |= v < 0;
			positive |= v > 0;
			seen.insert(v);
		}
		// With more than 2^63 possible values, 200 draws should hardly repeat; 150 leaves ample
		// room.
		EXPECT_GT(seen.size(), 150u) << span.call;
		// Only the first two spans have about as many values on each side of zero. The third has
		// just two negative values, -2 and -1, and the last has no positive ones.
		if (span.min == INT64_MIN && span.max > 0) {
			EXPECT_TRUE(negative && positive) << span.call;
		}
	}
}

TEST(MathTest, RandomFloatStaysWithinItsBounds) {
	test::GroupRunner runner;
	// The bounds are float literals because the drawn values are floats: 0.3f lies slightly above
	// the double 0.3, so a draw equal to 0.3f would fail against the double. In the last range max
	// - min is 6.8e38, which a float can't hold.
	const struct {
		const char* call;
		float min;
		float max;
	} ranges[] = {
		{ "#random_float(0.0, 1.0)", 0.0f, 1.0f },
		{ "#random_float(0.1, 0.3)", 0.1f, 0.3f },
		// Wider than the largest float.
		{ "#random_float(#to_float('-3.4e38'), #to_float('3.4e38'))", -3.4e38f, 3.4e38f },
	};
	for (const auto& range : ranges) {
		for (auto* value : Draws(runner, range.call, 200)) {
			const float v = static_cast<osk::value::Float*>(value)->value;
			EXPECT_GE(v, range.min) << range.call;
			EXPECT_LE(v, range.max) << range.call;
		}
	}
}

// A comparison with NaN is false, so NaN is not "larger than max"; the call gives NaN, not the
// error that a min above max gets.
TEST(MathTest, RandomFloatNaNBoundGivesNaN) {
	test::GroupRunner runner;
	auto* value = runner.Execute("return #random_float(#to_float('nan'), 1.0);");
	ASSERT_EQ(value->type, osk::Value::T_FLOAT);
	EXPECT_TRUE(std::isnan(static_cast<osk::value::Float*>(value)->value));
}

TEST(MathTest, NaNResultsAreFloats) {
	test::GroupRunner runner;
	// The middle script has an Int base, and its Float exponent alone makes the result a Float.
	// The values are tested with isnan because NaN doesn't equal itself.
	for (const char* source : { "return #sqrt(0.0 - 1.0);", "return #pow(0 - 8, 0.5);", "return #abs(#to_float('nan'));" }) {
		auto* value = runner.Execute(source);
		ASSERT_EQ(value->type, osk::Value::T_FLOAT) << source;
		EXPECT_TRUE(std::isnan(static_cast<osk::value::Float*>(value)->value)) << source;
	}
	auto* cleared = runner.Execute("return #abs(#to_float('-nan'));");
	// NaN is neither below nor above zero, so only the sign bit can show that abs cleared the
	// minus.
	EXPECT_FALSE(std::signbit(static_cast<osk::value::Float*>(cleared)->value));
}

}  // namespace

#undef LARGEST
#undef SMALLEST
