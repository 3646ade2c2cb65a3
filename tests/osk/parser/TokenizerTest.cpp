/*
 * Checks the cutting of source text into elements: their kinds, texts, positions and errors.
 * Tokenize runs GetElements on a source and turns the list into strings, which the first table
 * compares with its rows. Single tests look at the fields of the elements and at enumeration
 * values that have no text. The error table goes through Parse instead and compares the exception
 * it throws. GetElements leaves the elements to its caller, so the lists filled here are kept in
 * Elements.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "osk/Exception.h"
#include "osk/parser/JS.h"
#include "osk/parser/Block.h"
#include "osk/parser/Conditional.h"
#include "osk/parser/Delimiter.h"
#include "osk/parser/Identifier.h"
#include "osk/parser/LoopControl.h"

namespace {

using osk::parser::JS;
using osk::parser::Parser;

// Frees the elements whatever happens to the test.
struct Elements {
	// The struct owns these pointers, so it is used in place and not copied: a second copy would
	// delete the same elements again.
	Parser::source_elements_t list;
	// Also runs when an ASSERT returns early, or when GetElements throws with elements already in
	// the list.
	~Elements() {
		for (auto* element : list) {
			delete element;
		}
	}
};

// Each element as its dump followed by its end position.
std::vector<std::string> Tokenize(const std::string& source, size_t first_line = 1) {
	JS parser(nullptr, "t.js", source, first_line);
	Elements elements;
	// Throws on text that can't be tokenized. Nothing here catches that, so the sources passed in
	// have to be free of such errors.
	parser.GetElements(elements.list);
	std::vector<std::string> result;
	for (const auto* element : elements.list) {
		// The dump carries the start at most, so the end is appended. For x at the start of a
		// source this gives "[t.js:1:1]identifier{x} 1:2", where column 2 is the one after the
		// name.
		result.push_back(
			element->Dump() + " " + std::to_string(element->si.to.line) + ":" + std::to_string(element->si.to.col));
	}
	return result;
}

struct TokenCase {
	const char* name;
	// Backslashes are doubled for C++. The row written "'a\\\\b'" is a source of six bytes with
	// two backslashes, so it ends at 1:7, and its text keeps one of them.
	std::string source;
	// In the order of the source; blanks and comments leave no entry. break and continue make two
	// entries each, an operator and then a loop control. The second prints no start but ends at
	// the same place, 1:6 for a break that opens the source.
	std::vector<std::string> elements;
};

class TokenizerTable : public testing::TestWithParam<TokenCase> {};

TEST_P(TokenizerTable, ElementsAndPositions) {
	// Comparing whole vectors also catches a missing, extra or misplaced element.
	EXPECT_EQ(Tokenize(GetParam().source), GetParam().elements) << GetParam().source;
}

// A sign joins the number after it at the start of the source, after an operator or after an
// opening block. After a name, a closing block or a delimiter it stays an operator, so `[1, -2]`
// yields - and 2. Operator bytes that touch are taken as one run first: `a=-1` gives =- and 1,
// while `x = -5` gives = and -5. Dots after the first digit belong to the number, so 1.2.3 is one
// element, but .5 is two. Parentheses print as block 0, brackets as 1 and braces as 2.
INSTANTIATE_TEST_SUITE_P(TokenizerTest, TokenizerTable,
	testing::Values(
		TokenCase{ "Empty", "", {} },
		TokenCase{ "OnlyBlanksAndComments", " \t\r\n// line\n/* block\n*/  ", {} },
		TokenCase{ "NegativeLiteralAfterOperator", "x = -5;",
			{
				// The number ends where its sign ends.
				"[t.js:1:1]identifier{x} 1:2",
				"[t.js:1:3]operator{=} 1:4",
				"[t.js:1:5]identifier{-5} 1:6",
				"[t.js:1:7]delimiter{code} 1:8",
			} },
		TokenCase{ "MinusAfterName", "x - 5",
			{ "[t.js:1:1]identifier{x} 1:2", "[t.js:1:3]operator{-} 1:4", "[t.js:1:5]identifier{5} 1:6" } },
		TokenCase{ "SignAfterOpeningBlock", "(-5)",
			{ "[t.js:1:1]block_open{0} 1:2", "[t.js:1:2]identifier{-5} 1:3", "[t.js:1:4]block_close{0} 1:5" } },
		TokenCase{ "SignAfterDelimiterStaysOperator", "[1, -2]",
			{
				"[t.js:1:1]block_open{1} 1:2",
				"[t.js:1:2]identifier{1} 1:3",
				"[t.js:1:3]delimiter{data} 1:4",
				"[t.js:1:5]operator{-} 1:6",
				"[t.js:1:6]identifier{2} 1:7",
				"[t.js:1:7]block_close{1} 1:8",
			} },
		TokenCase{ "SignAtStart", "+7", { "[t.js:1:1]identifier{+7} 1:2" } },
		TokenCase{ "SignAfterClosingBlock", "(a) -1",
			{
				"[t.js:1:1]block_open{0} 1:2",
				"[t.js:1:2]identifier{a} 1:3",
				"[t.js:1:3]block_close{0} 1:4",
				"[t.js:1:5]operator{-} 1:6",
				"[t.js:1:6]identifier{1} 1:7",
			} },
		TokenCase{ "OperatorRunsAreOneElement", "a=-1 a<=b x+-1 f=>{} a */ b",
			{
				"[t.js:1:1]identifier{a} 1:2",
				"[t.js:1:2]operator{=-} 1:4",
				"[t.js:1:4]identifier{1} 1:5",
				"[t.js:1:6]identifier{a} 1:7",
				"[t.js:1:7]operator{<=} 1:9",
				"[t.js:1:9]identifier{b} 1:10",
				"[t.js:1:11]identifier{x} 1:12",
				"[t.js:1:12]operator{+-} 1:14",
				"[t.js:1:14]identifier{1} 1:15",
				"[t.js:1:16]identifier{f} 1:17",
				"[t.js:1:17]operator{=>} 1:19",
				"[t.js:1:19]block_open{2} 1:20",
				"[t.js:1:20]block_close{2} 1:21",
				"[t.js:1:22]identifier{a} 1:23",
				"[t.js:1:24]operator{*/} 1:26",
				"[t.js:1:27]identifier{b} 1:28",
			} },
		TokenCase{ "Child", "x.y",
			{ "[t.js:1:1]identifier{x} 1:2", "[t.js:1:2]operator{.} 1:3", "[t.js:1:3]identifier{y} 1:4" } },
		TokenCase{ "Numbers", "1.5 1. 1.2.3 .5 12ab",
			{
				"[t.js:1:1]identifier{1.5} 1:4",
				"[t.js:1:5]identifier{1.} 1:7",
				"[t.js:1:8]identifier{1.2.3} 1:13",
				"[t.js:1:14]operator{.} 1:15",
				"[t.js:1:15]identifier{5} 1:16",
				"[t.js:1:17]identifier{12} 1:19",
				"[t.js:1:19]identifier{ab} 1:21",
			} },
		TokenCase{ "EscapedQuote", "'it\\'s'", { "[t.js:1:1]identifier{it's} 1:8" } },
		TokenCase{ "EscapedLineFeedAndTab", "'a\\nb\\tc'", { "[t.js:1:1]identifier{a\nb\tc} 1:10" } },
		TokenCase{ "OtherEscapesGiveTheByte", "'\\r\\0\\\"'", { "[t.js:1:1]identifier{r0\"} 1:9" } },
		TokenCase{ "DoubledBackslash", "'a\\\\b'", { "[t.js:1:1]identifier{a\\b} 1:7" } },
		TokenCase{ "LiteralEndingInBackslash", "'C:\\\\' x",
			{ "[t.js:1:1]identifier{C:\\} 1:7", "[t.js:1:8]identifier{x} 1:9" } },
		TokenCase{ "OddBackslashesKeepTheLiteralOpen", "'a\\\\\\'b'", { "[t.js:1:1]identifier{a\\'b} 1:9" } },
		TokenCase{ "EmptyString", "''", { "[t.js:1:1]identifier{} 1:3" } },
		TokenCase{ "DoubleQuoteInsideString", "'say \"hi\"'", { "[t.js:1:1]identifier{say \"hi\"} 1:11" } },
		TokenCase{ "StringOverLines", "'a\nb' c", { "[t.js:1:1]identifier{a\nb} 2:3", "[t.js:2:4]identifier{c} 2:5" } },
		TokenCase{ "LoopControls", "break; continue",
			{
				"[t.js:1:1]operator{break} 1:6",
				"loop_control{break} 1:6",
				"[t.js:1:6]delimiter{code} 1:7",
				"[t.js:1:8]operator{continue} 1:16",
				"loop_control{continue} 1:16",
			} },
		TokenCase{ "Keywords", "return throw let const true false null undefined",
			{
				"[t.js:1:1]operator{return} 1:7",
				"[t.js:1:8]operator{throw} 1:13",
				"[t.js:1:14]operator{let} 1:17",
				"[t.js:1:18]operator{const} 1:23",
				"[t.js:1:24]operator{true} 1:28",
				"[t.js:1:29]operator{false} 1:34",
				"[t.js:1:35]operator{null} 1:39",
				"[t.js:1:40]operator{undefined} 1:49",
			} },
		TokenCase{ "Conditionals", "if else while for try catch switch case default in of",
			{
				"[t.js:1:1]conditional{if} 1:3",
				"[t.js:1:4]conditional{else} 1:8",
				"[t.js:1:9]conditional{while} 1:14",
				"[t.js:1:15]conditional{for} 1:18",
				"[t.js:1:19]conditional{try} 1:22",
				"[t.js:1:23]conditional{catch} 1:28",
				"[t.js:1:29]conditional{switch} 1:35",
				"[t.js:1:36]conditional{case} 1:40",
				"[t.js:1:41]conditional{defaultcase} 1:48",
				"[t.js:1:49]identifier{in} 1:51",
				"[t.js:1:52]identifier{of} 1:54",
			} },
		TokenCase{ "KeywordsArePrefixesOfNames", "iffy returns _x9 Else",
			{
				"[t.js:1:1]identifier{iffy} 1:5",
				"[t.js:1:6]identifier{returns} 1:13",
				"[t.js:1:14]identifier{_x9} 1:17",
				"[t.js:1:18]identifier{Else} 1:22",
			} },
		TokenCase{ "HashOnlyBeginsAWord", "#include #print a#b",
			{
				"[t.js:1:1]identifier{#include} 1:9",
				"[t.js:1:10]identifier{#print} 1:16",
				"[t.js:1:17]identifier{a} 1:18",
				"[t.js:1:18]identifier{#b} 1:20",
			} },
		TokenCase{ "LineCommentWithoutFinalNewline", "x // the end", { "[t.js:1:1]identifier{x} 1:2" } },
		TokenCase{ "CommentsBeforeOperators", "a//b\na/b",
			{
				"[t.js:1:1]identifier{a} 1:2",
				"[t.js:2:1]identifier{a} 2:2",
				"[t.js:2:2]operator{/} 2:3",
				"[t.js:2:3]identifier{b} 2:4",
			} },
		TokenCase{ "QuoteInsideComment", "/* 'x */ y // 'z\nw",
			{ "[t.js:1:10]identifier{y} 1:11", "[t.js:2:1]identifier{w} 2:2" } },
		TokenCase{ "CommentsDoNotNest", "/* /* */ z",
			{ "[t.js:1:10]identifier{z} 1:11" } },
		TokenCase{ "BlockCommentOverLines", "/* a\nb */ c\n/**/d",
			{ "[t.js:2:6]identifier{c} 2:7", "[t.js:3:5]identifier{d} 3:6" } },
		TokenCase{ "TabsAndCarriageReturnsAreOneColumn", "\tx\r\ny\r\n\r\n z",
			{ "[t.js:1:2]identifier{x} 1:3", "[t.js:2:1]identifier{y} 2:2", "[t.js:4:2]identifier{z} 4:3" } },
		TokenCase{ "LineCommentEndedByCarriageReturn", "a // c\rb", { "[t.js:1:1]identifier{a} 1:2", "[t.js:1:8]identifier{b} 1:9" } },
		TokenCase{ "AllDelimiters", ";,{}()[]",
			{
				"[t.js:1:1]delimiter{code} 1:2",
				"[t.js:1:2]delimiter{data} 1:3",
				"[t.js:1:3]block_open{2} 1:4",
				"[t.js:1:4]block_close{2} 1:5",
				"[t.js:1:5]block_open{0} 1:6",
				"[t.js:1:6]block_close{0} 1:7",
				"[t.js:1:7]block_open{1} 1:8",
				"[t.js:1:8]block_close{1} 1:9",
			} }),
	[](const testing::TestParamInfo<TokenCase>& info) { return std::string(info.param.name); });

