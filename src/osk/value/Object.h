#pragma once

#include <functional>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "osk/ExecutionPointer.h"
#include "osk/Types.h"
#include "osk/Val.h"
#include "osk/Value.h"
#include "osk/value/Keys.h"

namespace osk {

class Wrappable;
namespace context {
class Context;
class ChildContext;
}  // namespace context

namespace value {

class Properties;

// A script object: properties ordered by key bytes, an object class name (empty
// for literals), and optionally the native object it stands for. Its own
// child context, in which "this" is the object and "parent" the "this" of
// where it was made, is forked when something asks for it (GetContext): most
// objects never need one. Until then the object keeps what it would be forked
// from, its origin: the context it was made in, or for a copy the object
// copied.
//
// The properties are a table: a key list (see Keys), which objects made from
// one literal share, and one block of the values at the keys' indices,
// numbers, booleans and null held in place (as Val holds them). A key may
// have no value in one object (a hole): a property its literal gave no
// value, or one removed since from a shared or a large list; a large table
// with more holes than values is made again without them. Native code reads
// the table through GetProperties, which gives a value held in place an
// object of the space in the table when it is read.
class Object : public Value {
public:
	// What native code makes objects and copies from; a null value is no
	// property.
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
	// A literal's: the keys it will have (null for none), none of them with a
	// value yet; the position outlives the object.
	Object(gc::Space* space, context::Context* ctx, const si_t& si, const Keys* keys);
	// Native code's object of a class with keys it keeps for all of them,
	// and a value for each key in their order (null for no property).
	Object(
		gc::Space* space, context::Context* ctx, const si_t& si, const Keys* keys, std::initializer_list<Value*> values,
		std::string object_class);
	~Object() override;

	// A copy with these properties: the same class, native object, setter
	// and position, its own context forked from this object's.
	Object* CopyWith(properties_t properties) const;
	// The same with this object's keys and the values copy gives for its
	// values, in key order.
	template <typename F>
	Object* CopyEach(F&& copy) const {
		Object* result = new Object(*this, m_keys);
		for (size_t i = 0; i < SlotCount(); i++) {
			const Val value = SlotValue(i);
			if (!value.IsNothing()) {
				result->PutSlot(i, copy(value));
			}
		}
		return result;
	}

	// The property, or a new Undefined when there is none.
	Value* Get(const std::string& key) const;
	// The property's value, or null when there is none; as native code
	// reads it (see GetProperties).
	Value* Find(const std::string& key) const;
	// The property as the interpreter carries it; no value when there is none.
	Val Property(std::string_view key) const {
		const size_t slot = m_keys ? m_keys->Find(key) : Keys::NONE;
		return slot == Keys::NONE ? Val() : SlotValue(slot);
	}
	// The same for the key of a site.
	Val Property(std::string_view key, const KeySite& site) const {
		const size_t slot = m_keys ? site.Find(*m_keys, key) : Keys::NONE;
		return slot == Keys::NONE ? Val() : SlotValue(slot);
	}
	// The table as native code reads it: key texts with their values.
	Properties GetProperties() const;
	// Counted at once in a large table.
	size_t Size() const;
	bool Empty() const { return Size() == 0; }
	// Calls f(key, value) for each property in key order, without giving
	// values objects; f must not change the object.
	template <typename F>
	void ForEach(F&& f) const {
		if (!m_keys) {
			return;
		}
		const uint32_t* order = m_keys->Order();
		const size_t count = SlotCount();
		for (size_t p = 0; p < count; p++) {
			const size_t i = order ? order[p] : p;
			const Val value = SlotValue(i);
			if (!value.IsNothing()) {
				f(m_keys->At(i), value);
			}
		}
	}

