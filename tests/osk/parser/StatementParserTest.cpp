/*
 * Checks how statements and control structures parse, in two tables and two single tests. The
 * first table passes a source through RenderSource and compares the compact text of its tree. The
 * second builds a Parsed and compares the reason and the start position of the error. The single
 * tests read the nodes through program(), and touch it only after asserting that there is no
 * error.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "ParseSupport.h"

namespace {

using test_parse::Parsed;
using test_parse::RenderSource;

// One row: a source that has to parse and the text of its tree. The row is an aggregate, so the
// order of the fields is the order of the values in the table.
struct StatementCase {
	// Becomes the last part of the test's name. GoogleTest requires it to be unique within the
	// table, not empty, and made of letters, digits and underscores.
	const char* name;
	std::string source;
	// Statements are joined by "; " and an operation stands in parentheses, so its grouping shows:
	// `i < 10` gives (i < 10). Blocks keep their braces. An empty source gives an empty text.
	std::string tree;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// StatementCase. Without it the parameter would be printed as raw bytes.
void PrintTo(const StatementCase& c, std::ostream* os) {
	*os << c.source;
}

class StatementTree : public testing::TestWithParam<StatementCase> {};

TEST_P(StatementTree, Controls) {
	// The source is streamed in as well, because two differing trees alone don't show which input
	// led to them.
	EXPECT_EQ(RenderSource(GetParam().source), GetParam().tree) << GetParam().source;
}

// The rows fix where a statement ends and what a brace means. A control body ends its statement,
// so `if (a) { b(); } c = 1;` makes two, while a function definition is an expression and needs
// its semicolon before `g = 2`. Braces holding `a: 1` become an object; braces holding `x = 1;` or
// just `x` become a block. catch takes an object too, and one of its entries may have an empty
// key. A semicolon after a case body is accepted and leaves no node. A bare return renders as
// (return nothing).
INSTANTIATE_TEST_SUITE_P(StatementParserTest, StatementTree,
	testing::Values(
		StatementCase{ "Empty", "", "" },
		StatementCase{ "OnlyComments", "// nothing\n/* here */", "" },
		StatementCase{ "EmptyStatementsMakeNoNode", "a = 1;; b = 2;", "(a = 1); (b = 2)" },
		StatementCase{ "LastStatementNeedsNoSemicolon", "a = 1; b = 2", "(a = 1); (b = 2)" },
		StatementCase{ "IfEndsAtItsBrace", "if (a) { b(); } c = 1;", "if (a) {b()}; (c = 1)" },
		StatementCase{ "IfElse", "if (a) { x = 1; } else { x = 2; }", "if (a) {(x = 1)} else {(x = 2)}" },
		StatementCase{ "ElseIfChain", "if (a) {} else if (b) {} else {}", "if (a) {} else if (b) {} else {}" },
		StatementCase{ "LongElseIfChain", "if (a) { f(1); } else if (b) { f(2); } else if (c) { f(3); } x",
			"if (a) {f(1)} else if (b) {f(2)} else if (c) {f(3)}; x" },
		StatementCase{ "StrayElseParses", "else { a; }", "{a}" },
		StatementCase{ "While", "while (i < 10) { i++; }", "while ((i < 10)) {(i ++)}" },
		StatementCase{ "ForThreeParts", "for (let i = 0; i < n; i++) { f(i); }",
			"for ((let i = 0); (i < n); (i ++)) {f(i)}" },
		StatementCase{ "ForOf", "for (x of list) {}", "for (x of list) {}" },
		StatementCase{ "ForIn", "for (k in a.b) { f(k); }", "for (k in (a . b)) {f(k)}" },
		StatementCase{ "BlockIsAScopeOperand", "{ x = 1; }", "{(x = 1)}" },
		StatementCase{ "BlockOfOneName", "{x} y", "{x}; y" },
		StatementCase{ "ObjectLiteralStatement", "{a: 1};", "obj{a: 1}" },
		StatementCase{ "FunctionDefinitionNeedsItsSemicolon", "f = (a) => { return a; }; g = 2",
			"(f = fn(a) {(return a)}); (g = 2)" },
		StatementCase{ "NestedFunctions", "f = () => { g = () => { return 1; }; return g; };",
			"(f = fn() {(g = fn() {(return 1)}); (return g)})" },
		StatementCase{ "TryCatch", "try { f(); } catch { OSKParseError: (e) => { g(e); }, : (e) => {} }",
			"try {f()} catch obj{OSKParseError: fn(e) {g(e)}, : fn(e) {}}" },
		StatementCase{ "TryCatchAllOnly", "try {} catch { : (e) => {} }", "try {} catch obj{: fn(e) {}}" },
		StatementCase{ "Switch", "switch (x) { case 1: { a(); } case 2: {} default: { b(); } }",
			"switch (x) [case 1 {a()}, case 2 {}, default {b()}]" },
		StatementCase{ "SwitchCaseWithSemicolon", "switch (x) { case 1: {} case 2: {}; }", "switch (x) [case 1 {}, case 2 {}]" },
		StatementCase{ "SwitchCaseExpression", "switch (s) { case 'a' + b: { break; } }", "switch (s) [case ('a' + b) {(break break)}]" },
		StatementCase{ "EmptySwitch", "switch (x) {}", "switch (x) []" },
		StatementCase{ "LoopControlsStartBodyStatements", "while (true) { if (a) { break; } continue; }",
			"while (true) {if (a) {(break break)}; (continue continue)}" },
		StatementCase{ "ReturnStartsFunctionBodies", "f = () => { return; }", "(f = fn() {(return nothing)})" },
		StatementCase{ "TopLevelReturn", "x = 1; return x", "(x = 1); (return x)" },
		StatementCase{ "ControlsInsideBlocks", "f = () => { for (x of l) { if (x) { return x; } } };",
			"(f = fn() {for (x of l) {if (x) {(return x)}}})" }),
	[](const testing::TestParamInfo<StatementCase>& info) { return std::string(info.param.name); });

