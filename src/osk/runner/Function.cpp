#include "osk/runner/Function.h"

#include <mutex>

#include "gc/Reachable.h"
#include "osk/ExecutionPointer.h"
#include "osk/NameHash.h"
#include "osk/Types.h"
#include "osk/context/ChildContext.h"
#include "osk/program/Program.h"
#include "osk/runner/InterpreterParts.h"
#include "osk/value/Undefined.h"

namespace osk::runner {

namespace {

std::vector<size_t> Hashes(const std::vector<std::string>& names) {
	std::vector<size_t> hashes;
	hashes.reserve(names.size());
	for (const auto& name : names) {
		hashes.push_back(NameHash(name));
	}
	return hashes;
}

}  // namespace

Interpreter::Function::Function(
	gc::Space* space, Interpreter* runner, context::Context* context, std::vector<std::string> parameters,
	const program::Program* program)
	: value::Callable(space, context)
	, runner(runner)
	, parameters(std::move(parameters))
	, parameter_hashes(Hashes(this->parameters))
	, program(program) {}

Interpreter::Function::~Function() = default;

Value* Interpreter::Function::Run(
	gc::Space* space, context::Context*, const si_t& si, ExecutionPointer& ep, const std::vector<Value*>& arguments) {
	// The fork and the binding touch shared contexts, so a native caller on
	// another thread waits for the running script like any other run.
	std::lock_guard<std::recursive_mutex> lock(runner->execution_lock);
	auto* call_context = context->ForkContext(space, context, si, ep, true, NO_CALLBACK);
	for (size_t i = 0; i < parameters.size(); i++) {
		Value* argument = i < arguments.size() ? arguments[i] : new value::Undefined(space);
		call_context->CreateVariable(parameters[i], parameter_hashes[i], argument, si, ep);
	}
	Value* result = nullptr;
	ep.WithSI(si, [&]() {
		result = runner->ExecuteHeld(call_context, ep, program.get());
	});
	return result ? result : new value::Undefined(space);
}

void Interpreter::Function::GetReachableObjects(gc::Reachable& reachable) {
	value::Callable::GetReachableObjects(reachable);
	reachable.Visit(context);
}

}  // namespace osk::runner
