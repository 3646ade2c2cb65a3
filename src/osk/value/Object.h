#pragma once

#include <functional>
#include <cstdint>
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
// for literals), and optionally the native object it stands for. Its own
// child context, in which "this" is the object and "parent" the "this" of
// where it was made, is forked when something asks for it (GetContext): most
// objects never need one. Until then the object keeps what it would be forked
// from, its origin: the context it was made in, or for a copy the object
// copied.
class Object : public Value {
public:
	typedef std::map<std::string, Value*> properties_t;
	typedef std::function<void(
		Wrappable* wrapobj, const std::string& key, Value* value, gc::Space* space, context::Context* ctx,
		const si_t& si, ExecutionPointer& ep)>
		wrapsetter_t;

	// An object with a wrapped native object registers with it, so that the
	// native's end turns this object into an undefined value. si_lasts: the
	// position outlives the object (a program's), so the object need not
	// copy it.
	Object(
		gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep, properties_t properties,
		std::string object_class = "", Wrappable* wrapobj = nullptr, wrapsetter_t wrapsetter = nullptr,
		bool si_lasts = false);
	~Object() override;

	// A copy with these properties: the same class, native object, setter
	// and position, its own context forked from this object's.
	Object* CopyWith(properties_t properties) const;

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
	// The object's own context, forked now if it was not yet; null for an
	// object made without a context.
	context::ChildContext* GetContext();
	// Gives the object the context its literal was evaluated in, forked
	// from ctx (which it was made in) as GetContext would.
	void SetContext(context::ChildContext* own);
	// For a literal written as a property of home: its context is forked
	// from home's.
	void SetHome(Object* home) { m_origin = reinterpret_cast<uintptr_t>(home) | ORIGIN_OBJECT; }
	// Forgets the context given by SetContext, which nothing kept: another
	// is forked when one is asked for.
	void DropContext() { m_context = nullptr; }
	// Whether this object's own context is (or will be) forked from the
	// context of `object`, or from ctx when it has one.
	bool IsMadeIn(const Object* object, const context::Context* ctx) const;
	// Where the object was made.
	const si_t& GetSI() const { return *reinterpret_cast<const si_t*>(m_si & ~OWNS_SI); }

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
	properties_t properties;

private:
	// A copy's: its origin is the source.
	Object(const Object& source, properties_t properties);

	// The origin: a context, or an object with the low bit set.
	static constexpr uintptr_t ORIGIN_OBJECT = 1;
	context::Context* OriginContext() const;

	uintptr_t m_origin = 0;
	context::ChildContext* m_context = nullptr;
	// The position, with a flag in its low bit when the object owns it.
	static constexpr uintptr_t OWNS_SI = 1;
	uintptr_t m_si;
	size_t m_charged = 0;

	// Assign with any callable as on_change, so Set builds no std::function;
	// on_change returns whether it ran code that may have changed the map.
	template <typename F>
	void Store(const std::string& key, Value* value, F&& on_change);
};

}  // namespace value
}  // namespace osk
