/*
 * Checks how the parser groups expressions, which errors it raises and at what position, how equal
 * literals share a value, and which source spans the nodes carry. Two tables do most of the work:
 * a tree case goes through RenderSource, which parses the script and flattens its tree to
 * bracketed text, while an error case keeps a Parsed object and inspects the exception stored in
 * it. The tests after the tables build a long source, compare value pointers or match a full dump.
 * Where they walk the tree they use unchecked static casts that fit only the script beside them,
 * so script and cast path must change together.
 */
#include <gtest/gtest.h>

#include <string>

#include "ParseSupport.h"

namespace {

using test_parse::Parsed;
using test_parse::RenderSource;

// One script and the text its tree must give. An operator and its operands get brackets of their
// own, so the grouping is visible: a - b - c must come out as ((a - b) - c), and a parser grouping
// from the right would give (a - (b - c)).
struct TreeCase {
	// Ends up as the last part of the test's name, so it may hold only letters, digits and
	// underscores and must be unique within its table. A plain pointer is enough because the
	// string literals last as long as the program.
	const char* name;
	std::string source;
	// Top-level controls are joined with "; ", so the script "return; x" expects "(return
	// nothing); x".
	std::string tree;
};

// GoogleTest finds this overload through the namespace of TreeCase, so it has to stay beside the
// struct. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const TreeCase& c, std::ostream* os) {
	*os << c.source;
}

class ExpressionTree : public testing::TestWithParam<TreeCase> {};

TEST_P(ExpressionTree, Groups) {
	// A script that does not parse renders as "error: " plus the reason, so an unexpected parse
	// error fails this comparison and shows its cause in the message.
	EXPECT_EQ(RenderSource(GetParam().source), GetParam().tree) << GetParam().source;
}

