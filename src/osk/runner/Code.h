#pragma once

#include <cstdint>

#include "osk/Val.h"
#include "osk/program/Compiled.h"
#include "osk/runner/Interpreter.h"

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
	enum leaf_t : uint8_t { L_NONE, L_LITERAL, L_FRAME, L_SLOT };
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
	const Code* place_a = nullptr;
	const Code* place_b = nullptr;
	Val literal;
};

}  // namespace osk::runner