TEST(TokenizerTest, ClassNames) {
	// The source may be empty because the names don't depend on it. Both calls have to work on a
	// const parser.
	const JS parser(nullptr, "t.js", "", 1);
	// The namespace runs through the class's own name and ends with the separator, while the class
	// name is the last part alone.
	EXPECT_EQ(parser.GetNamespace(), "Object::Parser::JS::");
	EXPECT_EQ(parser.GetClassName(), "JS");
}

TEST(TokenizerTest, LinesCountFromTheFirstLineNumber) {
	// Only lines are shifted. Columns still count from 1, so b after two blanks is at 11:3. The
	// extra parentheses keep the preprocessor from taking the comma inside the braces as a further
	// macro argument.
	EXPECT_EQ(Tokenize("a\n  b", 10),
		(std::vector<std::string>{ "[t.js:10:1]identifier{a} 10:2", "[t.js:11:3]identifier{b} 11:4" }));
}

TEST(TokenizerTest, ElementFieldsAndTexts) {
	// The parenthesis and the bracket don't match. GetElements accepts them because it only cuts
	// the text and doesn't pair blocks.
	JS parser(nullptr, "t.js", "if 'q' x ; , ( ] break", 1);
	Elements elements;
	parser.GetElements(elements.list);
	// Eight tokens give nine elements, as break makes two. The assertion has to be fatal because
	// the list is indexed below, up to 6.
	ASSERT_EQ(elements.list.size(), 9u);
	// This cast and those below are unchecked and rely on the order of the tokens in the source.
	const auto* conditional = static_cast<const Parser::Conditional*>(elements.list[0]);
	EXPECT_EQ(conditional->type, Parser::SE_CONDITIONAL);
	EXPECT_EQ(conditional->conditional_type, Parser::CT_IF);
	EXPECT_TRUE(conditional->has_condition);
	// Strings and names share one class and both dump as identifier{...}, so only identifier_type
	// tells 'q' from x.
	const auto* string = static_cast<const Parser::Identifier*>(elements.list[1]);
	EXPECT_EQ(string->identifier_type, Parser::IT_STRING);
	EXPECT_EQ(string->si.file, "t.js");
	const auto* name = static_cast<const Parser::Identifier*>(elements.list[2]);
	EXPECT_EQ(name->identifier_type, Parser::IT_NAME);
	// Index 6 is the closing bracket, after the comma at 4 and the parenthesis at 5.
	const auto* block = static_cast<const Parser::Block*>(elements.list[6]);
	EXPECT_EQ(block->block_type, Parser::BT_BRACKETS);
	EXPECT_EQ(block->block_side, Parser::BS_CLOSE);
	EXPECT_EQ(block->block_info.close, ']');

	std::vector<std::string> texts;
	for (const auto* element : elements.list) {
		texts.push_back(element->ToString());
	}
	// ToString gives the text without kind or position. The quotes of 'q' are gone, and break
	// appears once for the operator and once for the loop control.
	EXPECT_EQ(texts, (std::vector<std::string>{ "if", "q", "x", ";", ",", "(", "]", "break", "break" }));

	// HasCondition is called without an element, so types that the source above lacks can be
	// checked too. default has no condition, although it takes the place of a case in a switch.
	for (const auto type : { Parser::CT_ELSE, Parser::CT_TRY, Parser::CT_CATCH, Parser::CT_DEFAULT }) {
		EXPECT_FALSE(Parser::Conditional::HasCondition(type));
	}
	for (const auto type : { Parser::CT_WHILE, Parser::CT_FOR, Parser::CT_SWITCH, Parser::CT_CASE }) {
		EXPECT_TRUE(Parser::Conditional::HasCondition(type));
	}
}

