/*
 * Builds syntax tree nodes by hand, without a parser, and checks three things: the short text from
 * ToString, the indented tree from Dump, and that deleting a root frees what hangs below it. The
 * small helpers at the top give nodes their positions and wrap operands into expressions. A parent
 * takes over the nodes passed to its constructor, so a test deletes a root, or keeps it on the
 * stack, and leaves the children alone. Literal values are the exception: a value node points at
 * them without owning them. The last test counts live nodes through two subclasses whose
 * constructors and destructors keep a shared counter.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "osk/program/Array.h"
#include "osk/program/Call.h"
#include "osk/program/Case.h"
#include "osk/program/Catch.h"
#include "osk/program/Else.h"
#include "osk/program/Expression.h"
#include "osk/program/For.h"
#include "osk/program/ForConditionExpressions.h"
#include "osk/program/ForConditionInOf.h"
#include "osk/program/Function.h"
#include "osk/program/If.h"
#include "osk/program/LoopControl.h"
#include "osk/program/Nothing.h"
#include "osk/program/Object.h"
#include "osk/program/Operator.h"
#include "osk/program/Program.h"
#include "osk/program/Scope.h"
#include "osk/program/SimpleCondition.h"
#include "osk/program/Statement.h"
#include "osk/program/Switch.h"
#include "osk/program/Try.h"
#include "osk/program/Value.h"
#include "osk/program/Variable.h"
#include "osk/program/While.h"
#include "osk/value/Bool.h"
#include "osk/value/Int.h"
#include "osk/value/String.h"

namespace {

// Case and Value are qualified: other files of the program mean other types by them.
using osk::program::Array;
using osk::program::Call;
using osk::program::Catch;
using osk::program::Else;
using osk::program::Expression;
using osk::program::For;
using osk::program::ForConditionExpressions;
using osk::program::ForConditionInOf;
using osk::program::Function;
using osk::program::If;
using osk::program::LoopControl;
using osk::program::Nothing;
using osk::program::Object;
using osk::program::Operand;
using osk::program::Operator;
using osk::program::Program;
using osk::program::Scope;
using osk::program::SimpleCondition;
using osk::program::Statement;
using osk::program::Switch;
using osk::program::Try;
using osk::program::Variable;
using osk::program::While;

// The span is one column wide on one line. Dumps print just the file and the start of it, so At(3,
// 4) shows as t.js:3:4.
osk::si_t At(uint64_t line, uint64_t col) {
	osk::si_t si;
	si.file = "t.js";
	si.from.line = line;
	si.from.col = col;
	si.to.line = line;
	si.to.col = col + 1;
	return si;
}

const Variable* Var(const std::string& name, uint64_t col = 1) {
	return new Variable(At(1, col), name);
}

// The expression copies its operand's position, so wrapping a function made with At(2, 2) gives an
// expression at 2:2 as well. The operand must not be null, since its position is read here.
const Expression* Wrap(const Operand* operand) {
	return new Expression(operand->si, operand);
}

// The whole expression sits at the left operand's position and the operator at 1:2, whatever the
// columns of the operands. The left operand is read for this, so prefix operators, which have
// none, are built directly with Expression instead.
const Expression* Binary(const Operand* a, Operator::operator_type_t op, const Operand* b) {
	return new Expression(a->si, a, new Operator(At(1, 2), op), b);
}

// Builds, checks the text of, and frees one operand.
void ExpectText(const Operand* operand, const std::string& text) {
	// An EXPECT goes on after a mismatch, so the operand is still deleted; an ASSERT would return
	// first and leave the tree behind.
	EXPECT_EQ(operand->ToString(), text);
	delete operand;
}

// Checks the one-line form of single operands. Empty lists keep both the space after the opening
// bracket and the one before the closing bracket, which is why "[  ]" and "f(  )" hold two.
TEST(ProgramTreeTest, OperandTexts) {
	ExpectText(Var("x"), "x");
	// How the variable is declared does not show in its text: a const one prints as its bare name.
	ExpectText(new Variable(At(1, 1), "y", Variable::VH_CREATE_CONST), "y");
	ExpectText(new LoopControl(At(1, 1), LoopControl::LCT_BREAK), "break");
	ExpectText(new LoopControl(At(1, 1), LoopControl::LCT_CONTINUE), "continue");
	ExpectText(new Array(At(1, 1), {}), "[  ]");
	ExpectText(new Array(At(1, 1), { Wrap(Var("a")), Wrap(Var("b")) }), "[ a, b ]");
	ExpectText(new Object(At(1, 1), {}), "{  }");
	// The second property has an empty key, which leaves nothing in front of its colon. It is
	// expected after "a", so the keys do not come out sorted.
	ExpectText(new Object(At(1, 1), { { "a", Wrap(Var("x")) }, { "", Wrap(Var("y")) } }), "{ a: x, : y }");
	// A scope stands for its content with dots, whether it is empty or not. It could not print its
	// statements this way, as a Statement throws when asked for its text.
	ExpectText(new Scope(At(1, 1), { new Statement(At(1, 2), Wrap(Var("x"))) }), "{ ... }");
	ExpectText(new Function(At(1, 1), {}, new Scope(At(1, 5), {})), "(  ) => { ... }");
	ExpectText(new Function(At(1, 1), { Var("a"), Var("b") }, new Scope(At(1, 5), {})), "( a, b ) => { ... }");
	ExpectText(new Call(At(1, 1), Wrap(Var("f")), {}), "f(  )");
	ExpectText(new Call(At(1, 1), Wrap(Var("f")), { Wrap(Var("x")) }), "f( x )");
	// The callable is an expression of its own, so its text has the spaces around the operator,
	// while the argument list follows without a space in front.
	ExpectText(new Call(At(1, 1), Binary(Var("a"), Operator::OT_CHILD, Var("b")), { Wrap(Var("x")), Wrap(Var("y")) }),
		"a . b( x, y )");
}

// An expression joins left operand, operator and right operand, each of which may be missing or
// print as nothing. The cases cover both operands, prefix, postfix, a lone operand and one with an
// empty name.
TEST(ProgramTreeTest, ExpressionTextsPutSpacesOnlyBetweenPresentParts) {
	ExpectText(Binary(Var("a"), Operator::OT_ADD, Var("b")), "a + b");
	// A prefix operator has a null left operand, and the text starts with the operator, without a
	// leading space.
	ExpectText(new Expression(At(1, 1), nullptr, new Operator(At(1, 1), Operator::OT_NOT), Var("x")), "! x");
	// A postfix operator has a null right operand, and no space trails after it.
	ExpectText(new Expression(At(1, 1), Var("i"), new Operator(At(1, 2), Operator::OT_INC), nullptr), "i ++");
	ExpectText(Wrap(Var("x")), "x");
	// An operand with an empty text adds no space before the operator.
	ExpectText(new Expression(At(1, 1), Var(""), new Operator(At(1, 1), Operator::OT_POP), nullptr), ":~");
	// Index and range operators share the text "[" and follow the same joining rule as a sum, so
	// the two print alike and no closing bracket is added.
	ExpectText(new Expression(At(1, 1), Var("a"), new Operator(At(1, 2), Operator::OT_AT), Var("i")), "a [ i");
	ExpectText(new Expression(At(1, 1), Var("a"), new Operator(At(1, 2), Operator::OT_RANGE), Var("i")), "a [ i");
	// A ternary is two nested binary expressions: the ":" pair of x and y is the right operand of
	// "?". The plain joining rule then yields the familiar form by itself.
	ExpectText(new Expression(At(1, 1), Var("c"), new Operator(At(1, 2), Operator::OT_TERNARY),
				   Binary(Var("x"), Operator::OT_TERNARY_ELSE, Var("y"))),
		"c ? x : y");
}

// Walks the operator types by number and compares each with a table, then tries the first number
// past the end.
TEST(ProgramTreeTest, EveryOperatorTypeHasItsText) {
	// The index in this table is the numeric value of the operator type: 0 has no text, 15 is "+",
	// 34 is ":". A new type needs its text at the matching place, or the later entries shift and
	// the loop reads past the end of the array.
	const char* texts[] = { "", "return", "break", "continue", "throw", "=", "!", "==", "!=", "<", "<=", ">", ">=",
		"&&", "||", "+", "-", "*", "/", "%", "++", "--", "+=", "-=", "*=", "/=", "%=", ".", "[", ":+", ":~", ":-",
		"[", "?", ":" };
	for (int op = 0; op < static_cast<int>(Operator::OPERATOR_TYPE_COUNT); op++) {
		const Operator node(At(1, 1), static_cast<Operator::operator_type_t>(op));
		// The number is added to a failure message, because a wrong text alone would not tell
		// which type it was; "[" for example stands at both 28 and 32.
		EXPECT_EQ(node.ToString(), texts[op]) << op;
	}
	// The table has entries 0 to 34, so 35 is the first value without one and must move up when a
	// type is added. Building the node accepts it; the throw comes from asking for the text.
	const Operator bad(At(1, 1), static_cast<Operator::operator_type_t>(35));
	EXPECT_THROW(bad.ToString(), std::runtime_error);
}

// Dump writes a node's kind, position and content, with four more spaces for each level down and a
// line break at the end.
TEST(ProgramTreeTest, OperandDumps) {
	// The operands get different columns, so the dump shows that each node prints its own
	// position: the sum takes 1:1 from a, while b stays at 1:5.
	const Expression* sum = Binary(Var("a", 1), Operator::OT_ADD, Var("b", 5));
	EXPECT_EQ(sum->Dump(),
		"Expression[t.js:1:1](\n"
		"    Variable[t.js:1:1]( a )\n"
		"    Operator[t.js:1:2]( + )\n"
		"    Variable[t.js:1:5]( b )\n"
		")\n");
	delete sum;

	// One call holds a function, an array and an object, so a single dump covers the nested
	// layouts of callable, parameters, body, arguments and properties.
	const Call* call = new Call(At(2, 1),
		Wrap(new Function(At(2, 2), { Var("p") }, new Scope(At(2, 9), { new Statement(At(2, 10), Wrap(Var("q"))) }))),
		{ Wrap(new Array(At(2, 20), { Wrap(Var("e")) })),
			Wrap(new Object(At(2, 30), { { "k", Wrap(new LoopControl(At(2, 33), LoopControl::LCT_BREAK)) } })) });
	// The argument is the starting depth, so even the first line is indented by four spaces. The
	// space after the opening bracket of Array and Object belongs to the expected text; the other
	// nodes that open a block here have none.
	EXPECT_EQ(call->Dump(1),
		"    Call[t.js:2:1](\n"
		"        Callable(\n"
		"            Expression[t.js:2:2](\n"
		"                Function[t.js:2:2](\n"
		"                    Parameters(\n"
		"                        Variable[t.js:1:1]( p )\n"
		"                    )\n"
		"                    Body(\n"
		"                        Scope[t.js:2:9](\n"
		"                            Statement[t.js:2:10](\n"
		"                                Expression[t.js:1:1](\n"
		"                                    Variable[t.js:1:1]( q )\n"
		"                                )\n"
		"                            )\n"
		"                        )\n"
		"                    )\n"
		"                )\n"
		"            )\n"
		"        )\n"
		"        Arguments(\n"
		"            Expression[t.js:2:20](\n"
		"                Array[t.js:2:20]( \n"
		"                    Expression[t.js:1:1](\n"
		"                        Variable[t.js:1:1]( e )\n"
		"                    )\n"
		"                )\n"
		"            )\n"
		"            Expression[t.js:2:30](\n"
		"                Object[t.js:2:30]( \n"
		"                    k:\n"
		"                        Expression[t.js:2:33](\n"
		"                            LoopControl[t.js:2:33]( break )\n"
		"                        )\n"
		"                )\n"
		"            )\n"
		"        )\n"
		"    )\n");
	delete call;

	// A node without children closes its brackets on the same line, with no inner spaces.
	const Nothing nothing(At(3, 4));
	EXPECT_EQ(nothing.Dump(), "Nothing[t.js:3:4]()\n");
}

// Some nodes have no short text. Asking for it throws an error that carries the node's dump, so
// the message tells which node it was and where it stands.
TEST(ProgramTreeTest, NodesWithoutTextThrowWithTheirDump) {
	const Nothing nothing(At(1, 2));
	try {
		nothing.ToString();
		// Reached if no exception came. FAIL records the failure and leaves the test function.
		FAIL() << "no exception";
	} catch (const std::runtime_error& e) {
		EXPECT_STREQ(e.what(), "ToString() not implemented for element: Nothing[t.js:1:2]()\n");
	}
	// With children below it, the message holds the whole subtree over several lines, starting at
	// depth 0 right after the colon.
	const Statement statement(At(1, 1), Wrap(Var("x")));
	try {
		statement.ToString();
		FAIL() << "no exception";
	} catch (const std::runtime_error& e) {
		EXPECT_EQ(std::string(e.what()),
			"ToString() not implemented for element: Statement[t.js:1:1](\n"
			"    Expression[t.js:1:1](\n"
			"        Variable[t.js:1:1]( x )\n"
			"    )\n"
			")\n");
	}
	// Here it is Dump that throws, because it prints the word for the control and the number 7 has
	// none. The message gives the number.
	const LoopControl bad(At(1, 1), static_cast<LoopControl::loop_control_type_t>(7));
	try {
		bad.Dump();
		FAIL() << "no exception";
	} catch (const std::runtime_error& e) {
		EXPECT_STREQ(e.what(), "unexpected control type: 7");
	}
}

// A condition prints just its expressions, without brackets around them. The loops that use
// conditions have no short text themselves, as the While at the end shows.
TEST(ProgramTreeTest, ConditionTexts) {
	const SimpleCondition simple(At(1, 1), Binary(Var("a"), Operator::OT_LT, Var("b")));
	EXPECT_EQ(simple.ToString(), "a < b");
	// The loop variable is passed as a bare Variable, the thing looped over as an expression; the
	// kind supplies the word between them.
	const ForConditionInOf in(At(1, 1), Var("k"), ForConditionInOf::FIC_IN, Wrap(Var("obj")));
	EXPECT_EQ(in.ToString(), "k in obj");
	const ForConditionInOf of(At(1, 1), Var("x"), ForConditionInOf::FIC_OF, Wrap(Var("list")));
	EXPECT_EQ(of.ToString(), "x of list");
	// The step comes before the check.
	const ForConditionExpressions three(At(1, 1), Binary(Var("i"), Operator::OT_ASSIGN, Var("z")),
		Binary(Var("i"), Operator::OT_LT, Var("n")),
		new Expression(At(1, 1), Var("i"), new Operator(At(1, 1), Operator::OT_INC), nullptr));
	// The constructor takes start, check and step, here i = z, then i < n, then i ++. The text
	// swaps the last two.
	EXPECT_EQ(three.ToString(), "i = z ; i ++ ; i < n");
	const While loop(At(1, 1), new SimpleCondition(At(1, 1), Wrap(Var("x"))), new Scope(At(1, 1), {}));
	EXPECT_THROW(loop.ToString(), std::runtime_error);
}

TEST(ProgramTreeTest, ValueNodesPrintTheirValueAndNeverFreeIt) {
	// Values made without a space belong to the test.
	osk::value::Int one(nullptr, 1);
	// The values live on the stack and are declared before the trees that point to them. A node
	// that freed its value would call delete on a stack object.
	osk::value::String text(nullptr, "hi there");
	osk::value::String empty(nullptr, "");
	osk::value::Bool yes(nullptr, true);

	const Expression* sum = new Expression(At(1, 1), Var("a"), new Operator(At(1, 3), Operator::OT_ADD),
		new osk::program::Value(At(1, 5), &one));
	EXPECT_EQ(sum->ToString(), "a + 1");
	EXPECT_EQ(sum->Dump(),
		"Expression[t.js:1:1](\n"
		"    Variable[t.js:1:1]( a )\n"
		"    Operator[t.js:1:3]( + )\n"
		"    Value[t.js:1:5]( 1 )\n"
		")\n");
	// This frees the value node but must leave the Int it points to, which is read again at the
	// end of the test.
	delete sum;

	// Several nodes share one value, as the parser's cache makes them.
	ExpectText(new Array(At(1, 1),
				   { Wrap(new osk::program::Value(At(1, 2), &text)), Wrap(new osk::program::Value(At(1, 9), &text)),
					   Wrap(new osk::program::Value(At(1, 16), &yes)) }),
		"[ hi there, hi there, true ]");
	ExpectText(new Expression(At(1, 1), new osk::program::Value(At(1, 1), &empty),
				   new Operator(At(1, 3), Operator::OT_APPEND), Var("x")),
		":+ x");

	// A bare return has a value node without value.
	const Expression* bare_return = new Expression(At(2, 1), nullptr, new Operator(At(2, 1), Operator::OT_RETURN),
		new osk::program::Value(At(2, 1), nullptr));
	// A null value pointer is allowed and prints as "nothing", in the text as well as in the dump.
	EXPECT_EQ(bare_return->ToString(), "return nothing");
	EXPECT_EQ(bare_return->Dump(),
		"Expression[t.js:2:1](\n"
		"    Operator[t.js:2:1]( return )\n"
		"    Value[t.js:2:1]( nothing )\n"
		")\n");
	delete bare_return;

	// The trees that used these two values are deleted by now, so reading them again shows that
	// they were left alone.
	EXPECT_EQ(text.ToString(), "hi there");
	EXPECT_EQ(one.ToString(), "1");
}

// if (a) { x } else if (b) {} else { y }, a while, a for of each kind, a try
// and a switch with a default case, in one program.
TEST(ProgramTreeTest, ProgramDumpOfEveryControl) {
	// The chain is built from the inside out, because each node takes its children in the
	// constructor: the else goes into the second if, and that one into the first.
	const auto* else_branch = new Else(At(3, 20), new Scope(At(3, 25), { new Statement(At(3, 26), Wrap(Var("y"))) }));
	const auto* else_if = new If(At(3, 9), new SimpleCondition(At(3, 12), Wrap(Var("b"))), new Scope(At(3, 15), {}),
		else_branch);
	const auto* if_node = new If(At(3, 1), new SimpleCondition(At(3, 4), Wrap(Var("a"))),
		new Scope(At(3, 7), { new Statement(At(3, 8), Wrap(Var("x"))) }), else_if);
	// From here on each control gets a source line of its own, 4 to 8, so the expected dump can be
	// matched to the node it comes from.
	const auto* while_node =
		new While(At(4, 1), new SimpleCondition(At(4, 7), Wrap(Var("w"))), new Scope(At(4, 10), {}));
	const auto* for_of = new For(At(5, 1),
		new ForConditionInOf(At(5, 5), Var("e"), ForConditionInOf::FIC_OF, Wrap(Var("l"))), new Scope(At(5, 14), {}));
	// The names follow the constructor's order: i for the start, c for the check, s for the step.
	// The dump is expected as i, s, c, the same order as in the condition's short text.
	const auto* for_three = new For(At(6, 1),
		new ForConditionExpressions(At(6, 5), Wrap(Var("i")), Wrap(Var("c")), Wrap(Var("s"))),
		new Scope(At(6, 20), {}));
	// The catch holds an object that maps keys to handlers; this one has a single handler under
	// the empty key.
	const auto* try_node = new Try(At(7, 1), new Scope(At(7, 5), {}),
		new Catch(At(7, 8), new Object(At(7, 14), { { "", Wrap(Var("h")) } })));
	// A case with a null condition is the default case. It still dumps a Condition block, just an
	// empty one.
	const auto* switch_node = new Switch(At(8, 1), new SimpleCondition(At(8, 8), Wrap(Var("v"))),
		{ new osk::program::Case(At(8, 12), new SimpleCondition(At(8, 17), Wrap(Var("one"))), new Scope(At(8, 22), {})),
			new osk::program::Case(At(8, 25), nullptr, new Scope(At(8, 34), {})) });
	// True hands the body to the program, which frees the whole tree when the test ends. Pointers
	// into the tree, such as try_node, can be used until then.
	const Program program(
		new Scope(At(1, 1), { if_node, while_node, for_of, for_three, try_node, switch_node }), true);

	// Some layouts differ from the rest: the else part follows Body directly inside its If, the
	// word "of" has a space on each side on its own line, and the cases of a Switch stand two
	// levels below Body instead of one. The Try shows its body but not its catch.
	EXPECT_EQ(program.Dump(),
		"Program(\n"
		"    Scope[t.js:1:1](\n"
		"        If[t.js:3:1](\n"
		"            Condition(\n"
		"                SimpleCondition[t.js:3:4](\n"
		"                    Expression[t.js:1:1](\n"
		"                        Variable[t.js:1:1]( a )\n"
		"                    )\n"
		"                )\n"
		"            )\n"
		"            Body(\n"
		"                Scope[t.js:3:7](\n"
		"                    Statement[t.js:3:8](\n"
		"                        Expression[t.js:1:1](\n"
		"                            Variable[t.js:1:1]( x )\n"
		"                        )\n"
		"                    )\n"
		"                )\n"
		"            )\n"
		"            If[t.js:3:9](\n"
		"                Condition(\n"
		"                    SimpleCondition[t.js:3:12](\n"
		"                        Expression[t.js:1:1](\n"
		"                            Variable[t.js:1:1]( b )\n"
		"                        )\n"
		"                    )\n"
		"                )\n"
		"                Body(\n"
		"                    Scope[t.js:3:15](\n"
		"                    )\n"
		"                )\n"
		"                Else[t.js:3:20](\n"
		"                    Body(\n"
		"                        Scope[t.js:3:25](\n"
		"                            Statement[t.js:3:26](\n"
		"                                Expression[t.js:1:1](\n"
		"                                    Variable[t.js:1:1]( y )\n"
		"                                )\n"
		"                            )\n"
		"                        )\n"
		"                    )\n"
		"                )\n"
		"            )\n"
		"        )\n"
		"        While[t.js:4:1](\n"
		"            Condition(\n"
		"                SimpleCondition[t.js:4:7](\n"
		"                    Expression[t.js:1:1](\n"
		"                        Variable[t.js:1:1]( w )\n"
		"                    )\n"
		"                )\n"
		"            )\n"
		"            Body(\n"
		"                Scope[t.js:4:10](\n"
		"                )\n"
		"            )\n"
		"        )\n"
		"        For[t.js:5:1](\n"
		"            Condition(\n"
		"                ForCondition[t.js:5:5](\n"
		"                    Variable[t.js:1:1]( e )\n"
		"                     of \n"
		"                    Expression[t.js:1:1](\n"
		"                        Variable[t.js:1:1]( l )\n"
		"                    )\n"
		"                )\n"
		"            )\n"
		"            Body(\n"
		"                Scope[t.js:5:14](\n"
		"                )\n"
		"            )\n"
		"        )\n"
		"        For[t.js:6:1](\n"
		"            Condition(\n"
		"                ForCondition[t.js:6:5](\n"
		"                    Expression[t.js:1:1](\n"
		"                        Variable[t.js:1:1]( i )\n"
		"                    )\n"
		"                    ;\n"
		"                    Expression[t.js:1:1](\n"
		"                        Variable[t.js:1:1]( s )\n"
		"                    )\n"
		"                    ;\n"
		"                    Expression[t.js:1:1](\n"
		"                        Variable[t.js:1:1]( c )\n"
		"                    )\n"
		"                )\n"
		"            )\n"
		"            Body(\n"
		"                Scope[t.js:6:20](\n"
		"                )\n"
		"            )\n"
		"        )\n"
		"        Try[t.js:7:1](\n"
		"            Body(\n"
		"                Scope[t.js:7:5](\n"
		"                )\n"
		"            )\n"
		"        )\n"
		"        Switch[t.js:8:1](\n"
		"            Condition(\n"
		"                SimpleCondition[t.js:8:8](\n"
		"                    Expression[t.js:1:1](\n"
		"                        Variable[t.js:1:1]( v )\n"
		"                    )\n"
		"                )\n"
		"            )\n"
		"            Body(\n"
		"                    Case[t.js:8:12](\n"
		"                        Condition(\n"
		"                            SimpleCondition[t.js:8:17](\n"
		"                                Expression[t.js:1:1](\n"
		"                                    Variable[t.js:1:1]( one )\n"
		"                                )\n"
		"                            )\n"
		"                        )\n"
		"                        Body(\n"
		"                            Scope[t.js:8:22](\n"
		"                            )\n"
		"                        )\n"
		"                    )\n"
		"                    Case[t.js:8:25](\n"
		"                        Condition(\n"
		"                        )\n"
		"                        Body(\n"
		"                            Scope[t.js:8:34](\n"
		"                            )\n"
		"                        )\n"
		"                    )\n"
		"            )\n"
		"        )\n"
		"    )\n"
		")\n");

	// The catch does not appear in the dump of its Try, so it is dumped by itself. A property's
	// key takes one line, and its value follows one level deeper.
	EXPECT_EQ(try_node->catch_clause->Dump(),
		"Catch[t.js:7:8](\n"
		"    Handlers(\n"
		"        Object[t.js:7:14]( \n"
		"            :\n"
		"                Expression[t.js:1:1](\n"
		"                    Variable[t.js:1:1]( h )\n"
		"                )\n"
		"        )\n"
		"    )\n"
		")\n");
}

// A start depth of 2 puts eight spaces before the first line and shifts the nested lines along
// with it. Without cases the Body block is still printed, with nothing inside.
TEST(ProgramTreeTest, SwitchWithoutCasesAndDumpDepth) {
	const Switch empty(At(1, 1), new SimpleCondition(At(1, 8), Wrap(Var("v"))), {});
	EXPECT_EQ(empty.Dump(2),
		"        Switch[t.js:1:1](\n"
		"            Condition(\n"
		"                SimpleCondition[t.js:1:8](\n"
		"                    Expression[t.js:1:1](\n"
		"                        Variable[t.js:1:1]( v )\n"
		"                    )\n"
		"                )\n"
		"            )\n"
		"            Body(\n"
		"            )\n"
		"        )\n");
}

// Counts the nodes freed, to show that deleting a tree frees each node once.
int g_alive = 0;

// Parents delete their children through base pointers, so the count goes down only because the
// base destructor is virtual; override makes the compiler insist on that.
class CountedVariable : public Variable {
public:
	explicit CountedVariable(const std::string& name)
		: Variable(At(1, 1), name) {
		g_alive++;
	}
	~CountedVariable() override { g_alive--; }
};

// Counts itself only. Its operands count separately if they are of a counted class, and its
// operator is not counted.
class CountedExpression : public Expression {
public:
	explicit CountedExpression(const Operand* a, const Operator* op = nullptr, const Operand* b = nullptr)
		: Expression(At(1, 1), a, op, b) {
		g_alive++;
	}
	~CountedExpression() override { g_alive--; }
};

// Adds two to the counter, one for the expression and one for the variable in it.
const Expression* Counted(const std::string& name) {
	return new CountedExpression(new CountedVariable(name));
}

// Puts counted nodes below each kind of parent. Scopes, statements and operators are not counted
// themselves, but a parent that failed to free its children would leave the counted nodes below it
// alive.
TEST(ProgramTreeTest, DeletingAProgramFreesEveryNodeOnce) {
	// The counter is global, so it is reset in case the test runs again in the same process.
	g_alive = 0;
	{
		const auto* function = new Function(At(1, 1), { new CountedVariable("p"), new CountedVariable("q") },
			new Scope(At(1, 1), { new Statement(At(1, 1), Counted("r")) }));
		// A key given twice: the map keeps the first, and both values are freed.
		const auto* object = new Object(At(1, 1), { { "k", Counted("v1") }, { "k", Counted("v2") }, { "z", Counted("v3") } });
		// Three pairs are given but "k" comes twice, so two properties remain.
		ASSERT_EQ(object->properties.size(), 2u);
		EXPECT_EQ(object->properties.at("k")->ToString(), "v1");
		const auto* call = new Call(At(1, 1), new CountedExpression(function),
			{ Counted("a"), new CountedExpression(new Array(At(1, 1), { Counted("e1"), Counted("e2") })),
				new CountedExpression(object) });
		const auto* statement = new Statement(At(1, 1),
			new CountedExpression(call, new Operator(At(1, 1), Operator::OT_ADD), new CountedVariable("b")));
		const auto* if_node = new If(At(1, 1), new SimpleCondition(At(1, 1), Counted("c")),
			new Scope(At(1, 1), { statement }),
			new If(At(1, 1), new SimpleCondition(At(1, 1), Counted("d")), new Scope(At(1, 1), {}),
				new Else(At(1, 1), new Scope(At(1, 1), { new Statement(At(1, 1), Counted("f")) }))));
		const auto* loops = new Scope(At(1, 1),
			{ new While(At(1, 1), new SimpleCondition(At(1, 1), Counted("w")), new Scope(At(1, 1), {})),
				new For(At(1, 1),
					new ForConditionInOf(At(1, 1), new CountedVariable("x"), ForConditionInOf::FIC_IN, Counted("o")),
					new Scope(At(1, 1), {})),
				new For(At(1, 1), new ForConditionExpressions(At(1, 1), Counted("i"), Counted("j"), Counted("k")),
					new Scope(At(1, 1), {})) });
		const auto* try_node = new Try(At(1, 1), new Scope(At(1, 1), { new Statement(At(1, 1), Counted("t")) }),
			new Catch(At(1, 1), new Object(At(1, 1), { { "", Counted("h") } })));
		const auto* switch_node = new Switch(At(1, 1), new SimpleCondition(At(1, 1), Counted("s")),
			{ new osk::program::Case(At(1, 1), new SimpleCondition(At(1, 1), Counted("c1")), new Scope(At(1, 1), {})),
				new osk::program::Case(
					At(1, 1), nullptr, new Scope(At(1, 1), { new Statement(At(1, 1), Counted("dflt")) })) });
		// The loops sit in a scope that is itself used as an operand, wrapped in an expression and
		// a statement, so freeing must also pass through that path.
		const auto* body = new Scope(At(1, 1),
			{ if_node, new Statement(At(1, 1), new CountedExpression(loops)), try_node, switch_node });
		// A loose lower bound: the tree is made of 49 counted nodes, or 47 if the second value for
		// "k" is already gone by now.
		EXPECT_GT(g_alive, 40);

		// A handle that does not own the body leaves the tree alone.
		delete new Program(body, false);
		// The non-owning program was deleted just before, and the nodes must still be there. The
		// dump then walks the tree, which needs its nodes alive.
		EXPECT_GT(g_alive, 40);
		EXPECT_FALSE(body->Dump().empty());

		// The owning program has to come last, since it takes the body with it and leaves the
		// pointer dangling.
		delete new Program(body, true);
	}
	// Anything above zero here is a counted node that its parent did not free.
	EXPECT_EQ(g_alive, 0);
}

}  // namespace
