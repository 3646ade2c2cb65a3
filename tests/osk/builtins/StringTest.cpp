/*
 * Tests the string builtins by running short scripts with only the string group added. Tables of
 * cases feed one parameterized test, which compares the dump of the value or the error class and
 * reason. Two separate tests cover what a row can't: a padding of millions of bytes, and
 * assignments to the builtins' own names.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ScriptCases.h"
#include "osk/builtins/String.h"
#include "osk/value/String.h"

namespace {

using test::ScriptCase;

class StringBuiltins : public ::testing::TestWithParam<ScriptCase> {};

// A row with a fourth entry expects an error: ExpectOutcome looks at whether the reason is set. A
// row without one must give the dump and no error.
TEST_P(StringBuiltins, GiveTheirResultOrError) {
	osk::builtins::String group;
	test::BuiltinScripts scripts({ &group });
	test::ExpectOutcome(GetParam(), scripts.Run(GetParam().source));
}

#define INVALID "OSKInvalidCall"
// m = 2^63 - 1; the parser reads no literal beyond 32 bits.
#define BIG "let a = 2147483647 + 1; let m = a * a - 1 + a * a; "

// Only ASCII letters change case: the two bytes of é stay as they are while the letter after them
// is converted. In the expected dumps the literal is broken after \xa9 because a hex escape takes
// every hex digit that follows, and "A" would be read as part of it. The scripts join their letter
// with + for the same reason.
INSTANTIATE_TEST_SUITE_P(Case, StringBuiltins, ::testing::Values(
	ScriptCase{ "Uppercase", "return #uppercase('abc1-x');", "string{ABC1-X}" },
	ScriptCase{ "Lowercase", "return #lowercase('ABC z');", "string{abc z}" },
	ScriptCase{ "HighBytesUnchanged", "return [#uppercase('\xc3\xa9' + 'a'), #lowercase('\xc3\x89' + 'A')];",
		"array{string{\xc3\xa9" "A},string{\xc3\x89" "a}}" },
	ScriptCase{ "ArgumentUnchanged", "let a = 'ab'; let b = #uppercase(a); return [a, b];",
		"array{string{ab},string{AB}}" },
	ScriptCase{ "UppercaseNoArgument", "return #uppercase();", INVALID, "Expected 1 arguments, found 0" },
	ScriptCase{ "LowercaseTwoArguments", "return #lowercase('a', 'b');", INVALID, "Expected 1 arguments, found 2" },
	ScriptCase{ "UppercaseOfInt", "return #uppercase(1);", INVALID, "Argument 0 is expected to be String, found: Int" },
	ScriptCase{ "LowercaseOfNull", "return #lowercase(null);", INVALID,
		"Argument 0 is expected to be String, found: Null" }));

// "\\n" reaches the script as a backslash and n, which its parser turns into a line feed, while
// \v, \f and \r are put into the source as raw bytes. The byte a0 is a no-break space in Latin-1,
// yet it is kept, as are blanks between words.
INSTANTIATE_TEST_SUITE_P(Trim, StringBuiltins, ::testing::Values(
	ScriptCase{ "BothEnds", "return #trim('  a b \\n');", "string{a b}" },
	ScriptCase{ "EveryWhiteSpaceByte", "return #trim('\\t\v\f\r\\n x\\t\v\f\r\\n ');", "string{x}" },
	ScriptCase{ "OnlyBlanks", "return #trim('   ');", "string{}" },
	ScriptCase{ "Empty", "return #trim('');", "string{}" },
	ScriptCase{ "HighBytesAreNoWhiteSpace", "return #trim('\xa0x\xa0');", "string{\xa0x\xa0}" },
	ScriptCase{ "OfInt", "return #trim(5);", INVALID, "Argument 0 is expected to be String, found: Int" }));

// An empty part after the last separator is dropped, so ";;" gives two empty parts and not three,
// and an empty text gives none. Two separators also clean their parts: a comma trims blanks, and a
// line feed removes one carriage return from the end, even from the last part, which no line feed
// follows. The separator is checked before the text matters, so an empty one is an error for an
// empty text too.
INSTANTIATE_TEST_SUITE_P(Split, StringBuiltins, ::testing::Values(
	ScriptCase{ "EmptyPartsInside", "return #split('a,,b', ',');", "array{string{a},string{},string{b}}" },
	ScriptCase{ "NoTrailingEmptyPart", "return #split('a,b,', ',');", "array{string{a},string{b}}" },
	ScriptCase{ "LeadingEmptyPart", "return #split(',a', ',');", "array{string{},string{a}}" },
	ScriptCase{ "OnlySeparators", "return #split(';;', ';');", "array{string{},string{}}" },
	ScriptCase{ "EmptyText", "return #split('', 'x');", "array{}" },
	ScriptCase{ "NoSeparator", "return #split('abc', 'x');", "array{string{abc}}" },
	ScriptCase{ "CommaPartsTrimmed", "return #split(' a , b ', ',');", "array{string{a},string{b}}" },
	ScriptCase{ "OtherPartsNotTrimmed", "return #split(' a ; b ', ';');", "array{string{ a },string{ b }}" },
	ScriptCase{ "LineFeedDropsOneCarriageReturn", "return #split('a\r\r\\nb\\nc\r', '\\n');",
		"array{string{a\r},string{b},string{c}}" },
	ScriptCase{ "MultiByteTextPassesThrough", "return #split('\xc3\xa9-\xc3\xa8', '-');",
		"array{string{\xc3\xa9},string{\xc3\xa8}}" },
	ScriptCase{ "LongSeparator", "return #split('a--b', '--');", INVALID,
		"For now splitting is only possible by single character (got: --)" },
	ScriptCase{ "EmptySeparator", "return #split('ab', '');", INVALID,
		"For now splitting is only possible by single character (got: )" },
	ScriptCase{ "EmptySeparatorOfEmptyText", "return #split('', '');", INVALID,
		"For now splitting is only possible by single character (got: )" },
	ScriptCase{ "OneArgument", "return #split('a');", INVALID, "Expected 2 arguments, found 1" },
	ScriptCase{ "TextNotString", "return #split(['a'], 1);", INVALID,
		"Argument 0 is expected to be String, found: Array" },
	ScriptCase{ "SeparatorNotString", "return #split('a', 1);", INVALID,
		"Argument 1 is expected to be String, found: Int" }));

// The rows with two mistakes fix the order of the checks: argument types, then the side, then the
// pad character, which is checked even if no padding is needed. The width counts bytes, so é fills
// two of three and gets one star. In BIG, a is 2^31 and a * a is 2^62; taking off 1 before adding
// the second 2^62 reaches 2^63 - 1 without wrapping, and 0 - m - 1 is then -2^63.
INSTANTIATE_TEST_SUITE_P(Pad, StringBuiltins, ::testing::Values(
	ScriptCase{ "Left", "return #pad('7', 'left', 3, '0');", "string{007}" },
	ScriptCase{ "Right", "return #pad('7', 'right', 3, ' ');", "string{7  }" },
	ScriptCase{ "EmptyText", "return #pad('', 'right', 2, '.');", "string{..}" },
	ScriptCase{ "WidthBelowLength", "return #pad('1234', 'left', 3, '0');", "string{1234}" },
	ScriptCase{ "WidthIsLength", "return #pad('7', 'left', 1, '0');", "string{7}" },
	ScriptCase{ "ZeroWidth", "return #pad('7', 'left', 0, '0');", "string{7}" },
	ScriptCase{ "NegativeWidth", "return #pad('7', 'left', 0 - 5, '0');", "string{7}" },
	ScriptCase{ "MostNegativeWidth", BIG "return #pad('7', 'right', 0 - m - 1, '0');", "string{7}" },
	ScriptCase{ "WidthCountsBytes", "return #pad('\xc3\xa9', 'left', 3, '*');", "string{*\xc3\xa9}" },
	ScriptCase{ "UnknownSide", "return #pad('7', 'center', 3, ' ');", INVALID,
		"Unknown pad type: center (available: left right)" },
	ScriptCase{ "SideComparedExactly", "return #pad('7', 'Left', 3, ' ');", INVALID,
		"Unknown pad type: Left (available: left right)" },
	ScriptCase{ "SideWithTrailingBlank", "return #pad('7', 'right ', 3, ' ');", INVALID,
		"Unknown pad type: right  (available: left right)" },
	ScriptCase{ "EmptyPad", "return #pad('7', 'left', 3, '');", INVALID,
		"For now padding is only possible with single character (got: )" },
	ScriptCase{ "LongPad", "return #pad('7', 'left', 3, 'ab');", INVALID,
		"For now padding is only possible with single character (got: ab)" },
	ScriptCase{ "PadCheckedWithoutPadding", "return #pad('1234', 'left', 3, 'ab');", INVALID,
		"For now padding is only possible with single character (got: ab)" },
	ScriptCase{ "FloatWidth", "return #pad('7', 'left', 3.0, '0');", INVALID,
		"Argument 2 is expected to be Int, found: Float" },
	ScriptCase{ "TypeBeforeSide", "return #pad('7', 'middle', 3.0, '0');", INVALID,
		"Argument 2 is expected to be Int, found: Float" },
	ScriptCase{ "SideBeforePad", "return #pad('7', 'middle', 3, '');", INVALID,
		"Unknown pad type: middle (available: left right)" },
	ScriptCase{ "TextNotString", "return #pad(7, 'left', 3, '0');", INVALID,
		"Argument 0 is expected to be String, found: Int" },
	ScriptCase{ "SideNotString", "return #pad('7', true, 3, '0');", INVALID,
		"Argument 1 is expected to be String, found: Bool" },
	ScriptCase{ "PadNotString", "return #pad('7', 'left', 3, 0);", INVALID,
		"Argument 3 is expected to be String, found: Int" },
	ScriptCase{ "ThreeArguments", "return #pad('7', 'left', 3);", INVALID, "Expected 4 arguments, found 3" },
	// Huge widths are refused before anything is allocated.
	ScriptCase{ "WidthOfTwoToThe31", "return #pad('7', 'left', 2147483647 + 1, '0');", INVALID,
		"Padding width can't be larger than 16777216: 2147483648" },
	ScriptCase{ "LargestWidth", BIG "return #pad('7', 'right', m, '0');", INVALID,
		"Padding width can't be larger than 16777216: 9223372036854775807" },
	ScriptCase{ "JustTooWide", "return #pad('', 'right', 16777217, '0');", INVALID,
		"Padding width can't be larger than 16777216: 16777217" }));

// The widest padding is made in full.
TEST(StringBuiltinsTest, PadsToTheLargestWidth) {
	// The group has to outlive the scripts, which keep only a pointer to it.
	osk::builtins::String group;
	test::BuiltinScripts scripts({ &group });
	// Execute hands over the value itself, so no dump of 16 million characters is built and
	// compared.
	auto* value = scripts.Execute("return #pad('x', 'left', 16777216, '-');");
	ASSERT_NE(value, nullptr);
	// The cast below is valid only for a string, so a wrong type has to end the test here.
	ASSERT_EQ(value->type, osk::Value::T_STRING);
	const std::string& text = static_cast<osk::value::String*>(value)->Text();
	ASSERT_EQ(text.size(), static_cast<size_t>(osk::builtins::String::MAX_PAD_WIDTH));
	// The first byte that isn't a dash is the last one, so all 16777215 before it are padding.
	EXPECT_EQ(text.find_first_not_of('-'), text.size() - 1);
	EXPECT_EQ(text.back(), 'x');
}

// Builtins are constants of the context they were added to.
TEST(StringBuiltinsTest, AreConstants) {
	osk::builtins::String group;
	test::BuiltinScripts scripts({ &group });
	// Each Run adds the group to a new global context, so one name's attempt can't affect the
	// next. The names share one check, hence the name in the failure message.
	for (const char* name : { "uppercase", "lowercase", "trim", "split", "pad" }) {
		EXPECT_EQ(scripts.Run(std::string("#") + name + " = 1;").error_class, "OSKInvalidAssignment") << name;
	}
}

}  // namespace

#undef BIG
#undef INVALID
