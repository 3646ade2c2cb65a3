#include "osk/value/Object.h"

#include "gc/Reachable.h"
#include "osk/Exception.h"
#include "osk/Wrappable.h"
#include "osk/context/ChildContext.h"
#include "osk/value/ObjectRef.h"
#include "osk/value/Undefined.h"
#include "osk/value/ValueRef.h"

namespace osk {
namespace value {

Object::Object(
	gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep, properties_t properties,
	std::string object_class, Wrappable* wrapobj, wrapsetter_t wrapsetter, bool si_lasts)
	: Value(space, T_OBJECT)
	, value(&this->properties)
	, object_class(std::move(object_class))
	, wrapobj(wrapobj)
	, wrapsetter(std::move(wrapsetter))
	, si(si)
	, properties(std::move(properties)) {
	ChargeTo(m_charged, this->properties.size() * PROPERTY_BYTES);
	if (ctx) {
		const auto made = [this](context::ChildContext* child) {
			context = child;
			child->SetThisObject(this);
			// Last: nothing after it can fail and leave the link behind.
			if (this->wrapobj) {
				this->wrapobj->Link(this);
			}
		};
		if (si_lasts) {
			made(ctx->Fork(si, false, nullptr));
		}
		else {
			ctx->ForkContext(space, ctx, si, ep, false, made);
		}
	}
	else if (this->wrapobj) {
		this->wrapobj->Link(this);
	}
}

Object::~Object() {
	Wrappable::UnlinkWrapped(this);
}

Value* Object::Get(const std::string& key) const {
	const auto it = FindIn(properties, key);
	if (it != properties.end()) {
		return it->second;
	}
	return new Undefined(GetSpace());
}

template <typename F>
void Object::Store(const std::string& key, Value* value, F&& on_change) {
	const auto it = properties.lower_bound(key);
	const bool found = it != properties.end() && it->first == key;
	Value* const before = found ? it->second : nullptr;
	// A native setter that put a value of its own under the key (an element
	// falling back to a class's value) keeps it.
	const auto kept_by_setter = [this, &key, before]() {
		const auto now = properties.find(key);
		const Value* held = now == properties.end() ? nullptr : now->second;
		return held && held != before;
	};
	if (value && value->type != T_UNDEFINED) {
		if (found && it->second == value && !value->is_interned) {
			return;
		}
		if (on_change()) {
			// The change may have touched the map: look the key up again.
			if (!kept_by_setter()) {
				properties.insert_or_assign(key, value);
			}
		}
		else if (found) {
			it->second = value;
		}
		else {
			properties.emplace_hint(it, key, value);
		}
		return;
	}
	if (!found) {
		return;
	}
	if (on_change()) {
		if (!kept_by_setter()) {
			properties.erase(key);
		}
	}
	else {
		properties.erase(it);
	}
}

void Object::Assign(const std::string& key, Value* value, const std::function<void()>& on_change) {
	Store(key, value, [&on_change]() {
		if (!on_change) {
			return false;
		}
		on_change();
		return true;
	});
	ChargeTo(m_charged, properties.size() * PROPERTY_BYTES);
}

void Object::Set(
	const std::string& key, Value* value, gc::Space* space, context::Context* ctx, const si_t& si,
	ExecutionPointer& ep) {
	if (!wrapobj && value && value->type != T_UNDEFINED) {
		// A script's own object: stored at once, no one to ask first.
		const auto it = FindIn(properties, key);
		if (it != properties.end()) {
			it->second = value;
			return;
		}
	}
	Store(key, value, [&]() {
		if (!wrapobj) {
			return false;
		}
		if (!wrapsetter) {
			throw osk::Exception(EC_INVALID_ASSIGNMENT, "Property is read-only", ctx, si, ep);
		}
		wrapsetter(wrapobj, key, value, space, ctx, si, ep);
		return true;
	});
	ChargeTo(m_charged, properties.size() * PROPERTY_BYTES);
}

Value* Object::GetRef(const std::string& key) {
	if (context) {
		static const std::string THIS = "this";
		static const std::string PARENT = "parent";
		if (key == THIS && context->GetThis()) {
			return context->GetThis();
		}
		if (key == PARENT && context->GetParent()) {
			return context->GetParent();
		}
	}
	return new ObjectRef(GetSpace(), this, key);
}

void Object::Invalidate() {
	wrapobj = nullptr;
	wrapsetter = nullptr;
	type = T_UNDEFINED;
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
