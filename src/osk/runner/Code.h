#pragma once

#include <cstdint>
#include <vector>

#include "osk/Val.h"
#include "osk/program/Compiled.h"
#include "osk/runner/Interpreter.h"
#include "osk/value/Keys.h"

namespace osk::program {
class Names;
class Operand;
}  // namespace osk::program

namespace osk::runner {

// An operand of a program made ready to run, before its program first runs:
// how to take its value and its truth, with what it needs found already (a
// variable's slot, the operator, the codes of the operands). Each kind does
// at once what the interpreter's general steps would do for the commonest
// case, and hands whatever else comes to those steps with the same node and
// the operands it evaluated already, so every result and error stays theirs.
struct Interpreter::Code : public program::Compiled {
	typedef Val (*value_t)(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep);
	typedef bool (*test_t)(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep);
	typedef Val (*run_t)(
		const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool* returned);

	// The operand's value (EvaluateValue), its truth (EvaluateBool) and, for
	// an expression, what it yields as it stands (EvaluateExpression).
	value_t value;
	test_t test;
	run_t run;
	const program::Operand* node;
	// The operands' codes, when the kind uses them.
	const Code* a = nullptr;
	const Code* b = nullptr;
	int32_t op = 0;
	// What the operand is when its value is at hand without a call: its
	// value then comes from the fields below.
	typedef Interpreter::leaf_t leaf_t;
	static constexpr leaf_t L_NONE = leaf_t::L_NONE;
	static constexpr leaf_t L_LITERAL = leaf_t::L_LITERAL;
	static constexpr leaf_t L_FRAME = leaf_t::L_FRAME;
	static constexpr leaf_t L_SLOT = leaf_t::L_SLOT;
	leaf_t leaf = L_NONE;
	// A variable's place: its slot in a frame, or in the scope with names;
	// for an expression whose target is one, the variable's node.
	uint32_t index = 0;
	const program::Names* names = nullptr;
	const program::Variable* variable = nullptr;
	// A member's name, for an access of a member or subscript whose
	// container a variable holds (code.a is its code), or of an assignment
	// to one (the place's codes then in place_a and place_b).
	const std::string* key = nullptr;
	// Where the key was found last.
	value::KeySite key_site;
	const Code* place_a = nullptr;
	const Code* place_b = nullptr;
	Val literal;
	// A variable's: whether it is "this" as no scope of the program declares it.
	bool is_this = false;
	// An assignment of arithmetic's: whether the operation's left operand is
	// the variable it writes (v = v + 1).
	bool self = false;
	// A statement's that can leave a script error as Val::Thrown: whether a
	// try around it in the same function takes it.
	bool in_try = false;
	// A step's: whether it gives the value from before (x++).
	bool postfix = false;
	// A subscript's whose container a variable holds (a[i], o[k]).
	bool is_element = false;
	// A compound assignment's operator without the assignment.
	int32_t plain_op = 0;

	void SetKey(const std::string& name) {
		key = &name;
		key_site.SetKey(name);
	}
};

// A block made ready to run: its elements in order, each statement with its
// expression's code (none for an empty one), each conditional as it is.
struct Interpreter::Block : public program::Compiled {
	enum kind_t : uint8_t {
		// A statement that cannot end the block (no "return", "break" or
		// "continue" at its top): it gives no value to the block.
		K_PLAIN,
		// Any other statement with a code.
		K_STATEMENT,
		K_CONDITIONAL,
		// A statement without a code.
		K_OTHER,
	};
	struct element_t {
		const Code* code;
		const program::Control* control;
		kind_t kind;
	};
	std::vector<element_t> elements;
	// Whether every element is plain: the block then never ends early and
	// gives no value.
	bool plain = true;
};

}  // namespace osk::runner