// Some expected texts need a key. The ternary is two binary operators, so c ? a : b reads (c ? (a
// : b)). The range operator :: prints as "[" with spaces around it, while a real subscript prints
// as (a[1]). An assignment to a[] becomes the append operator, so a[] = 5 reads (a :+ 5). A lone
// return holds a value node without a value, shown as "nothing", and break and continue appear
// twice, once as operator and once as its operand.
INSTANTIATE_TEST_SUITE_P(ExpressionParserTest, ExpressionTree,
	testing::Values(
		// Operators of one priority group from the left, assignments too.
		TreeCase{ "SubtractionGroupsLeft", "a - b - c", "((a - b) - c)" },
		TreeCase{ "AssignmentGroupsLeft", "a = b = c", "((a = b) = c)" },
		TreeCase{ "AndOrShareAPriority", "a || b && c", "((a || b) && c)" },
		TreeCase{ "TimesBindsTighterThanPlus", "a + b * c - d / e % f", "((a + (b * c)) - ((d / e) % f))" },
		TreeCase{ "ComparisonOverEquality", "a < b == c >= d", "((a < b) == (c >= d))" },
		TreeCase{ "NotBindsTighterThanEquality", "!a == b", "((! a) == b)" },
		TreeCase{ "TernaryTakesTheElsePairOnTheRight", "x = c ? a : b", "(x = (c ? (a : b)))" },
		TreeCase{ "ChainedTernaryGroupsLeft", "a ? b : c ? d : e", "((a ? (b : c)) ? (d : e))" },
		TreeCase{ "CompoundAssignments", "a += 1; b -= 2; c *= 3; d /= 4; e %= 5",
			"(a += 1); (b -= 2); (c *= 3); (d /= 4); (e %= 5)" },
		TreeCase{ "IncrementOnEitherSide", "i++; ++i; --j; j--", "(i ++); (++ i); (-- j); (j --)" },
		TreeCase{ "ArrayOperators", "a :+ 1; a :~; a :- 2; a[] = 5", "(a :+ 1); (a :~); (a :- 2); (a :+ 5)" },
		TreeCase{ "RangeOperatorTakesEitherSide", "a :: b; a ::; :: b", "(a [ b); (a [); ([ b)" },
		TreeCase{ "ReturnTakesTheWholeRest", "return x + 1", "(return (x + 1))" },
		TreeCase{ "BareReturnGetsNothing", "return", "(return nothing)" },
		TreeCase{ "BareReturnBeforeSemicolon", "return; x", "(return nothing); x" },
		TreeCase{ "BreakAndContinueTakeTheirControl", "break; continue", "(break break); (continue continue)" },
		TreeCase{ "ThrowAnywhere", "f(throw e)", "f((throw e))" },
		TreeCase{ "NegativeNumberIsOneLiteral", "x = -5", "(x = -5)" },
		TreeCase{ "MinusAfterNameIsAnOperator", "a -1", "(a - 1)" },
		TreeCase{ "FloatStopsAtTheSecondPoint", "x = 1.2.3", "(x = 1.2)" },
		TreeCase{ "FloatWithoutFraction", "x = 1.", "(x = 1.0)" },
		TreeCase{ "IntegerBounds", "a = 2147483647; b = -2147483648", "(a = 2147483647); (b = -2147483648)" },
		TreeCase{ "StringLiteral", "s = 'it\\'s'", "(s = 'it's')" },
		TreeCase{ "Constants", "a = [true, false, null, undefined]", "(a = [true, false, null, undefined])" },
		TreeCase{ "Declarations", "let x = 1; const y = x", "(let x = 1); (const y = x)" },
		TreeCase{ "GroupIsAnExpression", "(a + b) * c", "((a + b) * c)" },
		TreeCase{ "GroupOfOneOperand", "(a) + 1", "((a) + 1)" },
		TreeCase{ "PropertyChain", "a.b.c = 1", "(((a . b) . c) = 1)" },
		TreeCase{ "PropertyOfString", "n = 'abc'.length", "(n = ('abc' . length))" },
		TreeCase{ "Subscripts", "a[1][i + 1]", "((a[1])[(i + 1)])" },
		TreeCase{ "SubscriptWithRange", "a[1:3]", "(a[(1 : 3)])" },
		TreeCase{ "CallOfName", "f()", "f()" },
		TreeCase{ "CallArguments", "f(a, b + 1, [c], g(d))", "f(a, (b + 1), [c], g(d))" },
		TreeCase{ "CallTrailingComma", "f(a,)", "f(a)" },
		TreeCase{ "CallOfMember", "a.b(c)", "(a . b)(c)" },
		TreeCase{ "CallOfSubscript", "a[0].f(1)", "((a[0]) . f)(1)" },
		TreeCase{ "CallOfCallResult", "f(x)(y)", "f(x)(y)" },
		TreeCase{ "CallBindsTighterThanOperators", "x = 1 + f(2) * g.h(3)", "(x = (1 + (f(2) * (g . h)(3))))" },
		TreeCase{ "MemberOfCallResult", "f().x", "(f() . x)" },
		// A group of one operand calls the same tree as the bare name.
		TreeCase{ "CallOfGroup", "(f)(x)", "f(x)" },
		TreeCase{ "FunctionWithoutParameters", "f = () => {}", "(f = fn() {})" },
		TreeCase{ "FunctionWithParametersAndBody", "f = (a, b,) => { return a + b; }",
			"(f = fn(a, b) {(return (a + b))})" },
		TreeCase{ "FunctionCalledAtOnce", "x = (a) => { return a; }(1)", "(x = fn(a) {(return a)}(1))" },
		TreeCase{ "FunctionAsArgument", "f((e) => { g(e); }, 2)", "f(fn(e) {g(e)}, 2)" },
		TreeCase{ "ArrayLiterals", "a = [[], [1, 2,], [x + 1]]", "(a = [[], [1, 2], [(x + 1)]])" },
		TreeCase{ "ObjectLiterals", "o = { a: 1, b: { c: [2] }, d: f(), }", "(o = obj{a: 1, b: obj{c: [2]}, d: f()})" },
		TreeCase{ "EmptyObject", "o = {}", "(o = obj{})" },
		TreeCase{ "ObjectWithCatchAllKey", "o = { a: 1, : f }", "(o = obj{a: 1, : f})" },
		TreeCase{ "BracesWithoutKeyAreAScope", "x = { y = 1; }", "(x = {(y = 1)})" },
		TreeCase{ "TernaryWithCallsAndMembers", "r = a.ok ? f(1) : g.h", "(r = ((a . ok) ? (f(1) : (g . h))))" }),
	[](const testing::TestParamInfo<TreeCase>& info) { return std::string(info.param.name); });