	// Stores the value without any check; null or Undefined removes the key.
	// on_change (may be empty) runs first whenever the property changes;
	// storing the very value it holds changes nothing.
	void Assign(const std::string& key, Value* value, const std::function<void()>& on_change = {});
	// A script's write: as Assign, but a wrapped native object sees the new
	// value first through its setter, and without one the write is refused
	// with "Property is read-only". A setter that throws leaves the property.
	void Set(
		const std::string& key, const Val& value, gc::Space* space, context::Context* ctx, const si_t& si,
		ExecutionPointer& ep);
	// The same for the key of a site.
	void Set(
		const std::string& key, const KeySite& site, const Val& value, gc::Space* space, context::Context* ctx,
		const si_t& si, ExecutionPointer& ep);
	// A literal's property: index is the key's in keys, which the object was
	// made with (its evaluation may have changed the object's since). No
	// value, or an undefined one, stores nothing.
	void PutLiteral(const Keys* keys, size_t index, const std::string& key, const Val& value) {
		if (m_keys == keys) {
			if (value.Type() != T_UNDEFINED) {
				PutSlot(index, value);
				return;
			}
			if (!value.IsNothing()) {
				PutSlot(index, Val());
			}
			return;
		}
		Put(key, value);
	}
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
	void SetHome(Object* home) {
		OriginWord() = reinterpret_cast<uintptr_t>(home) | ORIGIN_OBJECT;
		Stored();
	}
	// Forgets the context given by SetContext, which nothing kept: another
	// is forked when one is asked for.
	void DropContext();
	// For an object that nothing else reaches, nor anything in it, where the
	// literal that made container would store a copy of it: kept as it is.
	// The copy would answer "parent" with the object it was made from,
	// which would be as this one is now, and copies of container would copy
	// it again. So this object stands for the copies it owes until anything
	// could tell it from them: before it changes, or its context is asked
	// for, the objects the copies would have come from are made (PayCopies).
	// False, with nothing done, for one that is not as a literal left it
	// (it has a context of its own, or owes copies already).
	bool TakeInto(Object* container);
	// For a literal's object stored in its home as it is, which copies of
	// the home copy too.
	void OweCopies() { owes_copies = true; }
	// Whether this object's own context is (or will be) forked from the
	// context of `object`, or from ctx when it has one.
	bool IsMadeIn(const Object* object, const context::Context* ctx) const;
	// Where the object was made.
	const si_t& GetSI() const {
		return m_si & NATIVE ? Native()->si : *reinterpret_cast<const si_t*>(m_si & ~FLAGS);
	}

	// Empty for a literal's object.
	const std::string& GetObjectClass() const;
	// The native object it stands for, if any, and whether that takes writes.
	Wrappable* GetWrapobj() const { return m_si & NATIVE ? Native()->wrapobj : nullptr; }
	bool HasWrapsetter() const { return m_si & NATIVE && Native()->wrapsetter; }

	// Called when the wrapped native object goes: from then on this object is
	// an undefined value; its properties and context stay.
	void Invalidate();

	void GetReachableObjects(gc::Reachable& reachable) override;
	size_t GetChargedBytes() const override { return Charge(); }

private:
	friend class Properties;
	friend class ::osk::Wrappable;

	// What few objects have: a class, a native object; with a position of
	// their own.
	struct native_t {
		si_t si;
		std::string object_class;
		Wrappable* wrapobj;
		wrapsetter_t wrapsetter;
#if !TORVIN_GC_PLAIN_HEAP
		// Made and dropped with their objects, as often: from the pool.
		static void* operator new(size_t size);
		static void operator delete(void* block, size_t size);
#endif
	};

	// A copy's: its origin is the source; it holds keys, with no values yet.
	Object(const Object& source, const Keys* keys);

	// The origin: a context, or an object with the low bit set.
	static constexpr uintptr_t ORIGIN_OBJECT = 1;
	context::Context* OriginContext() const;

	// What a taken object keeps while it owes copies (with TAKEN set in
	// place of its origin): its origin, the object that took it (null
	// where copies counts them all) and how many copies it owes beyond
	// those that object owes.
	struct taken_t {
		uintptr_t origin;
		Object* container;
		size_t copies;
	};
	static constexpr uintptr_t TAKEN = 4;
	taken_t* Taken() const { return m_origin & TAKEN ? reinterpret_cast<taken_t*>(m_origin & ~TAKEN) : nullptr; }
	static taken_t* NewTaken(uintptr_t origin, Object* container, size_t copies);
	static void FreeTaken(taken_t* taken);
	// While it owes copies: the object whose copies copy it, if any.
	Object* Container() const;
	// Makes the objects that the copies this one owes would have come from,
	// for this one and every other that owes them with it.
	[[gnu::noinline]] void PayCopies();
	// The same for an object whose container owes none, owing copies.
	static void PayTree(Object* top, size_t copies);

