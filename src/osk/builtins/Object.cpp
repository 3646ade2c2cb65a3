/*
 * Registers #keys, which copies the property names of its one Object argument into a new Array and
 * leaves the property values unread. An object without properties gives an empty Array.
 */
#include "osk/builtins/Object.h"

#include <vector>

#include "osk/callable/Native.h"
#include "osk/context/Context.h"
#include "osk/value/Array.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"

namespace osk {
namespace builtins {

namespace {

Value* Keys(
	gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep,
	const std::vector<Value*>& arguments) {
	ExpectArgs(arguments, 1, ctx, si, ep);
	const auto* object = static_cast<value::Object*>(ExpectArgType(arguments, 0, Value::T_OBJECT, ctx, si, ep));
	std::vector<Value*> keys;
	keys.reserve(object->GetProperties().size());
	for (const auto& it : object->GetProperties()) {
		// Each name becomes a String of its own, so changing the Array does not touch the object.
		keys.push_back(new value::String(space, it.first));
	}
	return new value::Array(space, std::move(keys));
}

}  // namespace

void Object::AddToContext(gc::Space* space, context::Context* ctx, ExecutionPointer& ep) {
	ctx->CreateBuiltin("keys", new callable::Native(space, ctx, Keys), ep);
}

}  // namespace builtins
}  // namespace osk
