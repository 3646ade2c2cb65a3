// The interpreter's codes: how each kind of operand is run (see Code).
#include <array>
#include <memory>
#include <type_traits>
#include <utility>

#include "osk/ErrorClass.h"
#include "osk/callable/Native.h"
#include "osk/context/Context.h"
#include "osk/Exception.h"
#include "osk/ValueError.h"
#include "osk/program/Expression.h"
#include "osk/program/LoopControl.h"
#include "osk/program/Names.h"
#include "osk/program/Operator.h"
#include "osk/program/Program.h"
#include "osk/program/Scope.h"
#include "osk/program/Statement.h"
#include "osk/program/Value.h"
#include "osk/program/Variable.h"
#include "osk/program/Walk.h"
#include "osk/runner/Code.h"
#include "osk/runner/Interpreter.h"
#include "osk/runner/InterpreterParts.h"
#include "osk/value/Array.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "osk/value/ValueRef.h"
#include "osk/value/Bool.h"
#include "osk/value/Float.h"
#include "osk/value/Int.h"

namespace osk::runner {

using program::Operator;

namespace {

// Gives null both for a null operand and for one of another kind, so callers may pass an absent
// side of an expression and test just the result. The tag is compared before the cast because
// static_cast checks nothing at run time.
const program::Expression* AsExpression(const program::Operand* operand) {
	return operand && operand->operand_type == program::Operand::OPERAND_EXPRESSION
		? static_cast<const program::Expression*>(operand)
		: nullptr;
}

const program::Variable* AsVariable(const program::Operand* operand) {
	return operand && operand->operand_type == program::Operand::OPERAND_VARIABLE
		? static_cast<const program::Variable*>(operand)
		: nullptr;
}

// Make asks ComparisonKind for a table entry once this says true, and PlaceIn gives an operator it
// does not know the last place. An operator added here but not to COMPARISONS would therefore run
// as OT_GTE.
bool IsComparison(int32_t op) {
	switch (op) {
		case Operator::OT_EQ:
		case Operator::OT_NE:
		case Operator::OT_LT:
		case Operator::OT_LTE:
		case Operator::OT_GT:
		case Operator::OT_GTE:
			return true;
		default:
			return false;
	}
}

// The compound forms such as OT_INC_BY are not among these: they go through PlainOperator first.
// As with comparisons, an operator accepted here must also stand in ARITHMETIC, or PlaceIn would
// run it as OT_MOD.
bool IsArithmetic(int32_t op) {
	switch (op) {
		case Operator::OT_ADD:
		case Operator::OT_SUB:
		case Operator::OT_MULT:
		case Operator::OT_DIV:
		case Operator::OT_MOD:
			return true;
		default:
			return false;
	}
}

}  // namespace

// Works on values of equal type, both ints or both floats, and writes result just when it returns
// true. False means "not decided here", not an error: the caller then takes Arithmetic, which
// handles mixed types, texts and failing divisions. Fold relies on this too, so that a division by
// zero stays in the program and fails when it is run.
bool Interpreter::QuickArithmetic(int32_t op, const Val& a, const Val& b, Val& result) {
	const auto type = a.Type();
	if (type != b.Type()) {
		return false;
	}
	if (type == Value::T_INT) {
		// Unsigned copies, because signed overflow is undefined in C++ while unsigned arithmetic
		// wraps modulo 2^64. Division and remainder below go back to the signed values, as their
		// results depend on the sign.
		const auto x = static_cast<uint64_t>(a.AsInt());
		const auto y = static_cast<uint64_t>(b.AsInt());
		switch (op) {
			case Operator::OT_ADD:
				result = Val::Int(Wrap(x + y));
				return true;
			case Operator::OT_SUB:
				result = Val::Int(Wrap(x - y));
				return true;
			case Operator::OT_MULT:
				result = Val::Int(Wrap(x * y));
				return true;
			case Operator::OT_DIV:
				// Besides zero, -1 is turned away because the lowest int64 divided by -1 does not
				// fit in an int64. The test is on the divisor alone, so 7 / -1 takes the slower
				// way as well.
				if (y == 0 || b.AsInt() == -1) {
					return false;
				}
				result = Val::Int(a.AsInt() / b.AsInt());
				return true;
			case Operator::OT_MOD:
				if (y == 0 || b.AsInt() == -1) {
					return false;
				}
				// C++ division truncates toward zero, so the remainder has the sign of the left
				// operand: -7 / 2 gives -3 and -7 % 2 gives -1.
				result = Val::Int(a.AsInt() % b.AsInt());
				return true;
			default:
				return false;
		}
	}
	if (type == Value::T_FLOAT) {
		const float x = a.AsFloat();
		const float y = b.AsFloat();
		switch (op) {
			case Operator::OT_ADD:
				result = Val::Float(x + y);
				return true;
			case Operator::OT_SUB:
				result = Val::Float(x - y);
				return true;
			case Operator::OT_MULT:
				result = Val::Float(x * y);
				return true;
			case Operator::OT_DIV:
				// Negative zero equals 0.0f and is turned away too. OT_MOD on floats has no case
				// here and falls to the default, so the general steps decide it.
				if (y == 0.0f) {
					return false;
				}
				result = Val::Float(x / y);
				return true;
			default:
				return false;
		}
	}
	return false;
}

// Children first, so a code finds its operands' codes.
class Interpreter::Compiler {
public:
	explicit Compiler(Interpreter& interpreter)
		: m_interpreter(interpreter) {}

	// EachChild is handed this compiler and calls back into its public methods for what it finds
	// below the node, which is how the walk goes down through nested controls, blocks and
	// operands.
	void Control(const program::Control* control) {
		if (control) {
			program::EachChild(control, *this);
		}
	}
	// Makes one operand's code after its children's. An operand that has its code is left alone,
	// so a node reached twice is made ready once and the pointers that other codes took to its
	// code stay valid.
	void Operand(const program::Operand* operand) {
		if (!operand || operand->compiled) {
			return;
		}
		if (operand->operand_type == program::Operand::OPERAND_SCOPE) {
			// A block as an operand gives only its value: nothing in it
			// reaches a try around it nor the function's end but by the
			// general steps.
			const int tries = m_tries;
			// Both fields describe the surroundings of the node being visited, so they are saved,
			// replaced for the walk below and put back. With m_open false, Block marks no throw
			// sites inside, and the errors there travel as C++ exceptions.
			const bool open = m_open;
			m_tries = 0;
			m_open = false;
			program::EachChild(operand, *this);
			m_tries = tries;
			m_open = open;
		}
		else {
			program::EachChild(operand, *this);
		}
		// Make reads the children's codes through CodeOf, so it has to come after EachChild; Fold
		// needs the leaf kinds Make found. The code is attached to the node last, when it is
		// complete.
		auto code = std::make_unique<Code>();
		Make(operand, *code);
		Fold(*code);
		operand->compiled = std::move(code);
	}
	// Turns a scope's body into a list of elements, one per control in source order, each with its
	// code (or null), its node and the kind that tells the runner how to treat it. A body already
	// made is kept.
	void Block(const program::Scope* scope) {
		if (scope->compiled_body) {
			return;
		}
		auto block = std::make_unique<Interpreter::Block>();
		for (const auto* control : scope->body) {
			// The control's operands must have their codes before CodeOf is asked for the
			// statement's expression below.
			Control(control);
			const Code* code = nullptr;
			// Anything that is not a statement keeps this kind and a null code, and so makes the
			// block not plain.
			auto kind = Interpreter::Block::K_CONDITIONAL;
			if (control->control_type == program::Control::CT_STATEMENT) {
				const auto* expression = static_cast<const program::Statement*>(control)->body;
				code = CodeOf(expression);
				// Only these end a block (see Interpreter::EvaluateOperator).
				const bool ends = expression && expression->op &&
					(expression->op->op == Operator::OT_RETURN || expression->op->op == Operator::OT_BREAK ||
						expression->op->op == Operator::OT_CONTINUE);
				// K_OTHER marks a statement without code, K_STATEMENT one that may end the block,
				// K_PLAIN one that is run for its effect alone.
				kind = !code ? Interpreter::Block::K_OTHER
					: ends	 ? Interpreter::Block::K_STATEMENT
							 : Interpreter::Block::K_PLAIN;
				// ThrowSite comes first because it replaces the statement's run; NestedThrowSite
				// is tried if that found nothing and marks calls deeper in the arithmetic. Either
				// way the statement may now hand back Val::Thrown through its returned flag, so it
				// can no longer count as plain.
				if (code && m_open &&
					(ThrowSite(expression, *const_cast<Code*>(code)) || NestedThrowSite(expression, *code))) {
					// Fixed now from the surrounding tries: at run time this flag or the
					// interpreter's m_signal says whether someone up the way takes a Val::Thrown.
					// A throw directly inside a try gets true; the same throw in a function
					// written inside that try gets false, since FunctionLiteral starts again from
					// zero.
					const_cast<Code*>(code)->in_try = m_tries > 0;
					kind = Interpreter::Block::K_STATEMENT;
				}
			}
			// One element of another kind is enough to clear this for good. CountingLoop depends
			// on a plain body: it runs the elements' codes without testing them for null and gives
			// them no returned flag.
			block->plain = block->plain && kind == Interpreter::Block::K_PLAIN;
			block->elements.push_back({ code, control, kind });
		}
		scope->compiled_body = std::move(block);
	}
	// The header's expression is made ready before the body, the same order in which a loop needs
	// them.
	void ForInOf(const program::ForConditionInOf* header, const program::Scope* body) {
		Operand(header->expression);
		Block(body);
	}
	// The count is raised for the body alone. An error in a handler is not taken by this same try,
	// so handlers see the count of the tries further out: in a try nested in another the body
	// counts 2 and the handlers 1.
	void Try(const program::Try* node) {
		m_tries++;
		Block(node->body);
		m_tries--;
		for (const auto& handler : node->catch_clause->handlers->ordered_properties) {
			Operand(handler.second);
		}
	}
	// Property values are made ready in the object's own order; the keys are plain names and need
	// no code.
	void ObjectLiteral(const program::Object* object) {
		for (const auto& property : object->ordered_properties) {
			Operand(property.second);
		}
	}
	// The body starts a new function, so it begins with no tries and an open way to its end,
	// whatever surrounds the literal. Whether the function's caller takes errors is known just at
	// run time, through m_signal.
	void FunctionLiteral(const program::Function* function) {
		// A try further out catches nothing of a call's but as its caller.
		const int tries = m_tries;
		const bool open = m_open;
		m_tries = 0;
		m_open = true;
		Block(function->body);
		m_tries = tries;
		m_open = open;
	}
	void Name(const program::Variable*) {}

private:
	// Arithmetic of two literals that cannot fail is its result, made now:
	// a literal itself from then on ('a' + 'b', 0 - 1). A text made so is
	// kept for as long as the interpreter, as the parser keeps its own.
	void Fold(Code& code) {
		// Both sides must be literal leaves by now. As children are made first, folding climbs: in
		// 2 * (3 + 4) the sum becomes the literal 7, the bracket copies that leaf in Make, and the
		// product becomes 14.
		const auto* expression = AsExpression(code.node);
		if (!expression || !expression->op || !IsArithmetic(expression->op->op) || !code.a || !code.b ||
			code.a->leaf != Code::L_LITERAL || code.b->leaf != Code::L_LITERAL) {
			return;
		}
		const Val& a = code.a->literal;
		const Val& b = code.b->literal;
		Val result;
		if (a.Type() == osk::Value::T_STRING && b.Type() == osk::Value::T_STRING &&
			expression->op->op == Operator::OT_ADD) {
			auto* text = value::String::Join(
				m_interpreter.space, *static_cast<const value::String*>(a.GetObject()),
				*static_cast<const value::String*>(b.GetObject()));
			// The joined text is referred to by the code alone, which the collector would not find
			// as a running script's value. Without Persist it could be freed while the program
			// still uses it.
			m_interpreter.Persist(text);
			result = text;
		}
		else if (!a.IsObject() && !b.IsObject() && QuickArithmetic(expression->op->op, a, b, result)) {
			// Numbers held in place, as the parser's literals are made ready.
		}
		else {
			return;
		}
		// All four fields go together: parents look at leaf and literal to read the value in
		// place, while value and run serve whoever calls the code. The node stays, so positions
		// and messages are unaffected.
		code.literal = result;
		code.leaf = Code::L_LITERAL;
		code.value = ValueOfLiteral;
		code.run = RunValue;
	}

	// Needed by Fold, which makes texts in its space and has it keep them.
	Interpreter& m_interpreter;
	// The tries around the node being made ready, in the same function, with
	// only blocks, conditionals and loops between; and whether only such
	// are between it and the function's end.
	int m_tries = 0;
	// A program's top level counts as open too: Compile starts from these initial values.
	bool m_open = true;