// One script that must fail, with the message and the start position of the error. The end
// position is not compared.
struct ErrorCase {
	const char* name;
	// A std::string rather than a pointer, because some rows build their script at run time, such
	// as the one with sixty nines.
	std::string source;
	// The whole message, compared exactly. It has no class name in front, since the class is
	// checked separately.
	std::string reason;
	uint64_t line;
	// Counted from 1, as the line is: in "(a, b)" the offending comma is the third character, so
	// the column is 3.
	uint64_t col;
};

// ErrorCase needs its own overload, as the one for TreeCase does not accept it.
void PrintTo(const ErrorCase& c, std::ostream* os) {
	*os << c.source;
}

class ExpressionError : public testing::TestWithParam<ErrorCase> {};

TEST_P(ExpressionError, ReasonAndPosition) {
	// Has to be a named object that lives to the end of the test, because the error read below is
	// a reference into it.
	const Parsed parsed(GetParam().source);
	// Stops the test here if the script parsed after all, since the next line dereferences the
	// optional.
	ASSERT_TRUE(parsed.error().has_value()) << GetParam().source;
	const osk::Exception& error = *parsed.error();
	EXPECT_EQ(error.error_class, "OSKParseError");
	EXPECT_EQ(error.reason, GetParam().reason) << GetParam().source;
	// The file name that Parsed hands to its parser, so this shows that the name travels from the
	// parser into the error.
	EXPECT_EQ(error.si.file, "t.js");
	EXPECT_EQ(error.si.from.line, GetParam().line) << GetParam().source;
	EXPECT_EQ(error.si.from.col, GetParam().col) << GetParam().source;
}

