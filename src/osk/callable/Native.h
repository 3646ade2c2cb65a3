#pragma once

#include <functional>
#include <vector>

#include "osk/value/Callable.h"

namespace osk {
namespace callable {

// A function of native code that scripts call like any other. Bindings build
// one per method, capturing the native object it acts on.
class Native : public value::Callable {
public:
	typedef std::function<Value*(
		gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep,
		const std::vector<Value*>& arguments)>
		executor_t;

	Native(gc::Space* space, context::Context* context, executor_t executor);

	// Hands everything to the executor as it is: no copy of the function or
	// of the arguments. An empty executor throws std::bad_function_call.
	Value* Run(
		gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep,
		const std::vector<Value*>& arguments) override;

	void GetReachableObjects(gc::Reachable& reachable) override;

	const executor_t executor;
};

}  // namespace callable
}  // namespace osk
