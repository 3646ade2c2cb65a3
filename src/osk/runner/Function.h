#pragma once

#include <memory>
#include <string>
#include <vector>

#include "osk/runner/Interpreter.h"
#include "osk/value/Callable.h"

namespace osk::runner {

// A script function: its body runs in a new child of the context the literal
// was evaluated in, so it sees that context's names as they are at the call.
class Interpreter::Function : public value::Callable {
public:
	// Takes the program wrapper, which does not own the body scope.
	Function(
		gc::Space* space, Interpreter* runner, context::Context* context, std::vector<std::string> parameters,
		const program::Program* program);
	~Function() override;

	Value* Run(
		gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep,
		const std::vector<Value*>& arguments) override;

	void GetReachableObjects(gc::Reachable& reachable) override;

	Interpreter* const runner;
	const std::vector<std::string> parameters;
	// Their NameHash, so a call does not hash them again.
	const std::vector<size_t> parameter_hashes;
	const std::unique_ptr<const program::Program> program;
};

}  // namespace osk::runner