	// The table: a payload word per place, then a tag byte per place. A
	// small table has a place per key; a larger one rounds up to a power of
	// two, so adding and removing keys one at a time moves the block only
	// when its size doubles or halves, and counts its values in a word
	// before the payloads.
	size_t SlotCount() const { return m_keys ? m_keys->Size() : 0; }
	static size_t Room(size_t count) { return count <= EXACT_ROOM ? count : std::bit_ceil(count); }
	static constexpr size_t EXACT_ROOM = 8;
	static bool IsCounted(size_t room) { return room > EXACT_ROOM; }
	uint8_t* Tags() const { return reinterpret_cast<uint8_t*>(m_slots + Room(SlotCount())); }
	Val SlotValue(size_t index) const { return Val::FromRaw(Tags()[index], m_slots[index]); }
	[[gnu::always_inline]] void PutSlot(size_t index, const Val& value) {
		const size_t room = Room(SlotCount());
		uint8_t* tags = reinterpret_cast<uint8_t*>(m_slots + room);
		if (IsCounted(room)) {
			m_slots[-1] += static_cast<uint64_t>(value.RawTag() != Val::NOTHING) -
				static_cast<uint64_t>(tags[index] != Val::NOTHING);
		}
		tags[index] = value.RawTag();
		m_slots[index] = value.RawBits();
		if (value.IsObject()) {
			Stored();
		}
	}
	// The value where locate (called again once the space is held, which
	// may have waited) finds it, as native code reads it: a value held in
	// place gets an object of the space, which the table holds from then
	// on. Null where locate gives Keys::NONE or finds no value.
	Value* Boxed(const std::function<size_t()>& locate) const;
	static size_t SlotBytes(size_t count) { return (count * 9 + 7) & ~size_t(7); }
	// Room for count values, none of them there yet.
	static uint64_t* NewSlots(size_t count);
	static void FreeSlots(uint64_t* slots, size_t count);
	// Sets the count of a new block of values for count keys.
	static void SetLive(uint64_t* slots, size_t count, size_t live) {
		if (IsCounted(Room(count))) {
			slots[-1] = live;
		}
	}
	// A new key with its value; the key is not in the list.
	void Insert(const std::string& key, const Val& value);
	// Removes the key at the index, whose value is there.
	void Remove(size_t index);
	// Gives the object a list of its own without its holes, with key (when
	// given) added without a value; no list at all when nothing is left.
	void Rebuild(const std::string* key);
	// What the table takes beyond the object: the values' block, and the key
	// list where the object made it.
	size_t Charge() const {
		// By the keys held, not the room: within twice the block.
		return SlotBytes(SlotCount()) + ((m_si & OWNS_KEYS) && m_keys ? m_keys->Bytes() : 0);
	}

	// Set, with find giving the key's index in the list (or NONE).
	template <typename F>
	void SetFound(
		const std::string& key, const Val& value, gc::Space* space, context::Context* ctx, const si_t& si,
		ExecutionPointer& ep, F&& find);
	// Store without on_change.
	void Put(const std::string& key, const Val& value);
	// Assign with any callable as on_change, so Set builds no std::function;
	// on_change returns whether it ran code that may have changed the table.
	template <typename F>
	void Store(const std::string& key, const Val& value, F&& on_change);

	Keys* m_keys = nullptr;
	uint64_t* m_slots = nullptr;
	// The origin; once the object has a context of its own, its own_t
	// (with OWN set), which few objects need.
	static constexpr uintptr_t OWN = 2;
	struct own_t {
		context::ChildContext* context;
		uintptr_t origin;
	};
	uintptr_t m_origin = 0;
	own_t* Own() const { return m_origin & OWN ? reinterpret_cast<own_t*>(m_origin & ~OWN) : nullptr; }
	uintptr_t Origin() const {
		return m_origin & OWN ? Own()->origin : m_origin & TAKEN ? Taken()->origin : m_origin;
	}
	uintptr_t& OriginWord() {
		return m_origin & OWN ? Own()->origin : m_origin & TAKEN ? Taken()->origin : m_origin;
	}
	context::ChildContext* OwnContext() const { return m_origin & OWN ? Own()->context : nullptr; }
	void SetOwnContext(context::ChildContext* own);
	own_t* MakeOwn();
	// The position, or what a native's object has with it (NATIVE), with
	// flags in its low bits: whether the object owns the position, and
	// whether it made its key list (and charges it).
	static constexpr uintptr_t OWNS_SI = 1;
	static constexpr uintptr_t OWNS_KEYS = 2;
	static constexpr uintptr_t NATIVE = 4;
	static constexpr uintptr_t FLAGS = OWNS_SI | OWNS_KEYS | NATIVE;
	uintptr_t m_si;
	native_t* Native() const { return reinterpret_cast<native_t*>(m_si & ~FLAGS); }
};

}  // namespace value
}  // namespace osk

// Whoever reads an object reads its table through this.
#include "osk/value/Properties.h"