// One row: a source that has to be refused and the error it gives. The error class is the same for
// the whole table, so it stands in the test and not here.
struct StatementErrorCase {
	const char* name;
	std::string source;
	// Compared as a whole, including the piece of source that some messages end with, such as the
	// x in "Expected (, got: x".
	std::string reason;
	// Line and column count from 1. In "a = 1;\nb = [(];" the bracket that doesn't fit is the
	// seventh byte of the second line, so the row says 2, 7.
	uint64_t line;
	uint64_t col;
};

void PrintTo(const StatementErrorCase& c, std::ostream* os) {
	*os << c.source;
}

// A second fixture is needed because TestWithParam is tied to one parameter type.
class StatementError : public testing::TestWithParam<StatementErrorCase> {};

TEST_P(StatementError, ReasonAndPosition) {
	// A parse failure is kept in the object and read through error(), so the test needs no try
	// block.
	const Parsed parsed(GetParam().source);
	// Has to be fatal: the next line dereferences the optional, which is undefined when it is
	// empty.
	ASSERT_TRUE(parsed.error().has_value()) << GetParam().source;
	const osk::Exception& error = *parsed.error();
	EXPECT_EQ(error.error_class, "OSKParseError");
	EXPECT_EQ(error.reason, GetParam().reason) << GetParam().source;
	// Only the start is compared. Where the range of the error ends is not covered by the table.
	EXPECT_EQ(error.si.from.line, GetParam().line) << GetParam().source;
	EXPECT_EQ(error.si.from.col, GetParam().col) << GetParam().source;
}