	// An addition whose left operand is one too, in a chain of them with a
	// text literal among the operands.
	static bool IsTextChain(const program::Expression* expression) {
		if (!expression->op || expression->op->op != Operator::OT_ADD) {
			return false;
		}
		// A folded text counts as well, because Fold gave its code the same leaf and type. This is
		// why "a" + "b" + c is still seen as a chain with a text in it.
		const auto is_text = [](const program::Operand* operand) {
			const Code* code = CodeOf(operand);
			return code && code->leaf == Code::L_LITERAL && code->literal.Type() == osk::Value::T_STRING;
		};
		// With a single addition there is nothing to gather, so "x" + b stays ordinary arithmetic.
		// A bracketed left side is an expression without an operator and ends the chain as well.
		const auto* left = AsExpression(expression->a);
		if (!left || !left->op || left->op->op != Operator::OT_ADD) {
			return false;
		}
		// Follows the left operands down. For a + "x" + b the first step sees b and the inner sum,
		// neither a text literal; the second sees "x" and answers true.
		for (const program::Expression* step = expression; step && step->op && step->op->op == Operator::OT_ADD;
			 step = AsExpression(step->a)) {
			if (is_text(step->b) || is_text(step->a)) {
				return true;
			}
		}
		return false;
	}

	// A statement whose variable is assigned, declared or changed by
	// arithmetic, or which returns arithmetic, with calls among the
	// arithmetic's operands (s = s + f(i) * 2): those calls give a script
	// error back as Val::Thrown, which each arithmetic on the way and the
	// statement's own kind give back in turn (see NestedThrown).
	static bool NestedThrowSite(const program::Expression* expression, const Code& code) {
		if (!expression->op || !code.b) {
			return false;
		}
		const int32_t op = expression->op->op;
		const bool returns = op == Operator::OT_RETURN;
		// The left side has to be the variable itself. For a write to an element or a property the
		// codes do not look for Val::Thrown, so the calls in its right side must go on throwing.
		const bool writes = code.variable && expression->a == code.variable &&
			(op == Operator::OT_ASSIGN || op == Operator::OT_INC_BY || op == Operator::OT_DEC_BY ||
				op == Operator::OT_MULT_BY || op == Operator::OT_DIV_BY || op == Operator::OT_MOD_BY);
		if (!returns && !writes) {
			return false;
		}
		return MarkNestedCalls(expression->b);
	}
	// Marks the calls an arithmetic reaches through arithmetic alone; true
	// when there was one.
	static bool MarkNestedCalls(const program::Operand* operand) {
		const auto* expression = AsExpression(operand);
		auto* code = const_cast<Code*>(CodeOf(operand));
		// The node must still run as arithmetic that tests its operands for Thrown: a folded
		// literal has another value function and is refused, and so is a bracket, which has no
		// operator. In s + (f(i) * 2) the call is therefore left as it was and throws.
		if (!expression || !code || !expression->op || !IsArithmetic(expression->op->op) ||
			(code->value != ArithmeticKind(expression->op->op, *code) && code->value != ValueOfJoins)) {
			return false;
		}
		// Both sides are visited even after the first hit, since f(i) + g(i) has two calls to
		// mark.
		bool marked = false;
		for (const auto* side : { expression->a, expression->b }) {
			auto* side_code = const_cast<Code*>(CodeOf(side));
			if (side && side->operand_type == program::Operand::OPERAND_CALL && side_code &&
				side_code->value == ValueOfCall) {
				// From here on the call asks for signalled errors. That is allowed because the
				// codes from here up to the statement are arithmetic ones, which hand a Thrown on;
				// a comparison would not, which is why the walk does not enter one.
				side_code->value = ValueOfNestedCall;
				marked = true;
			}
			else if (MarkNestedCalls(side)) {
				marked = true;
			}
		}
		return marked;
	}

	// A statement a script error can leave as Val::Thrown (see RunThrow):
	// a throw, and a call whose error the statement gives back so at once
	// (a bare call, a variable assigned, declared or changed by a call's
	// value, a call's value returned). Gives it its kind of code.
	static bool ThrowSite(const program::Expression* expression, Code& code) {
		if (!expression->op) {
			if (expression->a && expression->a->operand_type == program::Operand::OPERAND_CALL && CodeOf(expression->a)) {
				// Make may have chosen a leaf, test or bare form for this expression; RunCall
				// needs a to be the call's own code, whose node it casts to a Call.
				code.a = CodeOf(expression->a);
				code.run = RunCall;
				return true;
			}
			return false;
		}
		const int32_t op = expression->op->op;
		if (op == Operator::OT_THROW) {
			code.run = RunThrow;
			return true;
		}
		const bool call = expression->b && expression->b->operand_type == program::Operand::OPERAND_CALL && code.b;
		if (!call) {
			return false;
		}
		if (op == Operator::OT_RETURN) {
			code.run = RunReturnCall;
			return true;
		}
		// The same test as in NestedThrowSite: a call assigned to an element or a property is no
		// site and keeps the code Make gave it.
		if (!code.variable || expression->a != code.variable) {
			return false;
		}
		if (op == Operator::OT_ASSIGN) {
			code.run = code.variable->hints & (program::Variable::VH_CREATE_VAR | program::Variable::VH_CREATE_CONST)
				? RunDeclareCall
				: RunAssignCall;
			return true;
		}
		if (op == Operator::OT_INC_BY || op == Operator::OT_DEC_BY || op == Operator::OT_MULT_BY ||
			op == Operator::OT_DIV_BY || op == Operator::OT_MOD_BY) {
			// The value codes work with the plain operator: x += f() keeps OT_INC_BY in op and is
			// computed as OT_ADD.
			code.plain_op = PlainOperator(op);
			code.run = RunCompoundCall;
			return true;
		}
		return false;
	}

	// The kind of a code that writes a variable, for where the variable is.
	static place_t PlaceOf(const Code& code) {
		if (code.names) {
			return P_SLOT;
		}
		// A name that scopes further out in the frame declare too is the
		// nearest one's once that is declared; before, the general steps
		// look further out (see TargetOf).
		const auto* scope = code.variable->scope;
		if (scope && scope->in_frame) {
			return P_FRAME;
		}
		return P_ANY;
	}
	// Picks one of three instances of the same template, so that the place is decided once here
	// and not on each run.
	template <Code::run_t ANY, Code::run_t FRAME, Code::run_t SLOT>
	static Code::run_t ByPlace(const Code& code) {
		switch (PlaceOf(code)) {
			case P_SLOT:
				return SLOT;
			case P_FRAME:
				return FRAME;
			default:
				return ANY;
		}
	}

	// The kinds of arithmetic and comparisons, by operator and by what the
	// operands are (a leaf's value is read in place).
	static constexpr size_t LEAVES = 4;
	// The operators of each kind in their tables' order; any other operator
	// takes the last one's place.
	static constexpr int32_t ARITHMETIC[5] = { Operator::OT_ADD, Operator::OT_SUB, Operator::OT_MULT,
		Operator::OT_DIV, Operator::OT_MOD };
	// This order and that of ARITHMETIC fix the table indexes, because both the tables and PlaceIn
	// read the same arrays. Reordering them is harmless as long as the last entry is meant to
	// catch what is not found.
	static constexpr int32_t COMPARISONS[6] = { Operator::OT_EQ, Operator::OT_NE, Operator::OT_LT,
		Operator::OT_LTE, Operator::OT_GT, Operator::OT_GTE };
	// Compares with the first N - 1 entries and returns N - 1 for anything else. In ARITHMETIC,
	// OT_DIV gives 3 and OT_MOD gives 4 without being compared, so callers must have checked that
	// the operator belongs to the table.
	template <size_t N>
	static size_t PlaceIn(const int32_t (&ops)[N], int32_t op) {
		for (size_t k = 0; k + 1 < N; k++) {
			if (ops[k] == op) {
				return k;
			}
		}
		return N - 1;
	}
	// A table's index of two leaf kinds: the first's, then the second's.
	static constexpr Code::leaf_t FirstLeaf(size_t i) { return static_cast<Code::leaf_t>((i / LEAVES) % LEAVES); }
	// An index is operator * 16 + first * 4 + second. For 27 the operator place is 27 / 16 = 1
	// (OT_SUB), the first leaf 27 / 4 % 4 = 2 and the second 27 % 4 = 3.
	static constexpr Code::leaf_t SecondLeaf(size_t i) { return static_cast<Code::leaf_t>(i % LEAVES); }
	// Instantiates ValueOfArithmeticBy for 5 operators times 4 by 4 leaf kinds, 80 functions, and
	// lists them in index order. The array is built at compile time, so choosing a kind is one
	// lookup.
	template <size_t... I>
	static constexpr std::array<Code::value_t, 5 * LEAVES * LEAVES> ArithmeticTable(std::index_sequence<I...>) {
		return { &ValueOfArithmeticBy<ARITHMETIC[I / (LEAVES * LEAVES)], FirstLeaf(I), SecondLeaf(I)>... };
	}
	template <size_t... I>
	static constexpr std::array<Code::test_t, 6 * LEAVES * LEAVES> ComparisonTable(std::index_sequence<I...>) {
		return { &TestComparisonBy<COMPARISONS[I / (LEAVES * LEAVES)], FirstLeaf(I), SecondLeaf(I)>... };
	}
	// An absent operand counts as 0. That number has to be L_NONE, the one kind for which
	// OperandOf tests the code for null before using it; a new leaf kind must also fit below
	// LEAVES, or indexes would run into the next operator's.
	static size_t LeavesOf(const Code& code) {
		const auto leaf = [](const Code* operand) { return operand ? static_cast<size_t>(operand->leaf) : 0; };
		return leaf(code.a) * LEAVES + leaf(code.b);
	}
	// MarkNestedCalls calls this again later and compares the result with the stored function, so
	// the answer has to depend on nothing but the operator and the operands' leaf kinds.
	static Code::value_t ArithmeticKind(int32_t op, const Code& code) {
		static constexpr auto TABLE = ArithmeticTable(std::make_index_sequence<5 * LEAVES * LEAVES>());
		return TABLE[PlaceIn(ARITHMETIC, op) * LEAVES * LEAVES + LeavesOf(code)];
	}
	static Code::test_t ComparisonKind(int32_t op, const Code& code) {
		static constexpr auto TABLE = ComparisonTable(std::make_index_sequence<6 * LEAVES * LEAVES>());
		return TABLE[PlaceIn(COMPARISONS, op) * LEAVES * LEAVES + LeavesOf(code)];
	}

	template <size_t... I>
	static constexpr std::array<Code::run_t, 3 * LEAVES> AssignTable(std::index_sequence<I...>) {
		return { &RunAssign<static_cast<place_t>(I / LEAVES), static_cast<Code::leaf_t>(I % LEAVES)>... };
	}
	// The index is place * 4 + leaf of the right side, which gives 12 entries and relies on the
	// three places being numbered from 0 to 2.
	static Code::run_t AssignKind(const Code& code) {
		static constexpr auto TABLE = AssignTable(std::make_index_sequence<3 * LEAVES>());
		return TABLE[PlaceOf(code) * LEAVES + (code.b ? code.b->leaf : 0)];
	}

	// An assignment of arithmetic to a variable in a frame or a scope's slot.
	template <place_t PLACE, size_t... I>
	static constexpr std::array<Code::run_t, 5 * LEAVES * LEAVES> AssignArithmeticTable(std::index_sequence<I...>) {
		return { &RunAssignArithmetic<PLACE, ARITHMETIC[I / (LEAVES * LEAVES)], FirstLeaf(I), SecondLeaf(I)>... };
	}
	template <place_t PLACE>
	static Code::run_t AssignArithmeticIn(int32_t op, const Code& code) {
		static constexpr auto TABLE = AssignArithmeticTable<PLACE>(std::make_index_sequence<5 * LEAVES * LEAVES>());
		return TABLE[PlaceIn(ARITHMETIC, op) * LEAVES * LEAVES + LeavesOf(*code.b)];
	}
	// Takes an assignment whose right side is arithmetic that was not folded. Here the leaf kinds
	// are those of the operation's two operands, not of the assignment's own sides.
	static Code::run_t AssignArithmeticKind(int32_t op, Code& code) {
		const Code* a = code.b->a;
		// True for v = v op x, where the operand read and the variable written are the same
		// storage. Equal indexes are not enough for slots, as two scopes can both have a slot 0,
		// so names is compared too; a frame's index already includes the scope's base.
		code.self = a &&
			((a->leaf == Code::L_SLOT && code.names && a->names == code.names && a->index == code.index) ||
				(a->leaf == Code::L_FRAME && PlaceOf(code) == P_FRAME && a->index == code.index));
		switch (PlaceOf(code)) {
			case P_FRAME:
				return AssignArithmeticIn<P_FRAME>(op, code);
			case P_SLOT:
				return AssignArithmeticIn<P_SLOT>(op, code);
			default:
				// Without a known place there is no joined form: the plain assignment runs and the
				// right side's own code does the arithmetic.
				return AssignKind(code);
		}
	}
	// A compound assignment, by where its variable is, its operator and what
	// its right side is.
	template <place_t PLACE, size_t... I>
	static constexpr std::array<Code::run_t, 5 * LEAVES> CompoundTable(std::index_sequence<I...>) {
		return { &RunCompound<PLACE, ARITHMETIC[I / LEAVES], SecondLeaf(I)>... };
	}
	static Code::run_t CompoundKind(const Code& code) {
		constexpr auto I = std::make_index_sequence<5 * LEAVES>();
		static constexpr auto ANY = CompoundTable<P_ANY>(I);
		static constexpr auto FRAME = CompoundTable<P_FRAME>(I);
		static constexpr auto SLOT = CompoundTable<P_SLOT>(I);
		// A compound assignment's operator is one of the five.
		const size_t index = PlaceIn(ARITHMETIC, code.plain_op) * LEAVES + (code.b ? code.b->leaf : 0);
		switch (PlaceOf(code)) {
			case P_FRAME:
				return FRAME[index];
			case P_SLOT:
				return SLOT[index];
			default:
				return ANY[index];
		}
	}