TEST(TokenizerTest, TextsOfValuesOutsideTheirEnumerationThrow) {
	// A default position is enough, since the expected messages contain only the kind and the
	// value.
	const osk::si_t si;
	// Takes the base class, so one lambda serves four kinds of element and the calls go to the
	// versions of the derived classes.
	const auto expect_error = [](const Parser::SourceElement& element, const std::string& message) {
		try {
			element.Dump();
			// Records the failure and goes on, so ToString is still checked.
			ADD_FAILURE() << "no exception for " << message;
		} catch (const std::runtime_error& e) {
			EXPECT_EQ(std::string(e.what()), message);
		}
		// Only the type of the exception is compared here; the message is checked for Dump alone.
		EXPECT_THROW(element.ToString(), std::runtime_error);
	};
	// The element is built before the lambda is entered. Its constructor must therefore take the
	// value 9 without throwing, or the exception would miss the try block.
	expect_error(Parser::Conditional(si, Parser::conditional_type_t(9)), "unexpected conditional type: 9");
	expect_error(Parser::LoopControl(si, Parser::loop_control_type_t(0)), "unexpected loop control type: 0");
	// The block is a real entry of BLOCKS, so the side is the only value out of range.
	expect_error(Parser::Block(si, JS::BLOCKS[0], Parser::block_side_t(2)), "unexpected block side: 2");
	expect_error(Parser::Delimiter(si, Parser::delimiter_type_t(5)), "unexpected delimiter type: 5");
}

