#include "osk/value/Object.h"

#include "gc/Reachable.h"
#include "osk/context/ChildContext.h"
#include "osk/value/Undefined.h"
#include "osk/value/ValueRef.h"

namespace osk {
namespace value {

Object::Object(
	gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep, properties_t properties,
	std::string object_class, Wrappable* wrapobj, wrapsetter_t wrapsetter)
	: Value(space, T_OBJECT)
	, value(&this->properties)
	, object_class(std::move(object_class))
	, wrapobj(wrapobj)
	, wrapsetter(std::move(wrapsetter))
	, si(si)
	, ep(ep)
	, properties(std::move(properties)) {
	if (ctx) {
		ctx->ForkContext(space, ctx, si, ep, false, [this, space](context::ChildContext* child) {
			context = child;
			child->SetThis(new ValueRef(space, this));
		});
	}
}

Value* Object::Get(const std::string& key) const {
	const auto it = properties.find(key);
	if (it != properties.end()) {
		return it->second;
	}
	return new Undefined(GetSpace());
}

void Object::GetReachableObjects(gc::Reachable& reachable) {
	Value::GetReachableObjects(reachable);
	reachable.Visit(context);
	for (const auto& it : properties) {
		reachable.Visit(it.second);
	}
}

}  // namespace value
}  // namespace osk
