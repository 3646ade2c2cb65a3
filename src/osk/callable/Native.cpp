/*
 * Runs a stored native function when a script calls it, and reports its context as reachable to
 * the collector.
 */
#include "osk/callable/Native.h"

#include "gc/Reachable.h"
#include "osk/context/Context.h"

namespace osk {
namespace callable {

Native::Native(gc::Space* space, context::Context* context, executor_t executor, quick_t quick)
	: Callable(space, context, CK_NATIVE), executor(std::move(executor)), quick(quick) {}

Value* Native::Run(
	gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep,
	const std::vector<Value*>& arguments) {
	return executor(space, ctx, si, ep, arguments);
}

void Native::GetReachableObjects(gc::Reachable& reachable) {
	Callable::GetReachableObjects(reachable);
	// Objects captured inside the executor are not visited here, so something else must keep them
	// reachable.
	reachable.Visit(context);
}

}  // namespace callable
}  // namespace osk