struct TokenErrorCase {
	const char* name;
	std::string source;
	// A std::string, like the source, because it may contain a zero byte, which a plain C string
	// would take as its end.
	std::string reason;
	uint64_t line;
	uint64_t col;
};

class TokenizerErrors : public testing::TestWithParam<TokenErrorCase> {};

// Through Parse, so the elements made before the error are freed there.
TEST_P(TokenizerErrors, ParseErrorAtItsPosition) {
	const TokenErrorCase& c = GetParam();
	// A path with a directory and two dots shows that the name reaches the error whole.
	JS parser(nullptr, "dir/t.trv.js", c.source, 1);
	try {
		parser.Parse();
		// Reached only when Parse accepts the source. FAIL records that and returns from the test.
		FAIL() << "no error";
	} catch (const osk::Exception& e) {
		EXPECT_EQ(e.error_class, "OSKParseError");
		EXPECT_EQ(e.reason, c.reason);
		EXPECT_EQ(e.si.file, "dir/t.trv.js");
		EXPECT_EQ(e.si.from.line, c.line);
		EXPECT_EQ(e.si.from.col, c.col);
		// The text is built from the file and the start alone, for example [dir/t.trv.js:2:3], the
		// same form that opens the dumps of elements.
		EXPECT_EQ(e.si.ToString(), "[dir/t.trv.js:" + std::to_string(c.line) + ":" + std::to_string(c.col) + "]");
	}
}

