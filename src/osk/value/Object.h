#pragma once

#include <functional>
#include <map>
#include <string>

#include "osk/ExecutionPointer.h"
#include "osk/Types.h"
#include "osk/Value.h"

namespace osk {

class Wrappable;
namespace context {
class Context;
class ChildContext;
}  // namespace context

namespace value {

// A script object: properties ordered by key bytes, an object class name (empty
// for literals), and optionally the native object it stands for. It has its
// own child context, in which "this" is the object.
class Object : public Value {
public:
	typedef std::map<std::string, Value*> properties_t;
	typedef std::function<void(
		Wrappable* wrapobj, const std::string& key, Value* value, gc::Space* space, context::Context* ctx,
		const si_t& si, ExecutionPointer& ep)>
		wrapsetter_t;

	// An object with a wrapped native object registers with it, so that the
	// native's end turns this object into an undefined value. si_lasts: the
	// position outlives the object (a program's), so its context need not
	// copy it.
	Object(
		gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep, properties_t properties,
		std::string object_class = "", Wrappable* wrapobj = nullptr, wrapsetter_t wrapsetter = nullptr,
		bool si_lasts = false);
	~Object() override;

	// The property, or a new Undefined when there is none.
	Value* Get(const std::string& key) const;
	// The property's value, or null when there is none.
	Value* Find(const std::string& key) const {
		const auto it = FindIn(properties, key);
		return it == properties.end() ? nullptr : it->second;
	}
	// properties.find: an object has few properties with short names, and a
	// walk that compares their sizes first costs less than the tree's
	// comparisons of texts.
	template <typename M>
	static auto FindIn(M& properties, const std::string& key) -> decltype(properties.begin()) {
		if (properties.size() > SMALL) {
			return properties.find(key);
		}
		const size_t size = key.size();
		const char* bytes = key.data();
		for (auto it = properties.begin(); it != properties.end(); ++it) {
			const std::string& name = it->first;
			if (name.size() != size) {
				continue;
			}
			size_t i = 0;
			while (i < size && name[i] == bytes[i]) {
				i++;
			}
			if (i == size) {
				return it;
			}
		}
		return properties.end();
	}
	// Stores the value without any check; null or Undefined removes the key.
	// on_change (may be empty) runs first whenever the property changes;
	// storing the very value it holds changes nothing.
	void Assign(const std::string& key, Value* value, const std::function<void()>& on_change = {});
	// A script's write: as Assign, but a wrapped native object sees the new
	// value first through its setter, and without one the write is refused
	// with "Property is read-only". A setter that throws leaves the property.
	void Set(
		const std::string& key, Value* value, gc::Space* space, context::Context* ctx, const si_t& si,
		ExecutionPointer& ep);
	// A new reference to the property, which need not exist yet; "this" and
	// "parent" give the object's own context's values when it has them.
	Value* GetRef(const std::string& key);
	context::ChildContext* GetContext() const { return context; }

	// Called when the wrapped native object goes: from then on this object is
	// an undefined value; its properties and context stay.
	void Invalidate();

	void GetReachableObjects(gc::Reachable& reachable) override;
	size_t GetChargedBytes() const override { return m_charged; }

	static constexpr size_t SMALL = 8;
	// What one property takes in the map, about.
	static constexpr size_t PROPERTY_BYTES = 80;

	properties_t* const value;  // the property map, for readers that walk it
	const std::string object_class;
	Wrappable* wrapobj;
	wrapsetter_t wrapsetter;
	context::ChildContext* context = nullptr;
	const si_t si;
	properties_t properties;

private:
	size_t m_charged = 0;

	// Assign with any callable as on_change, so Set builds no std::function;
	// on_change returns whether it ran code that may have changed the map.
	template <typename F>
	void Store(const std::string& key, Value* value, F&& on_change);
};

}  // namespace value
}  // namespace osk