// The position is often the start of the construct and not the token that doesn't fit: `while x
// {}` is reported at 1:1, where while stands, and an unclosed `f(` at its parenthesis. An empty
// condition is reported at its closing parenthesis, 1:5 for `if () {}`. With several errors the
// order of the checks shows: `a b; c)` gives the error of the first statement, but in `for (a = b
// c; d e; f g) {}` column 20 is the f, so the last part is the one reported.
INSTANTIATE_TEST_SUITE_P(StatementParserTest, StatementError,
	testing::Values(
		StatementErrorCase{ "CloseWithoutOpen", "a)", "Unexpected block close: )", 1, 2 },
		StatementErrorCase{ "ExtraBrace", "{ a; } }", "Unexpected block close: }", 1, 8 },
		StatementErrorCase{ "MisfitInStatement", "f(a];", "Unexpected block close: ]", 1, 4 },
		StatementErrorCase{ "MisfitInLaterStatement", "a = 1;\nb = [(];", "Unexpected block close: ]", 2, 7 },
		StatementErrorCase{ "UnclosedAtEnd", "a = 1; f(", "Unclosed block: ) not found", 1, 9 },
		StatementErrorCase{ "ErrorInEarlierStatementFirst", "a b; c)", "Could not parse expression (forgot ; or operator?)", 1, 1 },
		StatementErrorCase{ "ObjectBeforeStatement", "{a: 1} b = 2;", "Could not parse expression (forgot ; or operator?)", 1, 1 },
		StatementErrorCase{ "FunctionWithoutSemicolon", "f = () => { return 1; } g = 2;",
			"Could not parse expression (forgot ; or operator?)", 1, 5 },
		StatementErrorCase{ "ConditionWithoutParentheses", "while x {}", "Expected (, got: x", 1, 1 },
		StatementErrorCase{ "KeywordAtEnd", "x = 1; if", "Expected ( here", 1, 8 },
		StatementErrorCase{ "BodyWithoutBraces", "if (x) y = 1;", "Expected { or if, got: y", 1, 1 },
		StatementErrorCase{ "BodyMissing", "if (x)", "Expected { here", 1, 1 },
		StatementErrorCase{ "EmptyCondition", "if () {}", "Could not parse expression (forgot ; or operator?)", 1, 5 },
		StatementErrorCase{ "ElseFollowedByOtherKeyword", "if (a) {} else while (b) {}", "Expected { or if, got: while", 1, 11 },
		StatementErrorCase{ "CodeAfterElseBranch", "if (a) {} else {} else {}", "Unexpected code :else", 1, 19 },
		StatementErrorCase{ "ForWithOneElementFirstPart", "for (i; i < n; i++) {}", "Expected iteration condition, got: ;", 1, 1 },
		StatementErrorCase{ "ForWithEmptyParts", "for (;;) {}", "Expected iteration condition, got: ;", 1, 1 },
		StatementErrorCase{ "ForWithoutWord", "for (x) {}", "Expected iteration condition, got: )", 1, 1 },
		StatementErrorCase{ "ForWithOtherWord", "for (x at y) {}", "Expected iteration condition, got: at", 1, 1 },
		StatementErrorCase{ "ForWithDeclaration", "for (let x of y) {}", "Expected iteration condition, got: x", 1, 1 },
		StatementErrorCase{ "ForWithoutIterated", "for (x in) {}", "Could not parse expression (forgot ; or operator?)", 1, 10 },
		StatementErrorCase{ "ForAtEnd", "for ()", "Expected iteration condition here", 1, 1 },
		StatementErrorCase{ "ForErrorsFromTheLastPart", "for (a = b c; d e; f g) {}", "Could not parse expression (forgot ; or operator?)", 1, 20 },
		StatementErrorCase{ "TryAtEnd", "try {}", "Expected catch block here", 1, 6 },
		StatementErrorCase{ "TryFollowedByCode", "try {} x = 1;", "Expected catch block here", 1, 6 },
		StatementErrorCase{ "TryFollowedByElse", "try {} else {}", "Expected catch block, got: else", 1, 6 },
		StatementErrorCase{ "CatchWithoutBlock", "try {} catch x", "Expected catch block, got: x", 1, 6 },
		StatementErrorCase{ "CatchBlockNotAnObject", "try {} catch { f(); }", "Expected :, got: (", 1, 16 },
		StatementErrorCase{ "CatchWithoutTry", "catch {}", "Unexpected catch without try", 1, 1 },
		StatementErrorCase{ "CaseWithoutBody", "switch (x) { case 1 }", "Expected { here", 1, 14 },
		StatementErrorCase{ "DefaultAlone", "default", "Expected { here", 1, 1 },
		StatementErrorCase{ "CaseAloneAtEnd", "x = 1; case", "Could not parse expression (forgot ; or operator?)", 1, 8 },
		// What the language leaves open is refused.
		StatementErrorCase{ "StatementInSwitch", "switch (x) { y = 1; case 1: {} }", "Expected case or default, got: y", 1, 14 },
		StatementErrorCase{ "IfInSwitch", "switch (x) { case 1: {} if (a) {} }", "Expected case or default, got: if", 1, 25 },
		StatementErrorCase{ "LoopVariableNotAName", "for (5 in x) {}", "Expected loop variable name, got: 5", 1, 1 },
		StatementErrorCase{ "WordOutsideHeader", "for () in (x) {}", "Expected iteration condition, got: )", 1, 1 },
		StatementErrorCase{ "IfAsBodyOfWhile", "while (a) if (b) {}", "Expected {, got: if", 1, 1 },
		StatementErrorCase{ "IfAsBodyOfTry", "try if (b) {} catch {}", "Expected {, got: if", 1, 1 }),
	[](const testing::TestParamInfo<StatementErrorCase>& info) { return std::string(info.param.name); });