INSTANTIATE_TEST_SUITE_P(TokenizerTest, TokenizerErrors,
	testing::Values(TokenErrorCase{ "DoubleQuote", "a = \"b\";", "Unexpected character: \"", 1, 5 },
		TokenErrorCase{ "AtSign", "x\n  @", "Unexpected character: @", 2, 3 },
		TokenErrorCase{ "Dollar", "$x", "Unexpected character: $", 1, 1 },
		TokenErrorCase{ "Backtick", "a `b`", "Unexpected character: `", 1, 3 },
		TokenErrorCase{ "ControlCharacter", "a\x01", "Unexpected character: \x01", 1, 2 },
		TokenErrorCase{ "HighByte", "x = \xc3\xa9;", "Unexpected character: \xc3", 1, 5 },
		TokenErrorCase{ "Nul", std::string("a\0b", 3), std::string("Unexpected character: \0", 23), 1, 2 },
		TokenErrorCase{ "UnterminatedComment", "x = 1;\n  /* open\n\n", "Unterminated comment", 2, 3 },
		TokenErrorCase{ "UnterminatedCommentAfterComment", "/* a */ /* b", "Unterminated comment", 1, 9 },
		TokenErrorCase{ "CommentCloseCannotOverlapItsOpening", "/*/", "Unterminated comment", 1, 1 },
		TokenErrorCase{ "UnterminatedCommentAtVeryEnd", "a /*", "Unterminated comment", 1, 3 },
		TokenErrorCase{ "UnterminatedString", "y = 'abc", "Unterminated string", 1, 5 },
		TokenErrorCase{ "EscapedClosingQuote", "'C:\\'", "Unterminated string", 1, 1 },
		TokenErrorCase{ "SecondStringUnterminated", "'a\\\\' + 'b", "Unterminated string", 1, 9 },
		TokenErrorCase{ "UnterminatedStringOverLines", "a\nb\n  'x\ny", "Unterminated string", 3, 3 },
		TokenErrorCase{ "LoneQuote", "'", "Unterminated string", 1, 1 }),
	[](const testing::TestParamInfo<TokenErrorCase>& info) { return std::string(info.param.name); });

}  // namespace
