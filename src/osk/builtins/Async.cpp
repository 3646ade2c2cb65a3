#include "osk/builtins/Async.h"

#include <cstdint>
#include <vector>

#include "osk/Async.h"
#include "osk/OSK.h"
#include "osk/callable/Native.h"
#include "osk/context/Context.h"
#include "osk/value/Callable.h"
#include "osk/value/Int.h"

namespace osk {
namespace builtins {

namespace {

Value* CreateTimer(
	gc::Space*, context::Context* ctx, const si_t& si, ExecutionPointer& ep, const std::vector<Value*>& arguments) {
	ExpectArgs(arguments, 2, ctx, si, ep);
	const int64_t ms = static_cast<value::Int*>(ExpectArgType(arguments, 0, Value::T_INT, ctx, si, ep))->value;
	// The handler is taken as it was passed, not through a reference.
	Value* handler = arguments[1];
	if (!handler || handler->type != Value::T_CALLABLE) {
		arguments::FailType(1, Value::T_CALLABLE, handler, ctx, si, ep);
	}
	// The timers check the delay as a signed number.
	return ctx->GetOSK()->GetAsync()->CreateTimer(
		static_cast<uint64_t>(ms), static_cast<value::Callable*>(handler), ctx, si, ep);
}

}  // namespace

void Async::AddToContext(gc::Space* space, context::Context* ctx, ExecutionPointer& ep) {
	ctx->CreateBuiltin("async", new callable::Native(space, ctx, CreateTimer), ep);
}

}  // namespace builtins
}  // namespace osk