// The positions of the control nodes.
TEST(StatementParserTest, ControlPositions) {
	// Adjacent literals join into one text, so each literal is one line of the script and its
	// columns can be counted here. The tab counts as one column, which puts b at 2:2.
	const Parsed parsed(
		"if (a) {\n"
		"\tb;\n"
		"} else {\n"
		"}\n"
		"for (x of l) {}\n"
		"try { f; } catch { : g }\n"
		"switch (s) { case 1: { c; } default: {} }\n");
	// Ends the test before program() is used. The streamed reason is evaluated only when the
	// assertion fails, and then error() does hold a value.
	ASSERT_FALSE(parsed.error().has_value()) << parsed.error()->reason;
	// A scope takes its start from its first statement, 2:2 for b; an empty scope has none and
	// prints :0:0 without a file. The condition of the if starts at its parenthesis, 1:4, but that
	// of the case starts at the keyword, 7:14, with its value at 7:19. For `x of l` the condition
	// starts at l, 5:11. default is a Case whose Condition is empty. The text of Try leaves out
	// the catch clause, so that is checked through the nodes below.
	EXPECT_EQ(parsed.program()->Dump(),
		"Program(\n"
		"    Scope[t.js:1:1](\n"
		"        If[t.js:1:1](\n"
		"            Condition(\n"
		"                SimpleCondition[t.js:1:4](\n"
		"                    Expression[t.js:1:5](\n"
		"                        Variable[t.js:1:5]( a )\n"
		"                    )\n"
		"                )\n"
		"            )\n"
		"            Body(\n"
		"                Scope[t.js:2:2](\n"
		"                    Statement[t.js:2:2](\n"
		"                        Expression[t.js:2:2](\n"
		"                            Variable[t.js:2:2]( b )\n"
		"                        )\n"
		"                    )\n"
		"                )\n"
		"            )\n"
		"            Else[t.js:3:3](\n"
		"                Body(\n"
		"                    Scope[:0:0](\n"
		"                    )\n"
		"                )\n"
		"            )\n"
		"        )\n"
		"        For[t.js:5:1](\n"
		"            Condition(\n"
		"                ForCondition[t.js:5:11](\n"
		"                    Variable[t.js:5:6]( x )\n"
		"                     of \n"
		"                    Expression[t.js:5:11](\n"
		"                        Variable[t.js:5:11]( l )\n"
		"                    )\n"
		"                )\n"
		"            )\n"
		"            Body(\n"
		"                Scope[:0:0](\n"
		"                )\n"
		"            )\n"
		"        )\n"
		"        Try[t.js:6:1](\n"
		"            Body(\n"
		"                Scope[t.js:6:7](\n"
		"                    Statement[t.js:6:7](\n"
		"                        Expression[t.js:6:7](\n"
		"                            Variable[t.js:6:7]( f )\n"
		"                        )\n"
		"                    )\n"
		"                )\n"
		"            )\n"
		"        )\n"
		"        Switch[t.js:7:1](\n"
		"            Condition(\n"
		"                SimpleCondition[t.js:7:8](\n"
		"                    Expression[t.js:7:9](\n"
		"                        Variable[t.js:7:9]( s )\n"
		"                    )\n"
		"                )\n"
		"            )\n"
		"            Body(\n"
		"                    Case[t.js:7:14](\n"
		"                        Condition(\n"
		"                            SimpleCondition[t.js:7:14](\n"
		"                                Expression[t.js:7:19](\n"
		"                                    Value[t.js:7:19]( 1 )\n"
		"                                )\n"
		"                            )\n"
		"                        )\n"
		"                        Body(\n"
		"                            Scope[t.js:7:24](\n"
		"                                Statement[t.js:7:24](\n"
		"                                    Expression[t.js:7:24](\n"
		"                                        Variable[t.js:7:24]( c )\n"
		"                                    )\n"
		"                                )\n"
		"                            )\n"
		"                        )\n"
		"                    )\n"
		"                    Case[t.js:7:29](\n"
		"                        Condition(\n"
		"                        )\n"
		"                        Body(\n"
		"                            Scope[:0:0](\n"
		"                            )\n"
		"                        )\n"
		"                    )\n"
		"            )\n"
		"        )\n"
		"    )\n"
		")\n");

	const auto& body = parsed.program()->body->body;
	// if, for, try and switch make the four nodes; the else belongs to the if. The count guards
	// the indexes 0 and 2 used below. The static_casts check nothing at run time, so a construct
	// added to the script must leave the If and the Try at these indexes.
	ASSERT_EQ(body.size(), 4u);
	// An if ends at its own body; its else branch spans the rest.
	const auto* if_node = static_cast<const osk::program::If*>(body[0]);
	// An end is the column after the last byte: the brace that closes the body is at 3:1, so the
	// node ends at 3:2.
	EXPECT_EQ(if_node->si.to.line, 3u);
	EXPECT_EQ(if_node->si.to.col, 2u);
	EXPECT_EQ(if_node->els->si.to.line, 4u);
	const auto* try_node = static_cast<const osk::program::Try*>(body[2]);
	// The brace that closes the body is at column 10. The try stops there and leaves its catch
	// outside, as the if does with its else.
	EXPECT_EQ(try_node->si.to.col, 11u);
	// One blank separates the two, so the clause starts at the c of catch. It runs to its own
	// closing brace at column 24.
	EXPECT_EQ(try_node->catch_clause->si.from.col, 12u);
	EXPECT_EQ(try_node->catch_clause->si.to.col, 25u);
}

// A script with one construct of each kind parses into a tree whose text
// forms hold up.
TEST(StatementParserTest, ForHeaderPositions) {
	const Parsed parsed("for (i = 0; i < 3; i++) {}");
	ASSERT_FALSE(parsed.error().has_value()) << parsed.error()->reason;
	const auto* loop = static_cast<const osk::program::For*>(parsed.program()->body->body.at(0));
	// A header of three parts starts at its first part, the i right after the parenthesis at
	// column 5. A header with `of` starts at the iterated expression instead, as the dump in the
	// test above shows.
	EXPECT_EQ(loop->condition->si.from.col, 6u);
	EXPECT_EQ(loop->si.from.col, 1u);
	// The source has 26 bytes and the loop takes up all of them, body included, so its end is
	// column 27.
	EXPECT_EQ(loop->si.to.col, 27u);
}

}  // namespace