// The column follows the kind of error. A missing operand is reported at its operator: "x = a *"
// gives 7. An unclosed bracket is reported where it opens: "x = (a" gives 5. A bad property name
// is reported at the start of the chain: "x = a.b.5" gives 5, not 9. With two errors the row fixes
// which one wins: in "a * = b +" both sides of the assignment lack an operand, and the + in column
// 9 is expected, not the * in column 3. Keywords may be spelled differently in messages, as
// default is reported as defaultcase.
INSTANTIATE_TEST_SUITE_P(ExpressionParserTest, ExpressionError,
	testing::Values(
		ErrorCase{ "DelimiterInGroup", "(a, b)", "Unexpected: ,", 1, 3 },
		ErrorCase{ "ConditionalInExpression", "x = if", "Unexpected keyword: if", 1, 5 },
		ErrorCase{ "DefaultInExpression", "x = default", "Unexpected keyword: defaultcase", 1, 5 },
		ErrorCase{ "PropertyNameMissingAtEnd", "a.", "Expected property name here", 1, 1 },
		ErrorCase{ "PropertyNameNotAName", "x = a.b.5", "Expected property name, got: 5", 1, 5 },
		ErrorCase{ "DeclarationWithoutName", "let", "Expected variable name after let", 1, 1 },
		ErrorCase{ "DeclarationOfNumber", "let 5 = 1", "Expected variable name, got: 5", 1, 1 },
		ErrorCase{ "DeclarationWithoutAssignment", "let x", "Expected = after variable name", 1, 5 },
		ErrorCase{ "DeclarationWithOtherOperator", "const x += 1", "Expected =, got: +=", 1, 7 },
		ErrorCase{ "DeclarationWithoutValue", "let x =", "Expected value after =", 1, 7 },
		ErrorCase{ "DeclarationNotFirst", "y = let x = 1", "Unexpected keyword: let", 1, 5 },
		ErrorCase{ "ArrowWithoutBody", "f = (a) => a", "Expected { after =>", 1, 5 },
		ErrorCase{ "EmptyGroup", "x = ()", "Expected expression, got: )", 1, 6 },
		ErrorCase{ "ParameterNotAName", "f = (1) => {}", "Expected argument, found: 1", 1, 6 },
		ErrorCase{ "ParametersWithoutSeparator", "f = (a b) => {}", "Expected argument separator, found: b", 1, 8 },
		ErrorCase{ "TwoOperands", "a b", "Could not parse expression (forgot ; or operator?)", 1, 1 },
		ErrorCase{ "EmptySubscript", "x = a[]", "Could not parse expression (forgot ; or operator?)", 1, 7 },
		ErrorCase{ "LoneOperator", "++", "Unexpected: ++", 1, 1 },
		ErrorCase{ "LoneOperatorAsOperand", "a = !", "Unexpected: !", 1, 5 },
		ErrorCase{ "LeftMissing", "-x", "Left operand missing for operator: -", 1, 1 },
		ErrorCase{ "RightMissing", "x = a *", "Right operand missing for operator: *", 1, 7 },
		ErrorCase{ "RightUnexpected", "a :~ b", "Right operand unexpected for operator: :~", 1, 3 },
		ErrorCase{ "LeftUnexpected", "a ! b", "Left operand unexpected for operator: !", 1, 3 },
		ErrorCase{ "BothFound", "a ++ b", "Either left or right operand is expected, both found, for operator: ++", 1, 3 },
		ErrorCase{ "LeftMissingForRangeElse", "x = a[:3]", "Left operand missing for operator: :", 1, 7 },
		ErrorCase{ "RightSideErrorFirst", "a * = b +", "Right operand missing for operator: +", 1, 9 },
		ErrorCase{ "UnclosedGroup", "x = (a", "Unclosed block: ) not found", 1, 5 },
		ErrorCase{ "UnclosedArray", "x = [1, 2", "Unclosed block: ] not found", 1, 5 },
		ErrorCase{ "MisfitInsideGroup", "x = (a]", "Unexpected block close: ]", 1, 7 },
		ErrorCase{ "SemicolonInArray", "x = [1;2]", "Expected: , got: ;", 1, 7 },
		ErrorCase{ "ArrayHole", "x = [1,,2]", "Expected array element, got: ,", 1, 8 },
		ErrorCase{ "ArrayStartsWithComma", "x = [,]", "Expected array element, got: ,", 1, 6 },
		ErrorCase{ "QuotedKey", "x = { 'a': 1 }", "Expected property key, got: a", 1, 7 },
		ErrorCase{ "KeyWithoutColon", "x = { a: 1, b }", "Expected : after property key", 1, 13 },
		ErrorCase{ "KeyWithOtherOperator", "x = { a: 1, b = 2 }", "Expected :, got: =", 1, 13 },
		ErrorCase{ "KeyWithoutValue", "x = { a: }", "Expected property value after :", 1, 8 },
		ErrorCase{ "SemicolonInObject", "x = { a: 1; b: 2 }", "Expected: , got: ;", 1, 11 },
		ErrorCase{ "DuplicateKey", "x = { a: 1, a: 2 }", "Duplicate property key: a", 1, 18 },
		ErrorCase{ "DuplicateKeyBeforeComma", "x = { a: 1, a: 2, b: 3 }", "Duplicate property key: a", 1, 17 },
		ErrorCase{ "BlockWithoutKeyIsAScope", "x = { : f }", "Left operand missing for operator: :", 1, 7 },
		ErrorCase{ "CommaOpensArgument", "f(,a)", "Unexpected: ,", 1, 3 },
		ErrorCase{ "DoubleCommaInArguments", "f(a,,b)", "Unexpected: ,", 1, 5 },
		// Runs of operator characters that name no operator.
		ErrorCase{ "UnknownOperator", "a=-1", "Unknown operator: =-", 1, 2 },
		ErrorCase{ "ArrowOutsideFunction", "a => b", "Unexpected =>: a function is written as (arguments) => { body }", 1, 3 },
		ErrorCase{ "ArrowAfterCall", "f (x) => y", "Unexpected =>: a function is written as (arguments) => { body }", 1, 7 },
		ErrorCase{ "CommentCloserOutsideComment", "a */ b", "Unknown operator: */", 1, 3 },
		// Literals the numbers cannot hold are script errors.
		ErrorCase{ "IntegerTooLarge", "x = 3000000000", "value is not a number: 3000000000", 1, 5 },
		ErrorCase{ "IntegerTooSmall", "x = -2147483649", "value is not a number: -2147483649", 1, 5 },
		ErrorCase{ "IntegerBeyond64Bits", "x = 99999999999999999999999", "value is not a number: 99999999999999999999999", 1, 5 },
		ErrorCase{ "FloatTooLarge", "x = " + std::string(60, '9') + ".0", "value is not a number: " + std::string(60, '9') + ".0", 1, 5 },
		ErrorCase{ "FloatTooSmall", "x = 0." + std::string(60, '0') + "1", "value is not a number: 0." + std::string(60, '0') + "1", 1, 5 },
		// Return, break and continue only start statements.
		ErrorCase{ "ReturnAfterAssignment", "x = return 1", "Keyword 'return' must begin a statement", 1, 5 },
		ErrorCase{ "ReturnInGroup", "(return 1)", "Keyword 'return' must begin a statement", 1, 2 },
		ErrorCase{ "ReturnAsArgument", "f(return 1)", "Keyword 'return' must begin a statement", 1, 3 },
		ErrorCase{ "BreakInArray", "x = [break]", "Keyword 'break' must begin a statement", 1, 6 },
		ErrorCase{ "ContinueInTernary", "c ? continue : 1", "Keyword 'continue' must begin a statement", 1, 5 },
		ErrorCase{ "ReturnInObject", "o = { a: return }", "Keyword 'return' must begin a statement", 1, 10 },
		ErrorCase{ "ReturnInSubscript", "a[return 1]", "Keyword 'return' must begin a statement", 1, 3 },
		ErrorCase{ "ReturnTwice", "return return", "Keyword 'return' must begin a statement", 1, 8 },
		ErrorCase{ "BreakInCondition", "while (break) {}", "Keyword 'break' must begin a statement", 1, 8 }),
	[](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// Large literals find repeated keys as small ones do.
TEST(ExpressionParserTest, DuplicateKeyInLargeObject) {
	// The brace stays open, so the same beginning can be closed once as a valid object and once
	// with a repeated key.
	std::string source = "x = {";
	for (int i = 0; i < 40; i++) {
		// Gives " k0: 0, k1: 1," and so on up to k39, with a comma after the last pair too.
		source += " k" + std::to_string(i) + ": " + std::to_string(i) + ",";
	}
	// First proves that the forty keys parse by themselves, so the error below can come only from
	// the added pair. The compared start is exactly 21 characters long, and a parse error would
	// begin with "error: " instead.
	EXPECT_EQ(RenderSource(source + " }").substr(0, 21), "(x = obj{k0: 0, k1: 1");
	// Key k25 is already there with the value 25, so it is the key that counts as repeated,
	// whatever value follows.
	const Parsed parsed(source + " k25: 1 }");
	ASSERT_TRUE(parsed.error().has_value());
	EXPECT_EQ(parsed.error()->reason, "Duplicate property key: k25");
	// The repeat is noticed when its pair ends, here at the closing brace. The added text " k25: 1
	// }" has nine characters and the brace is the last of them, which makes its column the length
	// of the source plus 9.
	EXPECT_EQ(parsed.error()->si.from.col, source.size() + 9);
}

// Literal values are made once per parser and shared by all their nodes.
TEST(ExpressionParserTest, EqualLiteralsShareOneValue) {
	// The pairs differ in spelling where they can: 007 and 7 are the same integer, 1.50 and 1.5
	// the same float. Sharing therefore goes by the parsed value, not by the text.
	const Parsed parsed("a = [7, 007, 'x', 'x', true, true, 1.5, 1.50]");
	ASSERT_FALSE(parsed.error().has_value()) << parsed.error()->reason;
	// Follows program, scope, first statement. The statement's expression is the assignment, with
	// the variable in its left operand and the array in its right one.
	const auto* statement = static_cast<const osk::program::Statement*>(parsed.program()->body->body.at(0));
	const auto* array = static_cast<const osk::program::Array*>(statement->body->b);
	// Guards the lookups below, which index the elements up to 7 without a bounds check.
	ASSERT_EQ(array->elements.size(), 8u);
	// Each element is an expression wrapping one operand, so the literal's node is its left
	// operand. The cast to a value node holds only because this array contains nothing but
	// literals.
	const auto value = [&](size_t i) { return static_cast<const osk::program::Value*>(array->elements[i]->a)->value; };
	// These compare addresses, not contents: two separate integers of 7 would fail here.
	EXPECT_EQ(value(0), value(1));
	EXPECT_EQ(value(2), value(3));
	EXPECT_EQ(value(4), value(5));
	EXPECT_EQ(value(6), value(7));
	// The control for the pairs above: an integer and a string must not end up as one value.
	EXPECT_NE(value(0), value(2));
}

// Positions of the nodes: expressions span their operands, calls and
// literals their brackets, subscripts their brackets.
TEST(ExpressionParserTest, NodePositions) {
	const Parsed parsed("x = f(a)[1] + { k: [2] }");
	ASSERT_FALSE(parsed.error().has_value()) << parsed.error()->reason;
	// The dump shows where each node starts but not where it ends, so the ends are checked
	// separately afterwards. The call starts at its callable in column 5, whereas the subscript's
	// operator starts at its bracket in column 9. The callable and argument headings are only
	// labels and carry no position.
	EXPECT_EQ(parsed.program()->Dump(),
		"Program(\n"
		"    Scope[t.js:1:1](\n"
		"        Statement[t.js:1:1](\n"
		"            Expression[t.js:1:1](\n"
		"                Variable[t.js:1:1]( x )\n"
		"                Operator[t.js:1:3]( = )\n"
		"                Expression[t.js:1:5](\n"
		"                    Expression[t.js:1:5](\n"
		"                        Call[t.js:1:5](\n"
		"                            Callable(\n"
		"                                Expression[t.js:1:5](\n"
		"                                    Variable[t.js:1:5]( f )\n"
		"                                )\n"
		"                            )\n"
		"                            Arguments(\n"
		"                                Expression[t.js:1:7](\n"
		"                                    Variable[t.js:1:7]( a )\n"
		"                                )\n"
		"                            )\n"
		"                        )\n"
		"                        Operator[t.js:1:9]( [ )\n"
		"                        Value[t.js:1:10]( 1 )\n"
		"                    )\n"
		"                    Operator[t.js:1:13]( + )\n"
		"                    Object[t.js:1:15]( \n"
		"                        k:\n"
		"                            Expression[t.js:1:20](\n"
		"                                Array[t.js:1:20]( \n"
		"                                    Expression[t.js:1:21](\n"
		"                                        Value[t.js:1:21]( 2 )\n"
		"                                    )\n"
		"                                )\n"
		"                            )\n"
		"                    )\n"
		"                )\n"
		"            )\n"
		"        )\n"
		"    )\n"
		")\n");
	const auto* statement = static_cast<const osk::program::Statement*>(parsed.program()->body->body.at(0));
	// The right operand of the assignment, which is the whole sum from f to the closing brace.
	const osk::si_t& sum = statement->body->b->si;
	EXPECT_EQ(sum.to.line, 1u);
	// Ends are exclusive: the script has 24 characters and its last brace is in column 24, so the
	// sum ends at 25.
	EXPECT_EQ(sum.to.col, 25u);
	// The sum's left operand is the expression f(a)[1], whose own left operand is the call and
	// whose operator is the subscript.
	const auto* subscript = static_cast<const osk::program::Expression*>(
		static_cast<const osk::program::Expression*>(statement->body->b)->a);
	// The subscript operator spans "[1]", the call "f(a)".
	EXPECT_EQ(subscript->op->si.to.col, 12u);
	// The call's closing bracket is in column 8, so its exclusive end is 9, the very column where
	// the subscript's operator starts.
	EXPECT_EQ(subscript->a->si.to.col, 9u);
}

}  // namespace
