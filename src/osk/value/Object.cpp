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
	gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer&, properties_t properties,
	std::string object_class, Wrappable* wrapobj, wrapsetter_t wrapsetter, bool si_lasts)
	: Value(space, T_OBJECT)
	, value(&this->properties)
	, object_class(std::move(object_class))
	, wrapobj(wrapobj)
	, wrapsetter(std::move(wrapsetter))
	, properties(std::move(properties))
	, m_origin(reinterpret_cast<uintptr_t>(ctx))
	, m_si(si_lasts ? reinterpret_cast<uintptr_t>(&si) : reinterpret_cast<uintptr_t>(new si_t(si)) | OWNS_SI) {
	static_assert(alignof(si_t) > OWNS_SI && alignof(context::Context) > ORIGIN_OBJECT);
	ChargeTo(m_charged, this->properties.size() * PROPERTY_BYTES);
	// Last: nothing after it can fail and leave the link behind.
	if (this->wrapobj) {
		this->wrapobj->Link(this);
	}
}

Object::Object(const Object& source, properties_t properties)
	: Value(source.GetSpace(), T_OBJECT)
	, value(&this->properties)
	, object_class(source.object_class)
	, wrapobj(source.wrapobj)
	, wrapsetter(source.wrapsetter)
	, properties(std::move(properties))
	// A source with a context stays reachable from the copy (it is the
	// copy's "parent"), and with it the position.
	, m_origin(source.m_origin ? reinterpret_cast<uintptr_t>(&source) | ORIGIN_OBJECT : 0)
	, m_si(
		  source.m_origin ? reinterpret_cast<uintptr_t>(&source.GetSI())
						  : reinterpret_cast<uintptr_t>(new si_t(source.GetSI())) | OWNS_SI) {
	ChargeTo(m_charged, this->properties.size() * PROPERTY_BYTES);
	if (this->wrapobj) {
		this->wrapobj->Link(this);
	}
}

Object::~Object() {
	Wrappable::UnlinkWrapped(this);
	if (m_si & OWNS_SI) {
		delete &GetSI();
	}
}

Object* Object::CopyWith(properties_t properties) const {
	return new Object(*this, std::move(properties));
}

context::Context* Object::OriginContext() const {
	if (m_origin & ORIGIN_OBJECT) {
		return reinterpret_cast<Object*>(m_origin & ~ORIGIN_OBJECT)->GetContext();
	}
	return reinterpret_cast<context::Context*>(m_origin);
}

context::ChildContext* Object::GetContext() {
	if (!m_context && m_origin) {
		context::Context* from = OriginContext();
		if (from) {
			m_context = from->Fork(GetSI(), false, nullptr);
			m_context->SetThisObject(this);
		}
	}
	return m_context;
}

void Object::SetContext(context::ChildContext* own) {
	m_context = own;
	own->SetThisObject(this);
}

bool Object::IsMadeIn(const Object* object, const context::Context* ctx) const {
	if (m_origin & ORIGIN_OBJECT) {
		return reinterpret_cast<const Object*>(m_origin & ~ORIGIN_OBJECT) == object;
	}
	return ctx && m_origin == reinterpret_cast<uintptr_t>(ctx);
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
	static const std::string THIS = "this";
	static const std::string PARENT = "parent";
	if ((key == THIS || key == PARENT) && GetContext()) {
		if (key == THIS && m_context->GetThis()) {
			return m_context->GetThis();
		}
		if (key == PARENT && m_context->GetParent()) {
			return m_context->GetParent();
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
	reachable.Visit(m_context);
	if (m_origin & ORIGIN_OBJECT) {
		reachable.Visit(reinterpret_cast<Object*>(m_origin & ~ORIGIN_OBJECT));
	}
	else {
		reachable.Visit(reinterpret_cast<context::Context*>(m_origin));
	}
	for (const auto& it : properties) {
		reachable.Visit(it.second);
	}
}

}  // namespace value
}  // namespace osk