	// Element reads and writes by what the container's variable and the
	// subscript are.
	template <size_t... I>
	static constexpr std::array<Code::value_t, LEAVES * LEAVES> AtTable(std::index_sequence<I...>) {
		return { &ValueOfAt<static_cast<Code::leaf_t>(I / LEAVES), static_cast<Code::leaf_t>(I % LEAVES)>... };
	}
	template <size_t... I>
	static constexpr std::array<Code::run_t, LEAVES * LEAVES> AssignAtTable(std::index_sequence<I...>) {
		return { &RunAssignAt<static_cast<Code::leaf_t>(I / LEAVES), static_cast<Code::leaf_t>(I % LEAVES)>... };
	}
	// Both codes must exist, since they are passed by reference; Make calls this once it has seen
	// a variable as the container and a subscript beside it.
	static Code::value_t AtKind(const Code& container, const Code& subscript) {
		static constexpr auto TABLE = AtTable(std::make_index_sequence<LEAVES * LEAVES>());
		return TABLE[container.leaf * LEAVES + subscript.leaf];
	}
	static Code::run_t AssignAtKind(const Code& container, const Code& subscript) {
		static constexpr auto TABLE = AssignAtTable(std::make_index_sequence<LEAVES * LEAVES>());
		return TABLE[container.leaf * LEAVES + subscript.leaf];
	}

	// An element of an array a variable holds, whose code knows both.
	static bool IsRowOfVariable(const program::Expression* row) {
		const Code* code = row ? CodeOf(row) : nullptr;
		return code && row->op && row->op->op == Operator::OT_AT && AsVariable(row->a) && row->b && code->a &&
			code->b;
	}

