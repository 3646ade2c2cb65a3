#pragma once

#include "osk/runner/Interpreter.h"
#include "osk/value/Callable.h"

namespace osk::program {
class Function;
}

namespace osk::runner {

// A script function: its body runs in a new child of the context the literal
// was evaluated in, so it sees that context's names as they are at the call.
// It reads its parameters and body from the literal's node, which the program
// tree keeps for as long as the engine.
class Interpreter::Function final : public value::Callable {
public:
	Function(gc::Space* space, Interpreter* runner, context::Context* context, const program::Function* literal);

	// For native callers; the interpreter calls through CallFunction.
	Value* Run(
		gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep,
		const std::vector<Value*>& arguments) override;

	void GetReachableObjects(gc::Reachable& reachable) override;

	Interpreter* const runner;
	const program::Function* const literal;
};

}  // namespace osk::runner
