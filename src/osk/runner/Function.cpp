#include "osk/runner/Function.h"

#include <mutex>

#include "gc/Reachable.h"
#include "osk/ExecutionPointer.h"
#include "osk/Types.h"
#include "osk/context/Context.h"
#include "osk/runner/ArgumentList.h"

namespace osk::runner {

Interpreter::Function::Function(
	gc::Space* space, Interpreter* runner, context::Context* context, const program::Function* literal)
	: value::Callable(space, context, CK_FUNCTION), runner(runner), literal(literal) {}

Value* Interpreter::Function::Run(
	gc::Space*, context::Context*, const si_t& si, ExecutionPointer& ep, const std::vector<Value*>& arguments) {
	// The fork and the binding touch shared contexts, so a native caller on
	// another thread waits for the running script like any other run.
	std::lock_guard<std::recursive_mutex> lock(runner->execution_lock);
	ValueList list;
	for (auto* argument : arguments) {
		list.values.push_back(argument);
	}
	return runner->Box(runner->CallFunction(this, si, ep, list.values.data(), list.values.size(), false));
}

void Interpreter::Function::GetReachableObjects(gc::Reachable& reachable) {
	value::Callable::GetReachableObjects(reachable);
	reachable.Visit(context);
}

}  // namespace osk::runner
