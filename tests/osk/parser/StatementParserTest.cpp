#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "ParseSupport.h"

namespace {

using test_parse::Parsed;
using test_parse::RenderSource;

struct TreeCase {
	const char* name;
	std::string source;
	std::string tree;
};

void PrintTo(const TreeCase& c, std::ostream* os) {
	*os << c.source;
}

class StatementTree : public testing::TestWithParam<TreeCase> {};

TEST_P(StatementTree, Controls) {
	EXPECT_EQ(RenderSource(GetParam().source), GetParam().tree) << GetParam().source;
}

INSTANTIATE_TEST_SUITE_P(StatementParserTest, StatementTree,
	testing::Values(
		TreeCase{ "Empty", "", "" },
		TreeCase{ "OnlyComments", "// nothing\n/* here */", "" },
		TreeCase{ "EmptyStatementsMakeNoNode", "a = 1;; b = 2;", "(a = 1); (b = 2)" },
		TreeCase{ "LastStatementNeedsNoSemicolon", "a = 1; b = 2", "(a = 1); (b = 2)" },
		TreeCase{ "IfEndsAtItsBrace", "if (a) { b(); } c = 1;", "if (a) {b()}; (c = 1)" },
		TreeCase{ "IfElse", "if (a) { x = 1; } else { x = 2; }", "if (a) {(x = 1)} else {(x = 2)}" },
		TreeCase{ "ElseIfChain", "if (a) {} else if (b) {} else {}", "if (a) {} else if (b) {} else {}" },
		TreeCase{ "LongElseIfChain", "if (a) { f(1); } else if (b) { f(2); } else if (c) { f(3); } x",
			"if (a) {f(1)} else if (b) {f(2)} else if (c) {f(3)}; x" },
		TreeCase{ "StrayElseParses", "else { a; }", "{a}" },
		TreeCase{ "While", "while (i < 10) { i++; }", "while ((i < 10)) {(i ++)}" },
		TreeCase{ "ForThreeParts", "for (let i = 0; i < n; i++) { f(i); }",
			"for ((let i = 0); (i < n); (i ++)) {f(i)}" },
		TreeCase{ "ForOf", "for (x of list) {}", "for (x of list) {}" },
		TreeCase{ "ForIn", "for (k in a.b) { f(k); }", "for (k in (a . b)) {f(k)}" },
		TreeCase{ "BlockIsAScopeOperand", "{ x = 1; }", "{(x = 1)}" },
		TreeCase{ "BlockOfOneName", "{x} y", "{x}; y" },
		TreeCase{ "ObjectLiteralStatement", "{a: 1};", "obj{a: 1}" },
		TreeCase{ "FunctionDefinitionNeedsItsSemicolon", "f = (a) => { return a; }; g = 2",
			"(f = fn(a) {(return a)}); (g = 2)" },
		TreeCase{ "NestedFunctions", "f = () => { g = () => { return 1; }; return g; };",
			"(f = fn() {(g = fn() {(return 1)}); (return g)})" },
		TreeCase{ "TryCatch", "try { f(); } catch { OSKParseError: (e) => { g(e); }, : (e) => {} }",
			"try {f()} catch obj{OSKParseError: fn(e) {g(e)}, : fn(e) {}}" },
		TreeCase{ "TryCatchAllOnly", "try {} catch { : (e) => {} }", "try {} catch obj{: fn(e) {}}" },
		TreeCase{ "Switch", "switch (x) { case 1: { a(); } case 2: {} default: { b(); } }",
			"switch (x) [case 1 {a()}, case 2 {}, default {b()}]" },
		TreeCase{ "SwitchCaseWithSemicolon", "switch (x) { case 1: {} case 2: {}; }", "switch (x) [case 1 {}, case 2 {}]" },
		TreeCase{ "SwitchCaseExpression", "switch (s) { case 'a' + b: { break; } }", "switch (s) [case ('a' + b) {(break break)}]" },
		TreeCase{ "EmptySwitch", "switch (x) {}", "switch (x) []" },
		TreeCase{ "LoopControlsStartBodyStatements", "while (true) { if (a) { break; } continue; }",
			"while (true) {if (a) {(break break)}; (continue continue)}" },
		TreeCase{ "ReturnStartsFunctionBodies", "f = () => { return; }", "(f = fn() {(return nothing)})" },
		TreeCase{ "TopLevelReturn", "x = 1; return x", "(x = 1); (return x)" },
		TreeCase{ "ControlsInsideBlocks", "f = () => { for (x of l) { if (x) { return x; } } };",
			"(f = fn() {for (x of l) {if (x) {(return x)}}})" }),
	[](const testing::TestParamInfo<TreeCase>& info) { return std::string(info.param.name); });

struct ErrorCase {
	const char* name;
	std::string source;
	std::string reason;
	uint64_t line;
	uint64_t col;
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
	*os << c.source;
}

class StatementError : public testing::TestWithParam<ErrorCase> {};

TEST_P(StatementError, ReasonAndPosition) {
	const Parsed parsed(GetParam().source);
	ASSERT_TRUE(parsed.error().has_value()) << GetParam().source;
	const osk::Exception& error = *parsed.error();
	EXPECT_EQ(error.error_class, "OSKParseError");
	EXPECT_EQ(error.reason, GetParam().reason) << GetParam().source;
	EXPECT_EQ(error.si.from.line, GetParam().line) << GetParam().source;
	EXPECT_EQ(error.si.from.col, GetParam().col) << GetParam().source;
}

INSTANTIATE_TEST_SUITE_P(StatementParserTest, StatementError,
	testing::Values(
		ErrorCase{ "CloseWithoutOpen", "a)", "Unexpected block close: )", 1, 2 },
		ErrorCase{ "ExtraBrace", "{ a; } }", "Unexpected block close: }", 1, 8 },
		ErrorCase{ "MisfitInStatement", "f(a];", "Unexpected block close: ]", 1, 4 },
		ErrorCase{ "MisfitInLaterStatement", "a = 1;\nb = [(];", "Unexpected block close: ]", 2, 7 },
		ErrorCase{ "UnclosedAtEnd", "a = 1; f(", "Unclosed block: ) not found", 1, 9 },
		ErrorCase{ "ErrorInEarlierStatementFirst", "a b; c)", "Could not parse expression (forgot ; or operator?)", 1, 1 },
		ErrorCase{ "ObjectBeforeStatement", "{a: 1} b = 2;", "Could not parse expression (forgot ; or operator?)", 1, 1 },
		ErrorCase{ "FunctionWithoutSemicolon", "f = () => { return 1; } g = 2;",
			"Could not parse expression (forgot ; or operator?)", 1, 5 },
		ErrorCase{ "ConditionWithoutParentheses", "while x {}", "Expected (, got: x", 1, 1 },
		ErrorCase{ "KeywordAtEnd", "x = 1; if", "Expected ( here", 1, 8 },
		ErrorCase{ "BodyWithoutBraces", "if (x) y = 1;", "Expected { or if, got: y", 1, 1 },
		ErrorCase{ "BodyMissing", "if (x)", "Expected { here", 1, 1 },
		ErrorCase{ "EmptyCondition", "if () {}", "Could not parse expression (forgot ; or operator?)", 1, 5 },
		ErrorCase{ "ElseFollowedByOtherKeyword", "if (a) {} else while (b) {}", "Expected { or if, got: while", 1, 11 },
		ErrorCase{ "CodeAfterElseBranch", "if (a) {} else {} else {}", "Unexpected code :else", 1, 19 },
		ErrorCase{ "ForWithOneElementFirstPart", "for (i; i < n; i++) {}", "Expected iteration condition, got: ;", 1, 1 },
		ErrorCase{ "ForWithEmptyParts", "for (;;) {}", "Expected iteration condition, got: ;", 1, 1 },
		ErrorCase{ "ForWithoutWord", "for (x) {}", "Expected iteration condition, got: )", 1, 1 },
		ErrorCase{ "ForWithOtherWord", "for (x at y) {}", "Expected iteration condition, got: at", 1, 1 },
		ErrorCase{ "ForWithDeclaration", "for (let x of y) {}", "Expected iteration condition, got: x", 1, 1 },
		ErrorCase{ "ForWithoutIterated", "for (x in) {}", "Could not parse expression (forgot ; or operator?)", 1, 10 },
		ErrorCase{ "ForAtEnd", "for ()", "Expected iteration condition here", 1, 1 },
		ErrorCase{ "ForErrorsFromTheLastPart", "for (a = b c; d e; f g) {}", "Could not parse expression (forgot ; or operator?)", 1, 20 },
		ErrorCase{ "TryAtEnd", "try {}", "Expected catch block here", 1, 6 },
		ErrorCase{ "TryFollowedByCode", "try {} x = 1;", "Expected catch block here", 1, 6 },
		ErrorCase{ "TryFollowedByElse", "try {} else {}", "Expected catch block, got: else", 1, 6 },
		ErrorCase{ "CatchWithoutBlock", "try {} catch x", "Expected catch block, got: x", 1, 6 },
		ErrorCase{ "CatchBlockNotAnObject", "try {} catch { f(); }", "Expected :, got: (", 1, 16 },
		ErrorCase{ "CatchWithoutTry", "catch {}", "Unexpected catch without try", 1, 1 },
		ErrorCase{ "CaseWithoutBody", "switch (x) { case 1 }", "Expected { here", 1, 14 },
		ErrorCase{ "DefaultAlone", "default", "Expected { here", 1, 1 },
		ErrorCase{ "CaseAloneAtEnd", "x = 1; case", "Could not parse expression (forgot ; or operator?)", 1, 8 },
		// What the language leaves open is refused.
		ErrorCase{ "StatementInSwitch", "switch (x) { y = 1; case 1: {} }", "Expected case or default, got: y", 1, 14 },
		ErrorCase{ "IfInSwitch", "switch (x) { case 1: {} if (a) {} }", "Expected case or default, got: if", 1, 25 },
		ErrorCase{ "LoopVariableNotAName", "for (5 in x) {}", "Expected loop variable name, got: 5", 1, 1 },
		ErrorCase{ "WordOutsideHeader", "for () in (x) {}", "Expected iteration condition, got: )", 1, 1 },
		ErrorCase{ "IfAsBodyOfWhile", "while (a) if (b) {}", "Expected {, got: if", 1, 1 },
		ErrorCase{ "IfAsBodyOfTry", "try if (b) {} catch {}", "Expected {, got: if", 1, 1 }),
	[](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// The positions of the control nodes.
TEST(StatementParserTest, ControlPositions) {
	const Parsed parsed(
		"if (a) {\n"
		"\tb;\n"
		"} else {\n"
		"}\n"
		"for (x of l) {}\n"
		"try { f; } catch { : g }\n"
		"switch (s) { case 1: { c; } default: {} }\n");
	ASSERT_FALSE(parsed.error().has_value()) << parsed.error()->reason;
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
	ASSERT_EQ(body.size(), 4u);
	// An if ends at its own body; its else branch spans the rest.
	const auto* if_node = static_cast<const osk::program::If*>(body[0]);
	EXPECT_EQ(if_node->si.to.line, 3u);
	EXPECT_EQ(if_node->si.to.col, 2u);
	EXPECT_EQ(if_node->els->si.to.line, 4u);
	const auto* try_node = static_cast<const osk::program::Try*>(body[2]);
	EXPECT_EQ(try_node->si.to.col, 11u);
	EXPECT_EQ(try_node->catch_clause->si.from.col, 12u);
	EXPECT_EQ(try_node->catch_clause->si.to.col, 25u);
}

// A script with one construct of each kind parses into a tree whose text
// forms hold up.
TEST(StatementParserTest, ForHeaderPositions) {
	const Parsed parsed("for (i = 0; i < 3; i++) {}");
	ASSERT_FALSE(parsed.error().has_value()) << parsed.error()->reason;
	const auto* loop = static_cast<const osk::program::For*>(parsed.program()->body->body.at(0));
	EXPECT_EQ(loop->condition->si.from.col, 6u);
	EXPECT_EQ(loop->si.from.col, 1u);
	EXPECT_EQ(loop->si.to.col, 27u);
}

}  // namespace
