#pragma once

#include <functional>
#include <vector>

#include "osk/Val.h"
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

	// A builtin's commonest case on values as the interpreter holds them,
	// for one that keeps nothing and calls no script: true with the result;
	// false, having done nothing, where the executor must run (other types,
	// refusals), which gives the same answers. No argument is empty: an
	// empty one comes as Undefined.
	typedef bool (*quick_t)(gc::Space* space, const Val* arguments, size_t count, Val& result);
	// At most this many arguments go the quick way.
	static constexpr size_t QUICK_ARGUMENTS = 4;

	Native(gc::Space* space, context::Context* context, executor_t executor, quick_t quick = nullptr);

	// Hands everything to the executor as it is: no copy of the function or
	// of the arguments. An empty executor throws std::bad_function_call.
	Value* Run(
		gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep,
		const std::vector<Value*>& arguments) override;

	void GetReachableObjects(gc::Reachable& reachable) override;

	const executor_t executor;
	const quick_t quick;
};

}  // namespace callable
}  // namespace osk