	// Fills in the code of one node whose children have theirs. It starts from the general
	// functions and replaces those for which the shape of the node allows something quicker; a
	// branch that returns early leaves the rest general, so an unknown shape still runs correctly
	// through the interpreter's general steps.
	static void Make(const program::Operand* operand, Code& code) {
		code.node = operand;
		code.value = ValueOfGeneric;
		code.test = TestValue;
		code.run = RunGeneric;
		switch (operand->operand_type) {
			case program::Operand::OPERAND_VALUE: {
				// A literal is shared between the program and its runs. The const goes away
				// because Val holds a plain pointer to what is not an int, float or bool.
				auto* value = const_cast<osk::Value*>(static_cast<const program::Value*>(operand)->value);
				// Numbers and booleans held in place, as every result of
				// arithmetic is.
				switch (value ? value->type : 0) {
					case osk::Value::T_INT:
						code.literal = Val::Int(static_cast<const value::Int*>(value)->value);
						break;
					case osk::Value::T_FLOAT:
						code.literal = Val::Float(static_cast<const value::Float*>(value)->value);
						break;
					case osk::Value::T_BOOL:
						code.literal = Val::Bool(static_cast<const value::Bool*>(value)->value);
						break;
					default:
						code.literal = value;
						break;
				}
				code.value = ValueOfLiteral;
				code.leaf = Code::L_LITERAL;
				return;
			}
			case program::Operand::OPERAND_VARIABLE: {
				const auto* variable = static_cast<const program::Variable*>(operand);
				// The resolver found no scope for the name, so there is no index to read by.
				// "this" is noted because ObjectOf and ContainerOf can ask the context for it
				// directly.
				if (!variable->scope) {
					code.is_this = variable->name == "this";
					return;
				}
				if (variable->scope->in_frame) {
					// Read in place once the nearest scope declared it (every
					// read of a leaf tests that), else by the general steps.
					code.index = variable->scope->frame_base + variable->slot;
					code.value = ValueOfFrameVariable;
					code.leaf = Code::L_FRAME;
					return;
				}
				// Outside the frame the slot is found through the context, by the scope and the
				// slot's number in it. A frame variable instead has one index in the frame: base 3
				// and slot 2 give vars[5].
				code.names = variable->scope;
				code.index = variable->slot;
				code.value = ValueOfSlotVariable;
				code.leaf = Code::L_SLOT;
				return;
			}
			case program::Operand::OPERAND_CALL: {
				code.value = ValueOfCall;
				const auto* call = static_cast<const program::Call*>(operand);
				// Accepts a callee that is a bare name: the callable is an expression without
				// operator around a variable.
				const auto* callee = call->callable && !call->callable->op ? AsVariable(call->callable->a) : nullptr;
				// The name must have no scope of the script's, and the arguments must fit
				// QUICK_ARGUMENTS here, since RawCall goes to CallQuick without counting them
				// again.
				if (callee && !callee->scope && !IsContextKey(callee->name) &&
					call->arguments.size() <= callable::Native::QUICK_ARGUMENTS) {
					// A builtin's quick way is taken at once (see RawCall).
					code.variable = callee;
				}
				return;
			}
			case program::Operand::OPERAND_EXPRESSION: {
				const auto* expression = static_cast<const program::Expression*>(operand);
				if (!expression->op) {
					// A bare operand: its truth is its inner comparison's, when it is one.
					const program::Expression* inner = AsExpression(expression->a);
					// Brackets within brackets are expressions without an operator, so ((a < b))
					// is peeled down to the comparison.
					while (inner && !inner->op) {
						inner = AsExpression(inner->a);
					}
					// Just the test is replaced. The expression asked for its value still takes
					// the general way, while a condition reaches the inner test directly and skips
					// TestValue's check for a bool, which those operators make needless.
					if (inner && (IsComparison(inner->op->op) || inner->op->op == Operator::OT_NOT ||
									 inner->op->op == Operator::OT_AND || inner->op->op == Operator::OT_OR)) {
						code.a = CodeOf(inner);
						code.test = TestInner;
					}
					else if (const Code* leaf = CodeOf(expression->a); leaf && leaf->leaf != Code::L_NONE) {
						// An argument or a bracketed name or literal: a leaf as the
						// one in it is, for what reads leaves in place.
						code.a = leaf;
						code.value = ValueOfBare;
						// A literal in brackets keeps RunGeneric; a variable gets the run that
						// hands out what it holds.
						if (leaf->leaf == Code::L_FRAME || leaf->leaf == Code::L_SLOT) {
							code.run = RunBareVariable;
						}
						code.leaf = leaf->leaf;
						code.literal = leaf->literal;
						code.index = leaf->index;
						code.names = leaf->names;
					}
					else if (expression->a && expression->a->operand_type == program::Operand::OPERAND_CALL &&
						CodeOf(expression->a)) {
						// A call in brackets, or a condition that is a call.
						code.a = CodeOf(expression->a);
						code.value = ValueOfBareCall;
					}
					return;
				}
				const int32_t op = expression->op->op;
				code.op = op;
				code.a = CodeOf(expression->a);
				code.b = CodeOf(expression->b);
				// What an assignment, a step or a compound assignment writes: a
				// variable of a scope the resolver found.
				const program::Operand* target = op == Operator::OT_INC || op == Operator::OT_DEC
					? (expression->a ? expression->a : expression->b)
					: expression->a;
				if (target && target->operand_type == program::Operand::OPERAND_VARIABLE) {
					const auto* variable = static_cast<const program::Variable*>(target);
					// Names that are empty or begin with '#' are left to the general steps by
					// keeping code.variable null, which the branches below test. The test for
					// empty comes first so that name[0] is there to read.
					if (!variable->name.empty() && variable->name[0] != '#') {
						code.variable = variable;
						// This is filled for operators that merely read their left side too. That
						// does no harm, because the code's own leaf stays L_NONE and the writing
						// runs are chosen by operator.
						if (variable->scope && variable->scope->in_frame) {
							code.index = variable->scope->frame_base + variable->slot;
						}
						else if (variable->scope && !variable->scope->in_frame) {
							code.names = variable->scope;
							code.index = variable->slot;
						}
					}
				}
				const auto* member = AsVariable(expression->b);
				const auto* container = AsVariable(expression->a);
				// A member that is a context key is excluded from this and the similar cases
				// below, as it is not looked up as an ordinary property.
				if (op == Operator::OT_CHILD && container && member && !IsContextKey(member->name)) {
					code.SetKey(member->name);
					code.value = ValueOfChild;
					return;
				}
				const auto* container_expression = AsExpression(expression->a);
				// The container is itself an expression, as in a.b.c or f().x, so its value is
				// computed by its own code instead of being read from a variable.
				if (op == Operator::OT_CHILD && container_expression && code.a && member &&
					!IsContextKey(member->name)) {
					code.SetKey(member->name);
					code.value = ValueOfMember;
					return;
				}
				if (op == Operator::OT_AT && container && expression->b) {
					// Children are made first, so both codes exist here. The element gets two
					// ways: value follows what it finds, run gives the reference to the place.
					code.value = AtKind(*code.a, *code.b);
					code.run = RunElement;
					code.is_element = true;
					return;
				}
				// m[i][j]: the row is read in place where it can be, so no reference to it needs
				// to be made.
				if (op == Operator::OT_AT && IsRowOfVariable(container_expression) && code.b) {
					code.value = ValueOfAtOfAt;
					return;
				}
				// For an assignment, the expression on its left that names the place written. The
				// next three cases differ in what the place's container is: an element, another
				// expression or a variable.
				const auto* place = AsExpression(expression->a);
				if (op == Operator::OT_ASSIGN && place && place->op && place->op->op == Operator::OT_AT &&
					CodeOf(place->b) && IsRowOfVariable(AsExpression(place->a))) {
					code.place_a = CodeOf(place->a);
					code.place_b = CodeOf(place->b);
					code.run = RunAssignAtOfAt;
					return;
				}
				// Covers a.b.c = v and the like. The container's code goes to place_a and the last
				// name becomes the key.
				if (op == Operator::OT_ASSIGN && place && place->op && place->op->op == Operator::OT_CHILD &&
					AsExpression(place->a) && CodeOf(place->a) && AsVariable(place->b) &&
					!IsContextKey(AsVariable(place->b)->name)) {
					code.place_a = CodeOf(place->a);
					code.SetKey(AsVariable(place->b)->name);
					code.run = RunAssignMember;
					return;
				}
				// An assignment that matches neither case inside falls on with place_a and place_b
				// set but no run chosen; code.variable is null for it, so it ends at the general
				// steps.
				if (op == Operator::OT_ASSIGN && place && place->op && AsVariable(place->a)) {
					code.place_a = CodeOf(place->a);
					code.place_b = CodeOf(place->b);
					const auto* place_member = AsVariable(place->b);
					if (place->op->op == Operator::OT_CHILD && place_member && !IsContextKey(place_member->name)) {
						code.SetKey(place_member->name);
						code.run = RunAssignChild;
						return;
					}
					if (place->op->op == Operator::OT_AT && place->b) {
						code.run = AssignAtKind(*code.place_a, *code.place_b);
						return;
					}
				}
				if (op == Operator::OT_RETURN) {
					code.run = RunReturn;
					return;
				}
				// The value a "break" or "continue" gives is made here once, so that running it is
				// handing back a stored Val.
				if ((op == Operator::OT_BREAK || op == Operator::OT_CONTINUE) && expression->b &&
					expression->b->operand_type == program::Operand::OPERAND_LOOP_CONTROL) {
					code.literal =
						Val::LoopControl(static_cast<const program::LoopControl*>(expression->b)->loop_control_type);
					code.run = RunLoopControl;
					return;
				}
				if (op == Operator::OT_TERNARY) {
					// The two alternatives arrive as one expression under OT_TERNARY_ELSE. If its
					// shape or any of the three codes is not there, the general functions set at
					// the top remain.
					const auto* alternatives = AsExpression(expression->b);
					if (code.a && alternatives && alternatives->op &&
						alternatives->op->op == Operator::OT_TERNARY_ELSE && CodeOf(alternatives->a) &&
						CodeOf(alternatives->b)) {
						code.place_a = CodeOf(alternatives->a);
						code.place_b = CodeOf(alternatives->b);
						code.value = ValueOfTernary;
					}
					return;
				}
				if (IsArithmetic(op)) {
					// A chain with a text literal is likely to make long texts step by step, so it
					// gets the code that gathers the pieces first.
					code.value = IsTextChain(expression) ? ValueOfJoins : ArithmeticKind(op, code);
					code.run = RunValue;
				}
				else if (op == Operator::OT_ASSIGN && code.variable) {
					if (code.variable->hints & (program::Variable::VH_CREATE_VAR | program::Variable::VH_CREATE_CONST)) {
						code.run = RunDeclare;
					}
					else {
						const auto* value = AsExpression(expression->b);
						// L_NONE matters here: for x = 2 * 3 the right side was folded to a
						// literal, and the plain assignment of a leaf is the right form, with no
						// arithmetic left to do.
						code.run = value && value->op && IsArithmetic(value->op->op) && code.b &&
								code.b->leaf == Code::L_NONE
							? AssignArithmeticKind(value->op->op, code)
							: AssignKind(code);
					}
				}
				else if ((op == Operator::OT_INC || op == Operator::OT_DEC) && code.variable) {
					code.postfix = expression->a != nullptr;
					code.run = ByPlace<RunStep<P_ANY>, RunStep<P_FRAME>, RunStep<P_SLOT>>(code);
				}
				else if ((op == Operator::OT_INC_BY || op == Operator::OT_DEC_BY || op == Operator::OT_MULT_BY ||
							 op == Operator::OT_DIV_BY || op == Operator::OT_MOD_BY) &&
					code.variable && expression->a == code.variable) {
					code.plain_op = PlainOperator(op);
					code.run = CompoundKind(code);
				}
				else if (IsComparison(op)) {
					// ValueOfTest calls code.test, while TestValue calls code.value. A code given
					// ValueOfTest must therefore get a test other than TestValue as well, or the
					// two would call each other without end.
					code.value = ValueOfTest;
					code.test = ComparisonKind(op, code);
					code.run = RunValue;
				}
				else if (op == Operator::OT_NOT && code.b) {
					code.value = ValueOfTest;
					code.test = TestNot;
					code.run = RunValue;
				}
				else if ((op == Operator::OT_AND || op == Operator::OT_OR) && code.a && code.b) {
					code.value = ValueOfTest;
					code.test = op == Operator::OT_AND ? TestAnd : TestOr;
					code.run = RunValue;
				}
				return;
			}
			default:
				return;
		}
	}
};

// Makes the whole program ready, function bodies included, before the flag is set. The release
// store lets a thread that reads the flag with acquire also see the codes written before it.
void Interpreter::Compile(const program::Program* program) {
	Compiler compiler(*this);
	compiler.Block(program->body);
	program->compiled.store(true, std::memory_order_release);
}

// In every code that takes an operand: a leaf's value costs no call.
[[gnu::always_inline]] inline Val Interpreter::OperandValue(
	const Code* code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	// An absent operand counts as undefined, for instance the right side a statement leaves out.
	if (!code) {
		return Val::Undefined();
	}
	switch (code->leaf) {
		case Code::L_LITERAL:
			return code->literal;
		case Code::L_FRAME: {
			// Nothing in a frame's variable means it is not declared yet, so the name may stand
			// for one further out. A value that is not plain has to be followed first. Both leave
			// the switch for the code's own value function, which ends in the general steps.
			const Val& value = in.m_frame->vars[code->index].value;
			if (!value.IsNothing() && IsPlain(value)) {
				return value;
			}
			break;
		}
		case Code::L_SLOT:
			if (const auto* var = ctx->FindSlot(code->names, code->index)) {
				if (IsPlain(var->value)) {
					return var->value;
				}
			}
			break;
		default:
			break;
	}
	// Callers may rely on not getting nothing back, but a Val::Thrown passes through unchanged and
	// is theirs to test.
	const Val value = code->value(*code, in, ctx, ep);
	return value.IsNothing() ? Val::Undefined() : value;
}

Val Interpreter::ValueOfLiteral(const Code& code, Interpreter&, context::Context*, ExecutionPointer&) {
	return code.literal;
}

// Reads the leaf inside the brackets in place, without calling its code. If that is not possible,
// the bracket's own node is evaluated, so an error is reported for the whole expression.
Val Interpreter::ValueOfBare(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	const Code& leaf = *code.a;
	switch (leaf.leaf) {
		case Code::L_LITERAL:
			return leaf.literal;
		case Code::L_FRAME: {
			const Val& value = in.m_frame->vars[leaf.index].value;
			if (!value.IsNothing() && IsPlain(value)) {
				return value;
			}
			break;
		}
		// Make gives this function to codes whose inner leaf is not L_NONE, so what remains here
		// is a slot.
		default:
			if (const auto* var = ctx->FindSlot(leaf.names, leaf.index)) {
				if (IsPlain(var->value)) {
					return var->value;
				}
			}
			break;
	}
	return in.GenericValue(ctx, ep, code.node);
}

// Both the read in place and the general way give a followed value; the second also finds a
// variable of a scope further out while the nearest one has not declared the name.
Val Interpreter::ValueOfFrameVariable(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	const Val& value = in.m_frame->vars[code.index].value;
	if (!value.IsNothing() && IsPlain(value)) {
		return value;
	}
	return in.GenericValue(ctx, ep, code.node);
}

Val Interpreter::ValueOfSlotVariable(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	if (const auto* var = ctx->FindSlot(code.names, code.index)) {
		if (IsPlain(var->value)) {
			return var->value;
		}
	}
	return in.GenericValue(ctx, ep, code.node);
}


// The same reading as OperandValue with the leaf kind known at compile time, so the switch
// disappears. For a leaf kind the code cannot be null, because LeavesOf counts an absent operand
// as L_NONE.
template <Interpreter::leaf_t KIND>
[[gnu::always_inline]] inline Val Interpreter::OperandOf(
	const Code* code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	if constexpr (KIND == Code::L_LITERAL) {
		return code->literal;
	}
	else if constexpr (KIND == Code::L_FRAME) {
		const Val& value = in.m_frame->vars[code->index].value;
		if (!value.IsNothing() && IsPlain(value)) {
			return value;
		}
	}
	else if constexpr (KIND == Code::L_SLOT) {
		if (const auto* var = ctx->FindSlot(code->names, code->index); var && IsPlain(var->value)) {
			return var->value;
		}
	}
	else {
		if (!code) {
			return Val::Undefined();
		}
	}
	// Reached by operands that are no leaf and by leaves that could not be read in place.
	const Val value = code->value(*code, in, ctx, ep);
	return value.IsNothing() ? Val::Undefined() : value;
}

// Reports whether value can be used as it is. On false it may have been written already, with
// nothing or with an unfollowed value, so the caller must drop it and read the general way.
template <Interpreter::leaf_t KIND>
[[gnu::always_inline]] inline bool Interpreter::QuickLeaf(
	const Code* code, Interpreter& in, context::Context* ctx, Val& value) {
	if constexpr (KIND == Code::L_LITERAL) {
		value = code->literal;
		return true;
	}
	else if constexpr (KIND == Code::L_FRAME) {
		value = in.m_frame->vars[code->index].value;
		return !value.IsNothing() && IsPlain(value);
	}
	else {
		// Instantiating this with L_NONE would mean running code, which can have effects and
		// cannot be called a quick read.
		static_assert(KIND == Code::L_SLOT);
		const auto* var = ctx->FindSlot(code->names, code->index);
		if (!var) {
			return false;
		}
		value = var->value;
		return IsPlain(value);
	}
}

// Gives the stored value without judging it: it can be nothing or need following. Callers test
// tags or BothHeld before they use it.
template <Interpreter::leaf_t KIND>
[[gnu::always_inline]] inline Val Interpreter::HeldLeaf(const Code* code, Interpreter& in, context::Context* ctx) {
	if constexpr (KIND == Code::L_LITERAL) {
		return code->literal;
	}
	else if constexpr (KIND == Code::L_FRAME) {
		return in.m_frame->vars[code->index].value;
	}
	else {
		static_assert(KIND == Code::L_SLOT);
		const auto* var = ctx->FindSlot(code->names, code->index);
		return var ? var->value : Val();
	}
}

// A narrower QuickArithmetic for the hot path, with the operator fixed at compile time. It looks
// at tags, so whatever does not carry the int or float tag on both sides returns false and reaches
// QuickArithmetic through ArithmeticOf or CompoundOf.
template <int32_t OP>
[[gnu::always_inline]] inline bool Interpreter::QuickNumbers(const Val& a, const Val& b, Val& result) {
	if (a.GetTag() != b.GetTag()) {
		return false;
	}
	if (a.GetTag() == osk::Value::T_INT) {
		const auto x = static_cast<uint64_t>(a.GetPlainInt());
		const auto y = static_cast<uint64_t>(b.GetPlainInt());
		if constexpr (OP == Operator::OT_ADD) {
			result = Val::Int(Wrap(x + y));
		}
		else if constexpr (OP == Operator::OT_SUB) {
			result = Val::Int(Wrap(x - y));
		}
		else if constexpr (OP == Operator::OT_MULT) {
			result = Val::Int(Wrap(x * y));
		}
		else {
			// Division by zero and by -1 take the general steps.
			if (y + 1 <= 1) {
				return false;
			}
			const int64_t i = a.GetPlainInt();
			const int64_t j = b.GetPlainInt();
			result = Val::Int(OP == Operator::OT_DIV ? i / j : i % j);
		}
		return true;
	}
	if (a.GetTag() == osk::Value::T_FLOAT) {
		const float x = a.AsFloat();
		const float y = b.AsFloat();
		if constexpr (OP == Operator::OT_ADD) {
			result = Val::Float(x + y);
		}
		else if constexpr (OP == Operator::OT_SUB) {
			result = Val::Float(x - y);
		}
		else if constexpr (OP == Operator::OT_MULT) {
			result = Val::Float(x * y);
		}
		else if constexpr (OP == Operator::OT_DIV) {
			if (y == 0.0f) {
				return false;
			}
			result = Val::Float(x / y);
		}
		else {
			return false;
		}
		return true;
	}
	return false;
}

// The slower half of arithmetic, for operands already evaluated, so nothing runs twice. It tests
// just b for Thrown; a has been tested by the callers where it can come from a call.
Val Interpreter::ArithmeticOf(
	const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, Val a, Val b) {
	if (b.IsThrown()) {
		return b;
	}
	Val result;
	// Tried again although QuickNumbers refused, since this one goes by Type() and not by the tag.
	if (QuickArithmetic(code.op, a, b, result)) {
		return result;
	}
	const auto* expression = static_cast<const program::Expression*>(code.node);
	try {
		return in.Arithmetic(ctx, ep, expression, code.op, a, b, false);
	} catch (const ValueError& e) {
		// A ValueError knows no place in the script; here it gets the operator's position and the
		// execution pointer.
		throw Exception(e.error_class, e.reason, ctx, expression->op->si, ep);
	}
}

// One instance for each operator and pair of leaf kinds. Two leaves are tried as they are stored;
// the other forms evaluate a fully before b, which keeps the script's order of effects.
template <int32_t OP, Interpreter::leaf_t KA, Interpreter::leaf_t KB>
Val Interpreter::ValueOfArithmeticBy(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	if constexpr (KA != Code::L_NONE && KB != Code::L_NONE) {
		// Two leaves, read again the general way unless both are numbers at
		// hand: reading one changes nothing.
		Val result;
		const Val a = HeldLeaf<KA>(code.a, in, ctx);
		const Val b = HeldLeaf<KB>(code.b, in, ctx);
		if (QuickNumbers<OP>(a, b, result)) {
			return result;
		}
		if (BothHeld(a, b)) {
			// As the general steps read them (texts, mixed types).
			return ArithmeticOf(code, in, ctx, ep, a, b);
		}
		// At least one leaf is undeclared or must be followed. The instance without leaf kinds
		// asks the operands' own codes, which do that.
		return ValueOfArithmeticBy<OP, Code::L_NONE, Code::L_NONE>(code, in, ctx, ep);
	}
	else {
		const Val a = OperandOf<KA>(code.a, in, ctx, ep);
		if constexpr (KA == Code::L_NONE) {
			// An error of a call in a, which b must not follow.
			if (a.IsThrown()) {
				return a;
			}
		}
		const Val b = OperandOf<KB>(code.b, in, ctx, ep);
		Val result;
		// A Thrown in b is caught a step later: it is no number, so QuickNumbers refuses and
		// ArithmeticOf hands it back.
		if (QuickNumbers<OP>(a, b, result)) {
			return result;
		}
		return ArithmeticOf(code, in, ctx, ep, a, b);
	}
}

// Adds a chain from left to right but joins neighbouring texts in one go, so that a + b + c + d
// with four short texts makes one new text instead of three. Where numbers come first it adds as
// usual: for i + j + "a" with 1 and 2, the 3 is computed before "a" is added.
Val Interpreter::ValueOfJoins(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	// The additions from this one down its left operands, the first to run
	// last; a longer chain's rest is one operand, made the same way.
	constexpr size_t MAX_STEPS = 32;
	const Code* steps[MAX_STEPS];
	size_t count = 0;
	// Collects the steps from the outermost inwards, so steps[count - 1] holds the leftmost
	// operand. A folded left side has a leaf and stops the walk, as its value is ready.
	for (const Code* step = &code;; step = step->a) {
		steps[count++] = step;
		const Code* left = step->a;
		if (count == MAX_STEPS || !left || left->leaf != Code::L_NONE || left->op != Operator::OT_ADD) {
			break;
		}
	}
	Val result = OperandValue(steps[count - 1]->a, in, ctx, ep);
	if (result.IsThrown()) {
		return result;
	}
	// The texts not joined onto result yet: while result is a text that no
	// join made long, texts that are no such views follow it as they come.
	// Nothing frees them meanwhile: what runs for the later operands frees
	// only what it made itself.
	std::string_view pieces[MAX_STEPS + 1];
	size_t waiting = 0;
	const auto is_short_text = [](const Val& value) {
		return value.Type() == Value::T_STRING && !static_cast<const value::String*>(value.GetObject())->IsView();
	};
	// Call this while result is a text: pieces[0] was left free for it, and the waiting texts
	// stand from 1 to waiting. With two waiting, Concat gets three pieces and result becomes the
	// joined text.
	const auto join_waiting = [&]() {
		pieces[0] = static_cast<const value::String*>(result.GetObject())->View();
		result = value::String::Concat(in.space, pieces, waiting + 1);
		waiting = 0;
	};
	bool gathering = is_short_text(result);
	// Runs from the innermost addition to this one. Operands are evaluated in the order written
	// even while their texts are still waiting to be joined.
	for (size_t i = count; i-- > 0;) {
		const Code& step = *steps[i];
		const Val b = OperandValue(step.b, in, ctx, ep);
		if (b.IsThrown()) {
			return b;
		}
		if (gathering && is_short_text(b)) {
			pieces[++waiting] = static_cast<const value::String*>(b.GetObject())->View();
			continue;
		}
		// b cannot wait with the others, so what stands before it must be joined first; adding b
		// to result alone would lose the waiting texts.
		if (waiting > 0) {
			join_waiting();
		}
		Val sum;
		if (!QuickNumbers<Operator::OT_ADD>(result, b, sum)) {
			sum = ArithmeticOf(step, in, ctx, ep, result, b);
		}
		result = sum;
		// Decided anew after each real addition: a sum that became a short text starts the
		// gathering, a number or a long text does not.
		gathering = is_short_text(result);
	}
	if (waiting > 0) {
		join_waiting();
	}
	return result;
}

// Turns a test into a value. The test gives a plain bool, so there is no room for a Val::Thrown
// here.
Val Interpreter::ValueOfTest(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	return Val::Bool(code.test(code, in, ctx, ep));
}

// Finds the truth of the condition as cheaply as it can and then runs one alternative; the other
// is not evaluated.
Val Interpreter::ValueOfTernary(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	const Code& condition = *code.a;
	bool truth = false;
	if (condition.value == ValueOfTest) {
		// A comparison or logic gives its truth as its value.
		truth = condition.test(condition, in, ctx, ep);
	}
	else {
		// A name or literal holding a bool is read in place; anything else,
		// and what the condition refuses, by the general steps.
		Val value;
		bool held = false;
		switch (condition.leaf) {
			case Code::L_LITERAL:
				held = QuickLeaf<Code::L_LITERAL>(&condition, in, ctx, value);
				break;
			case Code::L_FRAME:
				held = QuickLeaf<Code::L_FRAME>(&condition, in, ctx, value);
				break;
			case Code::L_SLOT:
				held = QuickLeaf<Code::L_SLOT>(&condition, in, ctx, value);
				break;
			default:
				break;
		}
		// The whole ternary goes to the general steps. Up to here at most a leaf was read, so
		// evaluating the condition again repeats no effect.
		if (!held || value.Type() != Value::T_BOOL) {
			return in.GenericValue(ctx, ep, code.node);
		}
		truth = value.AsBool();
	}
	const Code& chosen = truth ? *code.place_a : *code.place_b;
	// The alternative is run through its own value function, so what it gives, nothing included,
	// is what the ternary gives.
	return chosen.value(chosen, in, ctx, ep);
}

Val Interpreter::ValueOfGeneric(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	return in.GenericValue(ctx, ep, code.node);
}

// The last branch stands for OT_GTE. For floats these are the C++ comparisons, so with a NaN on
// either side just OT_NE is true.
template <int32_t OP, typename T>
[[gnu::always_inline]] inline bool Interpreter::Compared(T x, T y) {
	if constexpr (OP == Operator::OT_EQ) {
		return x == y;
	}
	else if constexpr (OP == Operator::OT_NE) {
		return x != y;
	}
	else if constexpr (OP == Operator::OT_LT) {
		return x < y;
	}
	else if constexpr (OP == Operator::OT_LTE) {
		return x <= y;
	}
	else if constexpr (OP == Operator::OT_GT) {
		return x > y;
	}
	else {
		return x >= y;
	}
}

// The return value says whether the two could be compared here and result holds the answer; a
// false return must not be read as a false comparison.
template <int32_t OP>
[[gnu::always_inline]] inline bool Interpreter::QuickComparison(const Val& a, const Val& b, bool& result) {
	if (a.GetTag() != b.GetTag()) {
		return false;
	}
	if (a.GetTag() == osk::Value::T_INT) {
		result = Compared<OP>(a.GetPlainInt(), b.GetPlainInt());
		return true;
	}
	if (a.GetTag() == osk::Value::T_FLOAT) {
		result = Compared<OP>(a.AsFloat(), b.AsFloat());
		return true;
	}
	return false;
}

// Unlike arithmetic this does not look for Val::Thrown, because a bool could not carry it on.
// MarkNestedCalls keeps to that by not marking calls below a comparison.
template <int32_t OP, Interpreter::leaf_t KA, Interpreter::leaf_t KB>
bool Interpreter::TestComparisonBy(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	if constexpr (KA != Code::L_NONE && KB != Code::L_NONE) {
		// As for arithmetic of two leaves.
		bool result = false;
		const Val a = HeldLeaf<KA>(code.a, in, ctx);
		const Val b = HeldLeaf<KB>(code.b, in, ctx);
		if (QuickComparison<OP>(a, b, result)) {
			return result;
		}
		if (BothHeld(a, b)) {
			return ComparisonOf(code, in, ctx, ep, a, b);
		}
		return TestComparisonBy<OP, Code::L_NONE, Code::L_NONE>(code, in, ctx, ep);
	}
	else {
		const Val a = OperandOf<KA>(code.a, in, ctx, ep);
		const Val b = OperandOf<KB>(code.b, in, ctx, ep);
		bool result = false;
		if (QuickComparison<OP>(a, b, result)) {
			return result;
		}
		return ComparisonOf(code, in, ctx, ep, a, b);
	}
}

bool Interpreter::TestComparison(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	const Val a = OperandValue(code.a, in, ctx, ep);
	const Val b = OperandValue(code.b, in, ctx, ep);
	return ComparisonOf(code, in, ctx, ep, a, b);
}

// Compares operands that are already evaluated. Ints are settled here by the operator, the default
// being OT_GTE; everything else goes to Compare, whose ValueError is given the operator's
// position.
bool Interpreter::ComparisonOf(
	const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, Val a, Val b) {
	if (a.IsInt() && b.IsInt()) {
		const int64_t x = a.AsInt();
		const int64_t y = b.AsInt();
		switch (code.op) {
			case Operator::OT_EQ:
				return x == y;
			case Operator::OT_NE:
				return x != y;
			case Operator::OT_LT:
				return x < y;
			case Operator::OT_LTE:
				return x <= y;
			case Operator::OT_GT:
				return x > y;
			default:
				return x >= y;
		}
	}
	try {
		return in.Compare(a, b, code.op);
	} catch (const ValueError& e) {
		throw Exception(
			e.error_class, e.reason, ctx, static_cast<const program::Expression*>(code.node)->op->si, ep);
	}
}

// Asks the operand's test and not its value, so an operand that is no bool is refused by its own
// test.
bool Interpreter::TestNot(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	return !code.b->test(*code.b, in, ctx, ep);
}

// The right side's test is reached just when the left one is true. A right side that is no bool is
// thus no error while the left one is false.
bool Interpreter::TestAnd(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	return code.a->test(*code.a, in, ctx, ep) && code.b->test(*code.b, in, ctx, ep);
}

// Mirrors TestAnd: once the left side is true the right one is not run, and its effects and errors
// do not happen.
bool Interpreter::TestOr(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	return code.a->test(*code.a, in, ctx, ep) || code.b->test(*code.b, in, ctx, ep);
}

bool Interpreter::TestInner(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	return code.a->test(*code.a, in, ctx, ep);
}

// The test of codes without a better one. There is no conversion: an int 1 as a condition throws
// EC_TYPE just as a text does.
bool Interpreter::TestValue(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	const Val value = code.value(code, in, ctx, ep);
	if (value.Type() != Value::T_BOOL) {
		throw Exception(EC_TYPE, "Expected bool, found: " + code.node->ToString(), ctx, code.node->si, ep);
	}
	return value.AsBool();
}

bool Interpreter::TestGeneric(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	return in.GenericBool(ctx, ep, code.node);
}

// SIGNAL asks the callee to give a script error back as Val::Thrown instead of throwing it. It may
// be true only where the caller tests for that value, as the codes marked by MarkNestedCalls do.
template <bool SIGNAL>
Val Interpreter::RawCall(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	// As EvaluateOperand evaluates a call.
	const auto* call = static_cast<const program::Call*>(code.node);
	try {
		if (code.variable) {
			// The callee read as EvaluateCall reads it, and a builtin's quick
			// way taken at once, as CallNative takes it.
			const auto* var = in.FindVariable(ctx, code.variable);
			// A name that is not found, or holds something that must first be followed, is left to
			// EvaluateCall, which looks the callee up again.
			if (var && var->value.Type() == Value::T_CALLABLE) {
				// Held in a local because the call may assign the variable or remove it while the
				// callee is still needed.
				const Val callee = var->value;
				auto* callable = static_cast<value::Callable*>(callee.GetObject());
				if (callable->Kind() == value::Callable::CK_NATIVE && static_cast<callable::Native*>(callable)->quick) {
					return in.CallQuick(ctx, ep, call, static_cast<callable::Native*>(callable));
				}
				return in.CallCallee(ctx, ep, call, callee, SIGNAL);
			}
		}
		return in.EvaluateCall(ctx, ep, call, SIGNAL);
	} catch (const ValueError& e) {
		throw Exception(e.error_class, e.reason, ctx, call->si, ep);
	}
}

Val Interpreter::ValueOfCall(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	// As GenericValue evaluates a call.
	const Val value = RawCall<false>(code, in, ctx, ep);
	return IsPlain(value) ? value : in.Deref(ctx, code.node->si, ep, value);
}

// The call's code is in code.a, but following the result is reported at code.node, the expression
// around it.
Val Interpreter::ValueOfBareCall(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	// As GenericValue evaluates an expression of a call alone.
	const Val value = RawCall<false>(*code.a, in, ctx, ep);
	return IsPlain(value) ? value : in.Deref(ctx, code.node->si, ep, value);
}

Val Interpreter::ValueOfNestedCall(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	const Val value = RawCall<true>(code, in, ctx, ep);
	return IsPlain(value) ? value : in.Deref(ctx, code.node->si, ep, value);
}

// Decides what becomes of an error a marked call has left in m_thrown. If a try of this function
// or the function's caller takes signals, the statement ends its block with Val::Thrown and
// m_thrown stays for whoever takes it; otherwise the error turns into a C++ exception here.
Val Interpreter::NestedThrown(const Code& code, Interpreter& in, bool* returned) {
	if (returned && (code.in_try || in.m_signal)) {
		*returned = true;
		return Val::Thrown();
	}
	// Nothing between the call and here takes errors: thrown on from here
	// as from the call.
	const std::unique_ptr<Exception> e = std::move(in.m_thrown);
	throw Exception(*e);
}

// Reads a variable as the container of a property: a reference it holds is followed one step. The
// result need not be an object, and callers must test its type before casting.
Val Interpreter::ObjectOf(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	Val container;
	if (code.is_this) {
		// The reference "this" is would be followed at once.
		container = ctx->GetThisTarget();
	}
	if (container.IsNothing()) {
		container = ContainerOf(code, in, ctx, ep);
	}
	if (container.Type() == Value::T_VALUEREF) {
		container = static_cast<value::ValueRef*>(container.GetObject())->target;
	}
	return container;
}

// Reads the container's variable as it stands, without following a reference. code.node has to be
// a Variable, which Make and IsRowOfVariable have checked for the codes that come here.
Val Interpreter::ContainerOf(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	if (code.is_this) {
		// As ReadVariable reads it where the scope has one.
		if (Value* value = ctx->GetThis()) {
			return value;
		}
	}
	switch (code.leaf) {
		case Code::L_FRAME: {
			const Val& value = in.m_frame->vars[code.index].value;
			if (!value.IsNothing()) {
				return value;
			}
			break;
		}
		case Code::L_SLOT:
			if (const auto* var = ctx->FindSlot(code.names, code.index)) {
				return var->value;
			}
			break;
		default:
			break;
	}
	return in.ReadVariable(ctx, ep, static_cast<const program::Variable*>(code.node));
}

Val Interpreter::ValueOfChild(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	const Val container = ObjectOf(*code.a, in, ctx, ep);
	if (container.Type() != Value::T_OBJECT) {
		// Reading the variable again changes nothing; the general steps
		// refuse it as they would.
		return in.GenericValue(ctx, ep, code.node);
	}
	// Looks the key up with this code's own key_site, then follows the property if it is no plain
	// value. The 1 handed to Deref counts the step already made to reach the property.
	const Val property = PropertyOf(static_cast<const value::Object*>(container.GetObject()), *code.key, code.key_site);
	return IsPlain(property) ? property : in.Deref(ctx, code.node->si, ep, property, 1);
}

// Shares the container's part between reading and refusing. The error is thrown here and not left
// to the general steps, because those would evaluate the container again, and in f().x that would
// call f twice.
Val Interpreter::MemberOf(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	// As ChildObject takes an expression's value.
	const Val container = code.a->value(*code.a, in, ctx, ep);
	if (container.Type() != Value::T_OBJECT) {
		const auto* expression = static_cast<const program::Expression*>(code.node);
		throw Exception(
			EC_INVALID_DEREFERENCE, "Could not get ." + *code.key + " of non-object: " + Text(container), ctx,
			expression->op->si, ep);
	}
	return container;
}

Val Interpreter::ValueOfMember(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	const Val container = MemberOf(code, in, ctx, ep);
	const Val property = PropertyOf(static_cast<const value::Object*>(container.GetObject()), *code.key, code.key_site);
	return IsPlain(property) ? property : in.Deref(ctx, code.node->si, ep, property, 1);
}

// Gives the function in a call such as a.b(), with errors in following it placed at si, which the
// caller chooses. The container is a variable, so going to EvaluateExpression after all just reads
// it once more.
Val Interpreter::CalleeOf(
	const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, const si_t& si) {
	const Val container = ObjectOf(*code.a, in, ctx, ep);
	if (container.Type() != Value::T_OBJECT) {
		return in.Deref(ctx, si, ep, in.EvaluateExpression(ctx, ep, static_cast<const program::Expression*>(code.node), nullptr));
	}
	const Val property = PropertyOf(static_cast<const value::Object*>(container.GetObject()), *code.key, code.key_site);
	return IsPlain(property) ? property : in.Deref(ctx, si, ep, property, 1);
}

// Gives the function in a call such as a[i](). Array elements and ordinary properties are read in
// place; other pairs of container and subscript go through AtPlace and the reference it makes.
Val Interpreter::CalleeAt(
	const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, const si_t& si) {
	// As the subscript is evaluated: its index or key, then its container.
	const Val subscript = SubscriptOf(code.b, in, ctx, ep);
	const Val container = ContainerOf(*code.a, in, ctx, ep);
	Val element;
	if (subscript.IsPlainInt() && container.Type() == Value::T_ARRAY) {
		const auto* array = static_cast<const value::Array*>(container.GetObject());
		// A negative index becomes a huge unsigned one, -1 being 2^64 - 1, so one comparison with
		// the size covers both ends. Outside the array the element is undefined.
		const auto index = static_cast<uint64_t>(subscript.GetPlainInt());
		element = index < array->Size() ? array->At(index) : Val::Undefined();
	}
	else if (subscript.Type() == Value::T_STRING && container.Type() == Value::T_OBJECT &&
		!IsContextKey(static_cast<const value::String*>(subscript.GetObject())->Text())) {
		element = PropertyOf(static_cast<const value::Object*>(container.GetObject()),
			static_cast<const value::String*>(subscript.GetObject())->Text());
	}
	else {
		// The reference the subscript gives, as the general steps make it.
		const auto* expression = static_cast<const program::Expression*>(code.node);
		Val ref;
		try {
			ref = in.AtPlace(ctx, ep, expression, IndexOf(subscript), container, nullptr, nullptr, nullptr);
		} catch (const ValueError& e) {
			throw Exception(e.error_class, e.reason, ctx, expression->op->si, ep);
		}
		return in.Deref(ctx, si, ep, ref);
	}
	// The reference to it is followed already.
	return IsPlain(element) ? element : in.Deref(ctx, si, ep, element, 1);
}

// Gives an index or key that IndexOf accepts. Leaves holding an int or a text are taken as they
// are; the other ways end in CheckIndex or EvaluateIndex, which check the value.
Val Interpreter::SubscriptOf(const Code* code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	switch (code->leaf) {
		case Code::L_LITERAL:
		case Code::L_FRAME:
		case Code::L_SLOT: {
			const Val value = code->leaf == Code::L_LITERAL ? code->literal
				: code->leaf == Code::L_FRAME				? in.m_frame->vars[code->index].value
				: [&]() {
					  const auto* var = ctx->FindSlot(code->names, code->index);
					  return var ? var->value : Val();
				  }();
			// An integer or a text is the subscript as CheckIndex gives it.
			if (value.IsPlainInt() || (value.IsObject() && value.GetObject()->type == Value::T_STRING)) {
				return value;
			}
			break;
		}
		default:
			// RunValue marks arithmetic, comparisons and logic, and is_element an element of a
			// variable. For these the value function does the evaluating, and just a result that
			// is no plain int needs CheckIndex.
			if (code->run == RunValue || code->is_element) {
				// What EvaluateIndex evaluates: the expression's value.
				const Val value = code->value(*code, in, ctx, ep);
				return value.IsPlainInt() ? value : in.CheckIndex(ctx, ep, code->node, value);
			}
			break;
	}
	return in.EvaluateIndex(ctx, ep, code->node);
}

// Tries the known place first and falls back to ContainerOf for an undeclared variable or a name
// without a known place.
template <Interpreter::leaf_t KIND>
[[gnu::always_inline]] inline Val Interpreter::ContainerIn(
	const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	if constexpr (KIND == Code::L_FRAME) {
		const Val& value = in.m_frame->vars[code.index].value;
		if (!value.IsNothing()) {
			return value;
		}
	}
	else if constexpr (KIND == Code::L_SLOT) {
		if (const auto* var = ctx->FindSlot(code.names, code.index)) {
			return var->value;
		}
	}
	return ContainerOf(code, in, ctx, ep);
}

// The quick way is for plain ints alone. Anything else, texts included, is read again by
// SubscriptOf, which changes nothing as the operand is a leaf.
template <Interpreter::leaf_t KIND>
[[gnu::always_inline]] inline Val Interpreter::SubscriptIn(
	const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	if constexpr (KIND != Code::L_NONE) {
		const Val value = HeldLeaf<KIND>(&code, in, ctx);
		if (value.IsPlainInt()) {
			return value;
		}
	}
	return SubscriptOf(&code, in, ctx, ep);
}

// The short way for an int index within an array. An index outside it, an element to be followed
// or another container goes to ElementOf with the same subscript and container, so neither is
// evaluated again.
[[gnu::always_inline]] inline Val Interpreter::TakeElement(
	const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, const Val& subscript,
	const Val& container) {
	if (subscript.IsPlainInt() && container.Type() == Value::T_ARRAY) {
		const auto* array = static_cast<const value::Array*>(container.GetObject());
		const auto index = static_cast<uint64_t>(subscript.GetPlainInt());
		if (index < array->Size()) {
			const Val element = array->At(index);
			if (IsPlain(element)) {
				return element;
			}
		}
	}
	return ElementOf(code, in, ctx, ep, subscript, container);
}

// Writes straight into an array that holds ints or floats when the value is of that same kind.
// Storing a float in an array of ints, or writing past the end, goes to AssignElement.
[[gnu::always_inline]] inline Val Interpreter::PutElement(
	const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, const Val& value,
	const Val& subscript, const Val& container) {
	if (subscript.IsPlainInt() && container.Type() == Value::T_ARRAY) {
		auto* array = static_cast<value::Array*>(container.GetObject());
		const auto index = static_cast<uint64_t>(subscript.GetPlainInt());
		if (index < array->Size()) {
			if (array->HoldsIntegers() && value.IsPlainInt()) {
				array->PutInteger(index, value.GetPlainInt());
				return value;
			}
			if (array->HoldsFloats() && value.GetTag() == Value::T_FLOAT) {
				array->PutFloat(index, value.AsFloat());
				return value;
			}
		}
	}
	return AssignElement(code, in, ctx, ep, value, subscript, container);
}

// The subscript is evaluated before the container is read. If in a[f()] the call assigns a, the
// element is taken from the new array.
template <Interpreter::leaf_t KC, Interpreter::leaf_t KS>
Val Interpreter::ValueOfAt(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	const Val subscript = SubscriptIn<KS>(*code.b, in, ctx, ep);
	const Val container = ContainerIn<KC>(*code.a, in, ctx, ep);
	return TakeElement(code, in, ctx, ep, subscript, container);
}

// Gives the row of m[i][j] without making a reference where m is an array and i lies within it.
// raw tells the caller which of two things it got: false for the element itself, true for what
// AtPlace returned, which has to go to AtRaw.
Val Interpreter::RowOf(const Code& inner, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool& raw) {
	// As the general steps evaluate the inner element as it stands: its
	// subscript, then its container.
	const Val subscript = SubscriptOf(inner.b, in, ctx, ep);
	const Val container = ContainerOf(*inner.a, in, ctx, ep);
	if (subscript.IsPlainInt() && container.Type() == Value::T_ARRAY) {
		const auto* array = static_cast<const value::Array*>(container.GetObject());
		const auto index = static_cast<uint64_t>(subscript.GetPlainInt());
		if (index < array->Size()) {
			// What the reference they make would give.
			raw = false;
			return array->At(index);
		}
	}
	const auto* expression = static_cast<const program::Expression*>(inner.node);
	raw = true;
	try {
		return in.AtPlace(ctx, ep, expression, IndexOf(subscript), container, nullptr, nullptr, nullptr);
	} catch (const ValueError& e) {
		throw Exception(e.error_class, e.reason, ctx, expression->op->si, ep);
	}
}

// Used where the element's place is wanted and not its content, so nothing is dereferenced here,
// unlike in ValueOfAt.
Val Interpreter::RunElement(
	const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool*) {
	// As the general steps give it as it stands: the reference to the place,
	// from its subscript and then its container.
	const Val subscript = SubscriptOf(code.b, in, ctx, ep);
	const Val container = ContainerOf(*code.a, in, ctx, ep);
	const auto* expression = static_cast<const program::Expression*>(code.node);
	try {
		return in.AtPlace(ctx, ep, expression, IndexOf(subscript), container, nullptr, nullptr, nullptr);
	} catch (const ValueError& e) {
		throw Exception(e.error_class, e.reason, ctx, expression->op->si, ep);
	}
}

// For m[i][j] the order is j, then i, then m. The outer subscript comes first because an element
// evaluates its subscript before its container, and here the container is the inner element.
Val Interpreter::ValueOfAtOfAt(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	const Val subscript = SubscriptOf(code.b, in, ctx, ep);
	bool raw = false;
	const Val row = RowOf(*code.a, in, ctx, ep, raw);
	if (!raw) {
		return TakeElement(code, in, ctx, ep, subscript, row);
	}
	const auto* expression = static_cast<const program::Expression*>(code.node);
	size_t steps = 0;
	Val element;
	try {
		element = in.AtRaw(ctx, ep, expression, IndexOf(subscript), row, &steps, nullptr, nullptr);
	} catch (const ValueError& e) {
		throw Exception(e.error_class, e.reason, ctx, expression->op->si, ep);
	}
	// AtRaw has counted the references it followed in steps, and Deref goes on from that count.
	return in.Deref(ctx, code.node->si, ep, element, steps);
}

// Evaluates the right side, then j, then i and m, and stores last. A change that one of these
// makes to m is therefore seen by the write.
Val Interpreter::RunAssignAtOfAt(
	const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool*) {
	const Val value = OperandValue(code.b, in, ctx, ep);
	const Val subscript = SubscriptOf(code.place_b, in, ctx, ep);
	bool raw = false;
	const Val row = RowOf(*code.place_a, in, ctx, ep, raw);
	if (!raw) {
		return PutElement(code, in, ctx, ep, value, subscript, row);
	}
	const auto* place = static_cast<const program::Expression*>(static_cast<const program::Expression*>(code.node)->a);
	const si_t& si = place->si;
	Val ref;
	try {
		ref = in.AtRaw(ctx, ep, place, IndexOf(subscript), row, nullptr, &value, &si);
	} catch (const ValueError& e) {
		throw Exception(e.error_class, e.reason, ctx, place->op->si, ep);
	}
	// AtRaw was given the value as well; when it returns nothing there is no write left to do
	// here.
	if (!ref.IsNothing()) {
		in.WriteByRef(ctx, si, ep, ref, value);
	}
	return value;
}

// The fuller way for an element already known by subscript and container: arrays with any int,
// objects with an ordinary key, and AtPlace for the rest. It evaluates no operand, so it can
// follow TakeElement without repeating effects.
Val Interpreter::ElementOf(
	const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, Val subscript, Val container) {
	const auto* expression = static_cast<const program::Expression*>(code.node);
	if (subscript.IsInt() && container.Type() == Value::T_ARRAY) {
		const auto* array = static_cast<const value::Array*>(container.GetObject());
		const auto index = static_cast<uint64_t>(subscript.AsInt());
		// An index outside the array is no error when read: it gives undefined. A write outside it
		// takes another way, see AssignElement.
		const Val element = index < array->Size() ? array->At(index) : Val::Undefined();
		return IsPlain(element) ? element : in.Deref(ctx, code.node->si, ep, element, 1);
	}
	if (subscript.Type() == Value::T_STRING && container.Type() == Value::T_OBJECT) {
		// A property by its key, as IndexValue reads it.
		const std::string& key = static_cast<const value::String*>(subscript.GetObject())->Text();
		if (!IsContextKey(key)) {
			const Val property = PropertyOf(static_cast<const value::Object*>(container.GetObject()), key);
			return IsPlain(property) ? property : in.Deref(ctx, code.node->si, ep, property, 1);
		}
	}
	size_t steps = 0;
	Val element;
	try {
		element = in.AtPlace(ctx, ep, expression, IndexOf(subscript), container, &steps, nullptr, nullptr);
	} catch (const ValueError& e) {
		throw Exception(e.error_class, e.reason, ctx, expression->op->si, ep);
	}
	return in.Deref(ctx, code.node->si, ep, element, steps);
}

// The right side is evaluated before the container is looked up, so in a.b = f() the object is the
// one a holds after the call.
Val Interpreter::RunAssignChild(
	const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool*) {
	const auto* expression = static_cast<const program::Expression*>(code.node);
	const Val value = OperandValue(code.b, in, ctx, ep);
	const Val container = ObjectOf(*code.place_a, in, ctx, ep);
	if (container.Type() != Value::T_OBJECT) {
		// The general steps from the value on, which refuse it.
		return in.AssignValue(ctx, ep, expression, value);
	}
	const si_t& si = expression->a->si;
	try {
		static_cast<value::Object*>(container.GetObject())->Set(*code.key, code.key_site, value, in.space, ctx, si, ep);
	} catch (const ValueError& e) {
		throw Exception(e.error_class, e.reason, ctx, si, ep);
	}
	return value;
}

// Like RunAssignChild, but with a container that is computed. It throws by itself when that is no
// object, since going back to the general steps would compute the container a second time.
Val Interpreter::RunAssignMember(
	const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool*) {
	const auto* expression = static_cast<const program::Expression*>(code.node);
	const auto* place = static_cast<const program::Expression*>(expression->a);
	const Val value = OperandValue(code.b, in, ctx, ep);
	// As ChildObject takes the place's container.
	const Val container = code.place_a->value(*code.place_a, in, ctx, ep);
	if (container.Type() != Value::T_OBJECT) {
		throw Exception(
			EC_INVALID_DEREFERENCE, "Could not get ." + *code.key + " of non-object: " + Text(container), ctx,
			place->op->si, ep);
	}
	const si_t& si = place->si;
	try {
		static_cast<value::Object*>(container.GetObject())->Set(*code.key, code.key_site, value, in.space, ctx, si, ep);
	} catch (const ValueError& e) {
		throw Exception(e.error_class, e.reason, ctx, si, ep);
	}
	return value;
}

// Value, subscript, container, in this order, and then the store. The result is the value
// assigned, so that assignments can be chained.
template <Interpreter::leaf_t KC, Interpreter::leaf_t KS>
Val Interpreter::RunAssignAt(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool*) {
	const Val value = OperandValue(code.b, in, ctx, ep);
	const Val subscript = SubscriptIn<KS>(*code.place_b, in, ctx, ep);
	const Val container = ContainerIn<KC>(*code.place_a, in, ctx, ep);
	return PutElement(code, in, ctx, ep, value, subscript, container);
}

// The fuller way after PutElement, with everything evaluated. Just an index within the array is
// written here; one past the end goes to AtPlace together with the value.
Val Interpreter::AssignElement(
	const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, Val value, Val subscript,
	Val container) {
	const auto* place = static_cast<const program::Expression*>(code.node)->a;
	const auto* at = static_cast<const program::Expression*>(place);
	const si_t& si = place->si;
	if (subscript.IsInt() && container.Type() == Value::T_ARRAY) {
		auto* array = static_cast<value::Array*>(container.GetObject());
		const auto index = static_cast<uint64_t>(subscript.AsInt());
		if (index < array->Size()) {
			// A value the array cannot keep as it is gets boxed first. The caller still receives
			// the value itself and not the box.
			array->Put(index, array->KeepsInPlace(value) ? value : Val(in.Box(value)));
			return value;
		}
	}
	if (subscript.Type() == Value::T_STRING && container.Type() == Value::T_OBJECT) {
		// As IndexWrite sets a property by its key.
		const std::string& key = static_cast<const value::String*>(subscript.GetObject())->Text();
		if (!IsContextKey(key)) {
			try {
				static_cast<value::Object*>(container.GetObject())->Set(key, value, in.space, ctx, si, ep);
			} catch (const ValueError& e) {
				throw Exception(e.error_class, e.reason, ctx, si, ep);
			}
			return value;
		}
	}
	Val ref;
	try {
		ref = in.AtPlace(ctx, ep, at, IndexOf(subscript), container, nullptr, &value, &si);
	} catch (const ValueError& e) {
		throw Exception(e.error_class, e.reason, ctx, at->op->si, ep);
	}
	// A reference that comes back is still to be written through; nothing means there is no write
	// left to do.
	if (!ref.IsNothing()) {
		in.WriteByRef(ctx, si, ep, ref, value);
	}
	return value;
}

// Where nobody takes signals the general steps throw a C++ exception. Otherwise the error is
// stored in m_thrown and the statement returns Val::Thrown, which spares the cost of unwinding for
// errors caught close by.
Val Interpreter::RunThrow(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool* returned) {
	const auto* expression = static_cast<const program::Expression*>(code.node);
	if (!returned || !(code.in_try || in.m_signal)) {
		return in.GenericExpression(ctx, ep, expression, returned);
	}
	try {
		const std::string* error_class = nullptr;
		const std::string* reason = nullptr;
		in.ThrownBy(ctx, ep, expression, error_class, reason);
		in.m_thrown = std::make_unique<Exception>(*error_class, *reason, ctx, expression->op->si, ep);
	} catch (const ValueError& e) {
		throw Exception(e.error_class, e.reason, ctx, expression->op->si, ep);
	}
	*returned = true;
	return Val::Thrown();
}

// signal asks for an error back as Val::Thrown, and deref for the value itself where the call
// gives a reference. Callers must test the result for Thrown before they use it as a value.
Val Interpreter::SiteCall(
	const Code& call, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool signal, bool deref) {
	// As EvaluateOperand and, for a value, GenericValue take a call.
	Val value;
	try {
		value = in.EvaluateCall(ctx, ep, static_cast<const program::Call*>(call.node), signal);
	} catch (const ValueError& e) {
		throw Exception(e.error_class, e.reason, ctx, call.node->si, ep);
	}
	return !deref || IsPlain(value) ? value : in.Deref(ctx, call.node->si, ep, value);
}

Val Interpreter::RunCall(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool* returned) {
	// The signal is asked for just when returned is there and a try or the caller takes it. The
	// unconditional write to *returned below rests on this: a Thrown comes back because it was
	// asked for.
	const Val value = SiteCall(*code.a, in, ctx, ep, returned && (code.in_try || in.m_signal), false);
	if (value.IsThrown()) {
		*returned = true;
	}
	return value;
}

// Without an operand it returns nothing. The operand's own code is called, and a Thrown from a
// marked call inside it goes to NestedThrown, which either passes it on or throws.
Val Interpreter::RunReturn(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool* returned) {
	// As EvaluateOperator returns, its errors placed as GenericExpression
	// places them.
	Val value;
	if (code.b) {
		try {
			value = code.b->value(*code.b, in, ctx, ep);
		} catch (const ValueError& e) {
			throw Exception(
				e.error_class, e.reason, ctx, static_cast<const program::Expression*>(code.node)->op->si, ep);
		}
		if (value.IsThrown()) {
			return NestedThrown(code, in, returned);
		}
	}
	if (returned) {
		*returned = true;
	}
	return value;
}

// Needs no test for Thrown: an error given back and an ordinary value both end the function's
// block in the same way, with returned set.
Val Interpreter::RunReturnCall(
	const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool* returned) {
	// As EvaluateOperator returns.
	const Val value = SiteCall(*code.b, in, ctx, ep, returned && (code.in_try || in.m_signal), true);
	if (returned) {
		*returned = true;
	}
	return value;
}

Val Interpreter::RunAssignCall(
	const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool* returned) {
	Val value = SiteCall(*code.b, in, ctx, ep, returned && (code.in_try || in.m_signal), true);
	if (value.IsThrown()) {
		*returned = true;
		return value;
	}
	if (value.IsNothing()) {
		value = Val::Undefined();
	}
	// The variable is looked for after the call, which may have declared or removed names. A
	// constant or a name not found goes to WriteVariable, which deals with both.
	if (auto* var = TargetOf<P_ANY>(code, in, ctx); var && !var->is_const) {
		var->value = value;
	}
	else {
		in.WriteVariable(ctx, ep, code.variable, code.variable->si, value);
	}
	return value;
}

Val Interpreter::RunDeclareCall(
	const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool* returned) {
	Val value = SiteCall(*code.b, in, ctx, ep, returned && (code.in_try || in.m_signal), true);
	if (value.IsThrown()) {
		*returned = true;
		return value;
	}
	if (value.IsNothing()) {
		value = Val::Undefined();
	}
	const auto* variable = code.variable;
	// The last argument is true unless the variable carries VH_CREATE_VAR, so of the two declaring
	// hints just VH_CREATE_CONST alone makes a constant.
	in.DeclareVariable(ctx, ep, variable, variable->si, value, !(variable->hints & program::Variable::VH_CREATE_VAR));
	return value;
}

Val Interpreter::RunCompoundCall(
	const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool* returned) {
	const auto* variable = code.variable;
	const auto* held = TargetOf<P_ANY>(code, in, ctx);
	// Copied before the call, so the old value counts: with s = 1, s += f() gives 3 if f returns
	// 2, even when f sets s to 10. The pointer held is not used after the call, as the variable
	// may have moved or gone.
	Val current = held ? held->value : in.ReadVariable(ctx, ep, variable);
	if (!IsPlain(current)) {
		current = in.Deref(ctx, variable->si, ep, current);
	}
	Val right = SiteCall(*code.b, in, ctx, ep, returned && (code.in_try || in.m_signal), true);
	if (right.IsThrown()) {
		*returned = true;
		return right;
	}
	if (right.IsNothing()) {
		right = Val::Undefined();
	}
	if (current.IsNothing()) {
		current = Val::Undefined();
	}
	const Val result = CompoundOf(code, in, ctx, ep, current, right);
	// Found again: the right side may have declared or removed names.
	if (auto* var = TargetOf<P_ANY>(code, in, ctx); var && !var->is_const) {
		var->value = result;
	}
	else {
		in.WriteVariable(ctx, ep, variable, variable->si, result);
	}
	return result;
}

// Casts the node to an Expression, so although Make sets this run on all codes at first, it may be
// called just for those made from expressions.
Val Interpreter::RunGeneric(
	const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool* returned) {
	return in.GenericExpression(ctx, ep, static_cast<const program::Expression*>(code.node), returned);
}

// Make chooses this for a frame or slot variable alone. One not declared yet falls through to the
// general steps, which look further out or refuse the name.
Val Interpreter::RunBareVariable(
	const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool* returned) {
	// What the name holds, as ReadVariable reads it: not dereferenced.
	const Code& leaf = *code.a;
	if (leaf.leaf == Code::L_FRAME) {
		const Val& value = in.m_frame->vars[leaf.index].value;
		if (!value.IsNothing()) {
			return value;
		}
	}
	else if (const auto* var = ctx->FindSlot(leaf.names, leaf.index)) {
		return var->value;
	}
	return RunGeneric(code, in, ctx, ep, returned);
}

Val Interpreter::RunLoopControl(const Code& code, Interpreter&, context::Context*, ExecutionPointer&, bool* returned) {
	// As EvaluateOperator gives a "break" or "continue".
	if (returned) {
		*returned = true;
	}
	return code.literal;
}

// For expressions whose value and whose result as a statement are the same: arithmetic, tests and
// folded literals. There is nothing to signal, so returned is left untouched.
Val Interpreter::RunValue(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool*) {
	return code.value(code, in, ctx, ep);
}

// Gives the place to write, or null when the variable is not there yet. Callers must test is_const
// themselves and use WriteVariable in both cases; the pointer is good until script code runs
// again.
template <Interpreter::place_t PLACE>
context::Context::var_t* Interpreter::TargetOf(const Code& code, Interpreter& in, context::Context* ctx) {
	if constexpr (PLACE == P_SLOT) {
		return ctx->FindSlotToWrite(code.names, code.index);
	}
	else if constexpr (PLACE == P_FRAME) {
		auto& var = in.m_frame->vars[code.index];
		return var.value.IsNothing() ? nullptr : &var;
	}
	else {
		if (code.names) {
			return ctx->FindSlotToWrite(code.names, code.index);
		}
		const auto* scope = code.variable->scope;
		// P_ANY also serves frame variables when a call is on the right side. The frame is used
		// directly if no scope further out declares the name as well; with such scopes the search
		// has to decide which one is meant.
		if (scope && scope->in_frame && code.variable->outer.empty()) {
			auto& var = in.m_frame->vars[code.index];
			return var.value.IsNothing() ? nullptr : &var;
		}
		return in.FindVariableToWrite(ctx, code.variable);
	}
}

// Declares after the value is known, so the name on the right side of its own declaration is not
// this new variable yet.
Val Interpreter::RunDeclare(
	const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool* returned) {
	Val value = OperandValue(code.b, in, ctx, ep);
	if (value.IsThrown()) {
		return NestedThrown(code, in, returned);
	}
	const auto* variable = code.variable;
	in.DeclareVariable(ctx, ep, variable, variable->si, value, !(variable->hints & program::Variable::VH_CREATE_VAR));
	return value;
}

// With a leaf on the right the value is read and stored at once. Whatever stands in the way, a
// value to follow, an undeclared variable or a constant, leads to the instance without a leaf
// kind, where WriteVariable handles the write.
template <Interpreter::place_t PLACE, Interpreter::leaf_t KB>
Val Interpreter::RunAssign(
	const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool* returned) {
	if constexpr (KB != Code::L_NONE) {
		// A leaf's value, taken again the general way where it is not at hand.
		Val value;
		if (QuickLeaf<KB>(code.b, in, ctx, value)) {
			if (auto* var = TargetOf<PLACE>(code, in, ctx); var && !var->is_const) {
				var->value = value;
				return value;
			}
		}
		return RunAssign<PLACE, Code::L_NONE>(code, in, ctx, ep, returned);
	}
	const Val value = OperandOf<KB>(code.b, in, ctx, ep);
	if (value.IsThrown()) {
		return NestedThrown(code, in, returned);
	}
	if (auto* var = TargetOf<PLACE>(code, in, ctx); var && !var->is_const) {
		var->value = value;
	}
	else {
		in.WriteVariable(ctx, ep, code.variable, code.variable->si, value);
	}
	return value;
}

// Joins an operation and the store of its result in one function, so that v = a op b costs no call
// for the right side. Two leaves may be given up and read again; operands that are no leaves have
// run by then and go on with the values they gave.
template <Interpreter::place_t PLACE, int32_t OP, Interpreter::leaf_t KA, Interpreter::leaf_t KB>
Val Interpreter::RunAssignArithmetic(
	const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool* returned) {
	// The operation's code (code.b) as ValueOfArithmeticBy runs it.
	const Code& operation = *code.b;
	Val value;
	if constexpr (
		((PLACE == P_SLOT && KA == Code::L_SLOT) || (PLACE == P_FRAME && KA == Code::L_FRAME)) && KB != Code::L_NONE) {
		// With self set, one lookup serves both the read and the write. If v is 5, v = v + 2 reads
		// 5 and stores 7 through the same pointer; nothing can run in between, because the other
		// operand is a leaf.
		if (code.self) {
			// v = v op leaf: the variable is found once.
			auto* var = TargetOf<PLACE>(code, in, ctx);
			if (var && !var->is_const && QuickNumbers<OP>(var->value, HeldLeaf<KB>(operation.b, in, ctx), value)) {
				var->value = value;
				return value;
			}
			return RunAssign<PLACE, Code::L_NONE>(code, in, ctx, ep, returned);
		}
	}
	if constexpr (KA != Code::L_NONE && KB != Code::L_NONE) {
		if (!QuickNumbers<OP>(HeldLeaf<KA>(operation.a, in, ctx), HeldLeaf<KB>(operation.b, in, ctx), value)) {
			return RunAssign<PLACE, Code::L_NONE>(code, in, ctx, ep, returned);
		}
	}
	else {
		const Val a = OperandOf<KA>(operation.a, in, ctx, ep);
		if constexpr (KA == Code::L_NONE) {
			if (a.IsThrown()) {
				return NestedThrown(code, in, returned);
			}
		}
		// Not evaluated when a gave back an error, so its effects do not happen after one.
		const Val b = OperandOf<KB>(operation.b, in, ctx, ep);
		if (!QuickNumbers<OP>(a, b, value)) {
			value = ArithmeticOf(operation, in, ctx, ep, a, b);
			if (value.IsThrown()) {
				return NestedThrown(code, in, returned);
			}
		}
	}
	// Looked up after both operands, since a call among them may have changed which names exist.
	if (auto* var = TargetOf<PLACE>(code, in, ctx); var && !var->is_const) {
		var->value = value;
	}
	else {
		in.WriteVariable(ctx, ep, code.variable, code.variable->si, value);
	}
	return value;
}

// For a known place an int is stepped directly; other cases go to the P_ANY instance, which checks
// the type and reports errors. Nothing has been changed when it hands over.
template <Interpreter::place_t PLACE>
Val Interpreter::RunStep(
	const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool* returned) {
	if constexpr (PLACE != P_ANY) {
		auto* var = TargetOf<PLACE>(code, in, ctx);
		if (var && !var->is_const && var->value.IsPlainInt()) {
			const Val current = var->value;
			const auto old = static_cast<uint64_t>(current.GetPlainInt());
			// Unsigned, so that a step past the largest or smallest int wraps and is no undefined
			// signed overflow.
			const Val result = Val::Int(Wrap(code.op == Operator::OT_INC ? old + 1 : old - 1));
			var->value = result;
			// For i = 5, i++ leaves 6 in the variable and gives 5, while ++i leaves 6 and gives 6.
			return code.postfix ? current : result;
		}
		return RunStep<P_ANY>(code, in, ctx, ep, returned);
	}
	const auto* variable = code.variable;
	auto* var = TargetOf<PLACE>(code, in, ctx);
	const Val current = var ? var->value : ctx->GetVariable(variable->name, variable->hash, variable->si, ep);
	// What the variable holds is judged as it stands: a float or a text is refused with the
	// variable's name and position.
	if (current.Type() != Value::T_INT) {
		throw Exception(EC_TYPE, "Expected int, found: " + variable->ToString(), ctx, variable->si, ep);
	}
	const auto old = static_cast<uint64_t>(current.AsInt());
	const Val result = Val::Int(Wrap(code.op == Operator::OT_INC ? old + 1 : old - 1));
	if (var && !var->is_const) {
		var->value = result;
	}
	else {
		in.WriteVariable(ctx, ep, variable, variable->si, result);
	}
	return code.postfix ? current : result;
}

// Confirms that the code's test is the instance for exactly these leaf kinds. CountingLoop
// compares by itself and would otherwise bypass a different test; a bracketed condition has
// TestInner and is refused, as is OT_EQ.
template <Interpreter::leaf_t KA, Interpreter::leaf_t KB>
bool Interpreter::IsComparisonBy(const Code& test) {
	switch (test.op) {
		case Operator::OT_LT:
			return test.test == &TestComparisonBy<Operator::OT_LT, KA, KB>;
		case Operator::OT_LTE:
			return test.test == &TestComparisonBy<Operator::OT_LTE, KA, KB>;
		case Operator::OT_GT:
			return test.test == &TestComparisonBy<Operator::OT_GT, KA, KB>;
		case Operator::OT_GTE:
			return test.test == &TestComparisonBy<Operator::OT_GTE, KA, KB>;
		case Operator::OT_NE:
			return test.test == &TestComparisonBy<Operator::OT_NE, KA, KB>;
		default:
			return false;
	}
}

// Runs test, body and step without leaving the function, from the test on; what comes before the
// first test is up to the caller. With i from 0, i < 3 and i++, the body runs for 0, 1 and 2, and
// i is left at 3.
template <Interpreter::leaf_t KA, Interpreter::leaf_t KB, Interpreter::place_t PS>
void Interpreter::CountingLoop(
	context::Context* ctx, ExecutionPointer& ep, const program::Scope* body, const Code& test, const Code& step,
	const gc::Space::watermark_t& watermark) {
	const auto& elements = static_cast<const Block*>(body->compiled_body.get())->elements;
	const int32_t op = test.op;
	const bool up = step.op == Operator::OT_INC;
	for (;;) {
		// The test as TestComparisonBy takes it.
		const Val a = HeldLeaf<KA>(test.a, *this, ctx);
		const Val b = HeldLeaf<KB>(test.b, *this, ctx);
		bool go = false;
		if (a.IsPlainInt() && b.IsPlainInt()) {
			const int64_t x = a.GetPlainInt();
			const int64_t y = b.GetPlainInt();
			switch (op) {
				case Operator::OT_LT:
					go = x < y;
					break;
				case Operator::OT_LTE:
					go = x <= y;
					break;
				case Operator::OT_GT:
					go = x > y;
					break;
				case Operator::OT_GTE:
					go = x >= y;
					break;
				default:
					go = x != y;
					break;
			}
		}
		else {
			// A side stopped being a plain int, so the full test decides this turn. The loop
			// itself goes on, and later turns try the quick way again.
			go = test.test(test, *this, ctx, ep);
		}
		if (!go) {
			return;
		}
		for (const auto& element : elements) {
			// Given no returned flag, these statements cannot end the loop: a script error leaves
			// it as a C++ exception. That is why the body has to be plain.
			element.code->run(*element.code, *this, ctx, ep, nullptr);
		}
		// The step as RunStep takes it.
		auto* var = TargetOf<PS>(step, *this, ctx);
		if (var && !var->is_const && var->value.IsPlainInt()) {
			const auto old = static_cast<uint64_t>(var->value.GetPlainInt());
			var->value = Val::Int(Wrap(up ? old + 1 : old - 1));
		}
		else {
			step.run(step, *this, ctx, ep, nullptr);
		}
		// Frees what the turn made and nothing reaches any more, so memory does not grow with the
		// number of turns. No extra values need to be named as reachable, since the loop keeps
		// none of its own from one turn to the next.
		CollectSince(watermark, [](gc::Reachable&) {});
	}
}

// True means the loop has run to its end; false means nothing has run and the caller must take its
// ordinary loop. The body's block must be made ready and plain, which is not tested here.
bool Interpreter::RunCountingLoop(
	context::Context* ctx, ExecutionPointer& ep, const program::Scope* body, const Code& test, const Code& step,
	const gc::Space::watermark_t& watermark) {
	if (!test.a || !test.b || (step.op != Operator::OT_INC && step.op != Operator::OT_DEC) ||
		step.index != test.a->index) {
		return false;
	}
	// The two arguments carry their values in their types, so that the leaf kind and the place can
	// be used as template arguments inside the lambda. Just the right side's kind is left to a
	// switch.
	const auto by = [&](auto ka, auto ps) {
		constexpr leaf_t KA = decltype(ka)::value;
		constexpr place_t PS = decltype(ps)::value;
		switch (test.b->leaf) {
			case Code::L_LITERAL:
				if (IsComparisonBy<KA, Code::L_LITERAL>(test)) {
					CountingLoop<KA, Code::L_LITERAL, PS>(ctx, ep, body, test, step, watermark);
					return true;
				}
				return false;
			case Code::L_FRAME:
				if (IsComparisonBy<KA, Code::L_FRAME>(test)) {
					CountingLoop<KA, Code::L_FRAME, PS>(ctx, ep, body, test, step, watermark);
					return true;
				}
				return false;
			case Code::L_SLOT:
				if (IsComparisonBy<KA, Code::L_SLOT>(test)) {
					CountingLoop<KA, Code::L_SLOT, PS>(ctx, ep, body, test, step, watermark);
					return true;
				}
				return false;
			// A limit that is computed, such as n - 1 with a variable n, is no leaf and is
			// refused.
			default:
				return false;
		}
	};
	// The step must move the variable the test reads.
	if (test.a->leaf == Code::L_FRAME && step.run == &RunStep<P_FRAME>) {
		return by(std::integral_constant<leaf_t, Code::L_FRAME>(), std::integral_constant<place_t, P_FRAME>());
	}
	// Slots with the same index can belong to different scopes, so the scope is compared too.
	if (test.a->leaf == Code::L_SLOT && step.run == &RunStep<P_SLOT> && step.names == test.a->names) {
		return by(std::integral_constant<leaf_t, Code::L_SLOT>(), std::integral_constant<place_t, P_SLOT>());
	}
	return false;
}

// Reads the variable, then evaluates the right side, then writes. The value read first is the one
// used, even if the right side assigns the same variable.
template <Interpreter::place_t PLACE, int32_t OP, Interpreter::leaf_t KB>
Val Interpreter::RunCompound(
	const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool* returned) {
	const auto* variable = code.variable;
	const auto* held = TargetOf<PLACE>(code, in, ctx);
	Val current = held ? held->value : in.ReadVariable(ctx, ep, variable);
	if (!IsPlain(current)) {
		current = in.Deref(ctx, variable->si, ep, current);
	}
	const Val right = OperandOf<KB>(code.b, in, ctx, ep);
	if (current.IsNothing()) {
		current = Val::Undefined();
	}
	Val result;
	// For x %= 4 with x = 7 this is instantiated with OT_MOD and gives 3 at once. A Thrown on the
	// right is no number, so testing for it can wait until the quick way has refused.
	if (!QuickNumbers<OP>(current, right, result)) {
		if (right.IsThrown()) {
			return NestedThrown(code, in, returned);
		}
		result = CompoundOf(code, in, ctx, ep, current, right);
	}
	// Found again: the right side may have declared or removed names.
	if (auto* var = TargetOf<PLACE>(code, in, ctx); var && !var->is_const) {
		var->value = result;
	}
	else {
		in.WriteVariable(ctx, ep, variable, variable->si, result);
	}
	return result;
}

// Like ArithmeticOf, but with plain_op, since code.op holds the compound operator, and with true
// as Arithmetic's last argument. Thrown operands must have been sorted out by the caller, as both
// callers do.
Val Interpreter::CompoundOf(
	const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, Val current, Val right) {
	Val result;
	if (QuickArithmetic(code.plain_op, current, right, result)) {
		return result;
	}
	const auto* expression = static_cast<const program::Expression*>(code.node);
	try {
		return in.Arithmetic(ctx, ep, expression, code.plain_op, current, right, true);
	} catch (const ValueError& e) {
		throw Exception(e.error_class, e.reason, ctx, expression->op->si, ep);
	}
}

}  // namespace osk::runner
