#include "osk/value/Object.h"

#include <cstring>
#include <new>
#include <vector>

#include "gc/ObjectPool.h"
#include "gc/Reachable.h"
#include "gc/Space.h"
#include "osk/Exception.h"
#include "osk/Wrappable.h"
#include "osk/context/ChildContext.h"
#include "osk/value/ObjectRef.h"
#include "osk/value/Properties.h"
#include "osk/value/Undefined.h"
#include "osk/value/ValueRef.h"

namespace osk {
namespace value {

// Scripts keep objects by the hundred thousand.
static_assert(sizeof(Object) <= 64);

namespace {

Keys* MadeKeysOf(const Object::properties_t& properties);

// Larger key sets are rare enough to be made for each object, which then
// charges its list.
constexpr size_t CACHED_KEYS = 16;
bool IsCached(const Keys& keys) {
	return keys.Size() <= CACHED_KEYS;
}

// Native code makes many objects of the same few key sets (an error's, a
// unit's): the last ones made are shared.
class KeysCache {
public:
	~KeysCache() {
		for (const Keys* keys : m_keys) {
			Keys::Release(keys);
		}
	}
	Keys* Find(const Object::properties_t& properties, size_t count) const {
		for (Keys* keys : m_keys) {
			if (keys && keys->Size() == count && Matches(*keys, properties)) {
				keys->Retain();
				return keys;
			}
		}
		return nullptr;
	}
	void Add(Keys* keys) {
		keys->Retain();
		Keys::Release(m_keys[m_next]);
		m_keys[m_next] = keys;
		m_next = (m_next + 1) % SIZE;
	}

private:
	static constexpr size_t SIZE = 8;
	static bool Matches(const Keys& keys, const Object::properties_t& properties) {
		size_t i = 0;
		for (const auto& it : properties) {
			if (it.second && keys.At(i++) != it.first) {
				return false;
			}
		}
		return true;
	}
	Keys* m_keys[SIZE] = {};
	size_t m_next = 0;
};
thread_local KeysCache t_keys_cache;

Keys* KeysOf(const Object::properties_t& properties) {
	size_t count = 0;
	for (const auto& it : properties) {
		count += it.second != nullptr;
	}
	if (!count) {
		return nullptr;
	}
	if (count > CACHED_KEYS) {
		return MadeKeysOf(properties);
	}
	if (Keys* cached = t_keys_cache.Find(properties, count)) {
		return cached;
	}
	Keys* made = MadeKeysOf(properties);
	t_keys_cache.Add(made);
	return made;
}

Keys* MadeKeysOf(const Object::properties_t& properties) {
	std::vector<std::string> keys;
	keys.reserve(properties.size());
	for (const auto& it : properties) {
		if (it.second) {
			keys.push_back(it.first);
		}
	}
	return keys.empty() ? nullptr : Keys::Make(std::move(keys));
}

}  // namespace

Object::Object(
	gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer&, properties_t properties,
	std::string object_class, Wrappable* wrapobj, wrapsetter_t wrapsetter, bool si_lasts)
	: Value(space, T_OBJECT)
	, m_keys(KeysOf(properties))
	, m_origin(reinterpret_cast<uintptr_t>(ctx))
	, m_si(
		  !object_class.empty() || wrapobj || wrapsetter
			  ? reinterpret_cast<uintptr_t>(new native_t{ si, std::move(object_class), wrapobj, std::move(wrapsetter) }) |
				  NATIVE
		  : si_lasts ? reinterpret_cast<uintptr_t>(&si)
					 : reinterpret_cast<uintptr_t>(new si_t(si)) | OWNS_SI) {
	static_assert(alignof(si_t) > FLAGS && alignof(native_t) > FLAGS && alignof(context::Context) > (ORIGIN_OBJECT | OWN));
	if (m_keys) {
		if (!IsCached(*m_keys)) {
			m_si |= OWNS_KEYS;
		}
		m_slots = NewSlots(m_keys->Size());
		size_t i = 0;
		for (const auto& it : properties) {
			if (it.second) {
				PutSlot(i++, Val(it.second));
			}
		}
	}
	size_t charged = 0;
	ChargeTo(charged, Charge());
	// Last: nothing after it can fail and leave the link behind.
	if (wrapobj) {
		wrapobj->Link(this);
	}
}

Object::Object(gc::Space* space, context::Context* ctx, const si_t& si, const Keys* keys)
	: Value(space, T_OBJECT)
	, m_keys(const_cast<Keys*>(keys))
	, m_origin(reinterpret_cast<uintptr_t>(ctx))
	, m_si(reinterpret_cast<uintptr_t>(&si)) {
	if (m_keys) {
		m_keys->Retain();
		m_slots = NewSlots(m_keys->Size());
		size_t charged = 0;
		ChargeTo(charged, Charge());
	}
}

Object::Object(
	gc::Space* space, context::Context* ctx, const si_t& si, const Keys* keys, std::initializer_list<Value*> values,
	std::string object_class)
	: Value(space, T_OBJECT)
	, m_keys(const_cast<Keys*>(keys))
	, m_origin(reinterpret_cast<uintptr_t>(ctx))
	, m_si(reinterpret_cast<uintptr_t>(new native_t{ si, std::move(object_class), nullptr, nullptr }) | NATIVE) {
	m_keys->Retain();
	m_slots = NewSlots(m_keys->Size());
	size_t i = 0;
	for (Value* value : values) {
		if (i == m_keys->Size()) {
			break;
		}
		if (value) {
			PutSlot(i, Val(value));
		}
		i++;
	}
	size_t charged = 0;
	ChargeTo(charged, Charge());
}

Object::Object(const Object& source, const Keys* keys)
	: Value(source.GetSpace(), T_OBJECT)
	, m_keys(const_cast<Keys*>(keys))
	// A source with a context stays reachable from the copy (it is the
	// copy's "parent"), and with it the position.
	, m_origin(source.Origin() ? reinterpret_cast<uintptr_t>(&source) | ORIGIN_OBJECT : 0)
	, m_si(
		  source.m_si & NATIVE ? reinterpret_cast<uintptr_t>(new native_t(*source.Native())) | NATIVE
		  : source.Origin()	   ? reinterpret_cast<uintptr_t>(&source.GetSI())
							   : reinterpret_cast<uintptr_t>(new si_t(source.GetSI())) | OWNS_SI) {
	if (m_keys) {
		if (keys == source.m_keys) {
			m_keys->Retain();
		}
		else if (!IsCached(*m_keys)) {
			m_si |= OWNS_KEYS;
		}
		m_slots = NewSlots(m_keys->Size());
	}
	size_t charged = 0;
	ChargeTo(charged, Charge());
	if (Wrappable* wrapobj = GetWrapobj()) {
		wrapobj->Link(this);
	}
}

Object::~Object() {
	Wrappable::UnlinkWrapped(this);
	DropContext();
	FreeTaken(Taken());
	FreeSlots(m_slots, SlotCount());
	Keys::Release(m_keys);
	if (m_si & NATIVE) {
		delete Native();
	}
	else if (m_si & OWNS_SI) {
		delete &GetSI();
	}
}

#if !TORVIN_GC_PLAIN_HEAP
void* Object::native_t::operator new(size_t size) {
	return gc::ObjectPool::Allocate(size);
}

void Object::native_t::operator delete(void* block, size_t size) {
	gc::ObjectPool::Free(block, size);
}
#endif

namespace {

// A block of room values and its count of them, when it has one.
size_t BlockBytes(size_t room, bool counted) {
	return ((room * 9 + 7) & ~size_t(7)) + (counted ? sizeof(uint64_t) : 0);
}

}  // namespace

uint64_t* Object::NewSlots(size_t count) {
	const size_t room = Room(count);
	const bool counted = IsCounted(room);
	const size_t bytes = BlockBytes(room, counted);
#if TORVIN_GC_PLAIN_HEAP
	void* block = ::operator new(bytes);
#else
	void* block = gc::ObjectPool::Allocate(bytes);
#endif
	auto* slots = static_cast<uint64_t*>(block);
	if (counted) {
		*slots++ = 0;
	}
	std::memset(reinterpret_cast<uint8_t*>(slots + room), Val::NOTHING, room);
	return slots;
}

void Object::FreeSlots(uint64_t* slots, size_t count) {
	if (!slots) {
		return;
	}
	const size_t room = Room(count);
	const bool counted = IsCounted(room);
	void* block = counted ? slots - 1 : slots;
#if TORVIN_GC_PLAIN_HEAP
	::operator delete(block);
#else
	gc::ObjectPool::Free(block, BlockBytes(room, counted));
#endif
}

Object* Object::CopyWith(properties_t properties) const {
	Object* result = new Object(*this, KeysOf(properties));
	size_t i = 0;
	for (const auto& it : properties) {
		if (it.second) {
			result->PutSlot(i++, Val(it.second));
		}
	}
	return result;
}

context::Context* Object::OriginContext() const {
	const uintptr_t origin = Origin();
	if (origin & ORIGIN_OBJECT) {
		return reinterpret_cast<Object*>(origin & ~ORIGIN_OBJECT)->GetContext();
	}
	return reinterpret_cast<context::Context*>(origin);
}

Object::own_t* Object::MakeOwn() {
	if (own_t* kept = Own()) {
		return kept;
	}
#if TORVIN_GC_PLAIN_HEAP
	void* block = ::operator new(sizeof(own_t));
#else
	void* block = gc::ObjectPool::Allocate(sizeof(own_t));
#endif
	auto* own = new (block) own_t{ nullptr, m_origin };
	m_origin = reinterpret_cast<uintptr_t>(own) | OWN;
	return own;
}

void Object::SetOwnContext(context::ChildContext* own) {
	MakeOwn()->context = own;
	Stored();
}

void Object::DropContext() {
	own_t* own = Own();
	if (!own) {
		return;
	}
	m_origin = own->origin;
#if TORVIN_GC_PLAIN_HEAP
	::operator delete(own);
#else
	gc::ObjectPool::Free(own, sizeof(own_t));
#endif
}

context::ChildContext* Object::GetContext() {
	if (owes_copies) [[unlikely]] {
		// Its "parent" may be what a copy was made from.
		PayCopies();
	}
	if (!OwnContext() && Origin()) {
		context::Context* from = OriginContext();
		if (from) {
			context::ChildContext* own = from->Fork(GetSI(), false, nullptr);
			SetOwnContext(own);
			own->SetThisObject(this);
		}
	}
	return OwnContext();
}

void Object::SetContext(context::ChildContext* own) {
	SetOwnContext(own);
	own->SetThisObject(this);
}

Object::taken_t* Object::NewTaken(uintptr_t origin, Object* container, size_t copies) {
#if TORVIN_GC_PLAIN_HEAP
	void* block = ::operator new(sizeof(taken_t));
#else
	void* block = gc::ObjectPool::Allocate(sizeof(taken_t));
#endif
	return new (block) taken_t{ origin, container, copies };
}

void Object::FreeTaken(taken_t* taken) {
	if (!taken) {
		return;
	}
#if TORVIN_GC_PLAIN_HEAP
	::operator delete(taken);
#else
	gc::ObjectPool::Free(taken, sizeof(taken_t));
#endif
}

bool Object::TakeInto(Object* container) {
	if (owes_copies || (m_origin & (OWN | TAKEN))) {
		return false;
	}
	m_origin = reinterpret_cast<uintptr_t>(NewTaken(m_origin, container, 1)) | TAKEN;
	owes_copies = true;
	Stored();
	return true;
}

Object* Object::Container() const {
	if (const taken_t* taken = Taken()) {
		return taken->container;
	}
	// One that owes copies with its home has it as its origin.
	const uintptr_t origin = Origin();
	return origin & ORIGIN_OBJECT ? reinterpret_cast<Object*>(origin & ~ORIGIN_OBJECT) : nullptr;
}

void Object::PayCopies() {
	// Asked outside every accumulation (a native writing to a result), the
	// sources are made in one all the same, as a boxed read's value is.
	gc::Space* const space = GetSpace();
	if (space && !space->IsAccumulating()) {
		space->RunExclusive([this]() { PayCopies(); });
		return;
	}
	while (owes_copies) {
		// The outermost object that owes copies with this one: what it owes
		// its own.
		Object* top = this;
		for (Object* up = top->Container(); up && up->owes_copies; up = up->Container()) {
			top = up;
		}
		const taken_t* taken = top->Taken();
		if (!taken) {
			// In a home that owes none: nothing owed.
			top->owes_copies = false;
			continue;
		}
		PayTree(top, taken->copies);
	}
}

void Object::PayTree(Object* top, size_t copies) {
	// The copies owed by each object below the top are what its container
	// owes and its own; each is made in turn, on a list of its own rather
	// than the native stack, however deep the tree.
	struct owed_t {
		Object* object;
		size_t copies;
		// The source made for its container, which takes the source made
		// for it at slot.
		Object* owner;
		size_t slot;
	};
	std::vector<owed_t> owed{ { top, copies, nullptr, 0 } };
	while (!owed.empty()) {
		const owed_t next = owed.back();
		owed.pop_back();
		Object* const object = next.object;
		// The object the last copy would have been made from, as this one
		// is: it owes the copies before that one, and its values are the
		// sources of this one's.
		auto* source = new Object(*object, object->m_keys);
		for (size_t i = 0; i < object->SlotCount(); i++) {
			source->PutSlot(i, object->SlotValue(i));
		}
		if (taken_t* taken = object->Taken()) {
			// Where the container's source owes copies too, each of them
			// holds one of this source's: they are owed with it, or paying
			// one later would leave the other's copy holding the wrong one.
			Object* const with = next.owner && next.owner->owes_copies ? next.owner : nullptr;
			source->m_origin = next.copies > 1
				? reinterpret_cast<uintptr_t>(
					  NewTaken(taken->origin, with, with ? taken->copies : next.copies - 1)) |
					TAKEN
				: taken->origin;
			source->owes_copies = next.copies > 1;
			FreeTaken(taken);
		}
		else {
			// Stored in its home as it is, so its source is in the home's.
			source->m_origin = reinterpret_cast<uintptr_t>(next.owner) | ORIGIN_OBJECT;
			source->owes_copies = next.copies > 1;
		}
		// Asked for once its accumulation ended, it alone may hold the
		// source until this one ends.
		object->m_origin = reinterpret_cast<uintptr_t>(source) | ORIGIN_OBJECT;
		object->owes_copies = false;
		object->Stored();
		if (next.owner) {
			next.owner->PutSlot(next.slot, Val(source));
		}
		for (size_t i = 0; i < object->SlotCount(); i++) {
			Value* value = object->SlotValue(i).GetObject();
			if (!value || value->type != T_OBJECT || !value->owes_copies) {
				continue;
			}
			auto* inner = static_cast<Object*>(value);
			if (inner->Container() != object) {
				continue;
			}
			const taken_t* taken = inner->Taken();
			owed.push_back({ inner, next.copies + (taken ? taken->copies : 0), source, i });
		}
	}
}

bool Object::IsMadeIn(const Object* object, const context::Context* ctx) const {
	const uintptr_t origin = Origin();
	if (origin & ORIGIN_OBJECT) {
		return reinterpret_cast<const Object*>(origin & ~ORIGIN_OBJECT) == object;
	}
	return ctx && origin == reinterpret_cast<uintptr_t>(ctx);
}

const std::string& Object::GetObjectClass() const {
	static const std::string none;
	return m_si & NATIVE ? Native()->object_class : none;
}

Properties Object::GetProperties() const {
	return Properties(this);
}

size_t Object::Size() const {
	const size_t count = SlotCount();
	if (IsCounted(Room(count))) {
		return static_cast<size_t>(m_slots[-1]);
	}
	size_t size = 0;
	const uint8_t* tags = Tags();
	for (size_t i = 0; i < count; i++) {
		size += tags[i] != Val::NOTHING;
	}
	return size;
}

Value* Object::Boxed(const std::function<size_t()>& locate) const {
	const size_t slot = locate();
	if (slot == Keys::NONE) {
		return nullptr;
	}
	const Val value = SlotValue(slot);
	if (value.IsObject() || value.IsNothing()) {
		return value.GetObject();
	}
	Value* boxed = nullptr;
	gc::Space* const space = GetSpace();
	const auto box = [&]() {
		// The table as it is once the space is held.
		const size_t now = locate();
		const Val held = now == Keys::NONE ? Val() : SlotValue(now);
		if (held.IsObject() || held.IsNothing()) {
			boxed = held.GetObject();
			return;
		}
		boxed = held.Box(space);
		const_cast<Object*>(this)->PutSlot(now, Val(boxed));
	};
	// Read outside every accumulation (a native looking at a result), the
	// object is made in one all the same: it is a value of the space like
	// any other, which the table keeps.
	if (!space || space->IsAccumulating()) {
		box();
	}
	else {
		space->RunExclusive(box);
	}
	return boxed;
}

Value* Object::Find(const std::string& key) const {
	return Boxed([this, &key]() { return m_keys ? m_keys->Find(key) : Keys::NONE; });
}

Value* Object::Get(const std::string& key) const {
	Value* value = Find(key);
	return value ? value : new Undefined(GetSpace());
}

void Object::Insert(const std::string& key, const Val& value) {
	size_t charged = Charge();
	const size_t count = SlotCount();
	if (!m_keys) {
		m_keys = Keys::Make({ key });
		m_si |= OWNS_KEYS;
		m_slots = NewSlots(1);
		PutSlot(0, value);
	}
	else if (m_keys->IsShared()) {
		Rebuild(&key);
		PutSlot(m_keys->Find(key), value);
	}
	else if (m_keys->InsertsInPlace()) {
		// A small list in byte order: the later keys move up.
		const size_t at = m_keys->LowerBound(key);
		uint8_t* tags = Tags();
		const size_t live = Size();
		if (Room(count + 1) == Room(count)) {
			std::memmove(m_slots + at + 1, m_slots + at, (count - at) * sizeof(uint64_t));
			std::memmove(tags + at + 1, tags + at, count - at);
			tags[at] = Val::NOTHING;
		}
		else {
			uint64_t* slots = NewSlots(count + 1);
			auto* new_tags = reinterpret_cast<uint8_t*>(slots + Room(count + 1));
			std::memcpy(slots, m_slots, at * sizeof(uint64_t));
			std::memcpy(slots + at + 1, m_slots + at, (count - at) * sizeof(uint64_t));
			std::memcpy(new_tags, tags, at);
			std::memcpy(new_tags + at + 1, tags + at, count - at);
			FreeSlots(m_slots, count);
			m_slots = slots;
		}
		SetLive(m_slots, count + 1, live);
		m_keys->Insert(at, key);
		PutSlot(at, value);
	}
	else {
		// A large one: the key goes to the end, and nothing moves but the
		// block when it doubles.
		if (Room(count + 1) != Room(count)) {
			const uint8_t* tags = Tags();
			uint64_t* slots = NewSlots(count + 1);
			std::memcpy(slots, m_slots, count * sizeof(uint64_t));
			std::memcpy(slots + Room(count + 1), tags, count);
			SetLive(slots, count + 1, Size());
			FreeSlots(m_slots, count);
			m_slots = slots;
		}
		PutSlot(m_keys->Append(key), value);
	}
	ChargeTo(charged, Charge());
}

void Object::Rebuild(const std::string* key) {
	const size_t count = SlotCount();
	const uint8_t* tags = Tags();
	std::vector<bool> keep(count);
	size_t live = 0;
	for (size_t i = 0; i < count; i++) {
		keep[i] = tags[i] != Val::NOTHING;
		live += keep[i];
	}
	if (!live && !key) {
		FreeSlots(m_slots, count);
		Keys::Release(m_keys);
		m_keys = nullptr;
		m_slots = nullptr;
		return;
	}
	std::vector<uint32_t> renumbered;
	// Changes the list when the object alone holds it.
	Keys* const keys = Keys::Keep(m_keys, keep, key, renumbered);
	uint64_t* slots = NewSlots(keys->Size());
	auto* new_tags = reinterpret_cast<uint8_t*>(slots + Room(keys->Size()));
	for (size_t i = 0; i < count; i++) {
		if (keep[i]) {
			slots[renumbered[i]] = m_slots[i];
			new_tags[renumbered[i]] = tags[i];
		}
	}
	SetLive(slots, keys->Size(), live);
	FreeSlots(m_slots, count);
	if (keys != m_keys) {
		Keys::Release(m_keys);
	}
	m_keys = keys;
	m_slots = slots;
	m_si |= OWNS_KEYS;
}

void Object::Remove(size_t index) {
	size_t charged = Charge();
	const size_t count = SlotCount();
	if (m_keys->IsShared() || !m_keys->ErasesInPlace()) {
		// The list keeps the key, without a value here (its tag says so); a
		// large table that holds more holes than values is made again
		// without them.
		Tags()[index] = Val::NOTHING;
		if (IsCounted(Room(count))) {
			m_slots[-1]--;
		}
		if (count >= Keys::INDEXED && 2 * Size() < count) {
			Rebuild(nullptr);
		}
	}
	else if (count == 1) {
		FreeSlots(m_slots, count);
		Keys::Release(m_keys);
		m_keys = nullptr;
		m_slots = nullptr;
	}
	else {
		uint8_t* tags = Tags();
		const size_t live = Size() - 1;
		if (Room(count - 1) == Room(count)) {
			std::memmove(m_slots + index, m_slots + index + 1, (count - index - 1) * sizeof(uint64_t));
			std::memmove(tags + index, tags + index + 1, count - index - 1);
			tags[count - 1] = Val::NOTHING;
		}
		else {
			uint64_t* slots = NewSlots(count - 1);
			auto* new_tags = reinterpret_cast<uint8_t*>(slots + Room(count - 1));
			std::memcpy(slots, m_slots, index * sizeof(uint64_t));
			std::memcpy(slots + index, m_slots + index + 1, (count - index - 1) * sizeof(uint64_t));
			std::memcpy(new_tags, tags, index);
			std::memcpy(new_tags + index, tags + index + 1, count - index - 1);
			FreeSlots(m_slots, count);
			m_slots = slots;
		}
		SetLive(m_slots, count - 1, live);
		m_keys->Erase(index);
	}
	ChargeTo(charged, Charge());
}

namespace {

// Whether the value is one of its own: a script's number, boolean or null is
// not, however it is carried (in place, or in an object made for it, shared
// by equal results or made by a builtin): each write of one is a new value.
// A native's object or a text is.
bool HasIdentity(const Val& value) {
	const Value* object = value.GetObject();
	if (!object || object->is_plain || object->is_interned) {
		return false;
	}
	switch (object->type) {
		case Value::T_INT:
		case Value::T_FLOAT:
		case Value::T_BOOL:
		case Value::T_NULL:
			return false;
		default:
			return true;
	}
}

}  // namespace

template <typename F>
void Object::Store(const std::string& key, const Val& value, F&& on_change) {
	if (owes_copies) [[unlikely]] {
		PayCopies();
	}
	const size_t slot = m_keys ? m_keys->Find(key) : Keys::NONE;
	const Val before = slot == Keys::NONE ? Val() : SlotValue(slot);
	const bool found = !before.IsNothing();
	// A native setter that put a value of its own under the key (an element
	// falling back to a class's value) keeps it.
	const auto kept_by_setter = [this, &key, before]() {
		const Val held = Property(key);
		return !held.IsNothing() && (held.RawTag() != before.RawTag() || held.RawBits() != before.RawBits());
	};
	// Writes the key again after code that may have changed the table.
	const auto put = [this, &key](const Val& value) {
		const size_t now = m_keys ? m_keys->Find(key) : Keys::NONE;
		if (value.IsNothing()) {
			if (now != Keys::NONE && !SlotValue(now).IsNothing()) {
				Remove(now);
			}
		}
		else if (now != Keys::NONE) {
			PutSlot(now, value);
		}
		else {
			Insert(key, value);
		}
	};
	if (!value.IsNothing() && value.Type() != T_UNDEFINED) {
		if (found && before.GetObject() == value.GetObject() && HasIdentity(value)) {
			return;
		}
		if (on_change()) {
			// The change may have touched the table: look the key up again.
			if (!kept_by_setter()) {
				put(value);
			}
		}
		else if (slot != Keys::NONE) {
			PutSlot(slot, value);
		}
		else {
			Insert(key, value);
		}
		return;
	}
	if (!found) {
		return;
	}
	if (on_change()) {
		if (!kept_by_setter()) {
			put(Val());
		}
	}
	else {
		Remove(slot);
	}
}

void Object::Put(const std::string& key, const Val& value) {
	Store(key, value, []() { return false; });
}

void Object::Assign(const std::string& key, Value* value, const std::function<void()>& on_change) {
	Store(key, Val(value), [&on_change]() {
		if (!on_change) {
			return false;
		}
		on_change();
		return true;
	});
}

void Object::Set(
	const std::string& key, const Val& value, gc::Space* space, context::Context* ctx, const si_t& si,
	ExecutionPointer& ep) {
	if (owes_copies) [[unlikely]] {
		PayCopies();
	}
	SetFound(key, value, space, ctx, si, ep, [this, &key]() { return m_keys->Find(key); });
}

void Object::Set(
	const std::string& key, const KeySite& site, const Val& value, gc::Space* space, context::Context* ctx,
	const si_t& si, ExecutionPointer& ep) {
	if (owes_copies) [[unlikely]] {
		PayCopies();
	}
	SetFound(key, value, space, ctx, si, ep, [this, &key, &site]() { return site.Find(*m_keys, key); });
}

template <typename F>
void Object::SetFound(
	const std::string& key, const Val& value, gc::Space* space, context::Context* ctx, const si_t& si,
	ExecutionPointer& ep, F&& find) {
	Wrappable* const wrapobj = GetWrapobj();
	if (!wrapobj) {
		// A script's own object: stored at once, no one to ask first.
		if (!value.IsNothing() && value.Type() != T_UNDEFINED) {
			const size_t slot = m_keys ? find() : Keys::NONE;
			if (slot != Keys::NONE) {
				PutSlot(slot, value);
			}
			else {
				Insert(key, value);
			}
			return;
		}
		// Removed: only the value's tag is read.
		const size_t slot = m_keys ? find() : Keys::NONE;
		if (slot != Keys::NONE && Tags()[slot] != Val::NOTHING) {
			Remove(slot);
		}
		return;
	}
	// The setter takes an object, and so does the table then.
	Value* const boxed = value.Box(space);
	Store(key, Val(boxed), [&]() {
		if (!Native()->wrapsetter) {
			throw osk::Exception(EC_INVALID_ASSIGNMENT, "Property is read-only", ctx, si, ep);
		}
		// A copy: the setter may end the native object and this one's link.
		const wrapsetter_t wrapsetter = Native()->wrapsetter;
		wrapsetter(wrapobj, key, boxed, space, ctx, si, ep);
		return true;
	});
}

Value* Object::GetRef(const std::string& key) {
	static const std::string THIS = "this";
	static const std::string PARENT = "parent";
	if ((key == THIS || key == PARENT) && GetContext()) {
		context::ChildContext* const own = OwnContext();
		if (key == THIS && own->GetThis()) {
			return own->GetThis();
		}
		if (key == PARENT && own->GetParent()) {
			return own->GetParent();
		}
	}
	return new ObjectRef(GetSpace(), this, key);
}

void Object::Invalidate() {
	if (m_si & NATIVE) {
		Native()->wrapobj = nullptr;
		Native()->wrapsetter = nullptr;
	}
	type = T_UNDEFINED;
}

void Object::GetReachableObjects(gc::Reachable& reachable) {
	Value::GetReachableObjects(reachable);
	reachable.Visit(OwnContext());
	const uintptr_t origin = Origin();
	if (origin & ORIGIN_OBJECT) {
		reachable.Visit(reinterpret_cast<Object*>(origin & ~ORIGIN_OBJECT));
	}
	else {
		reachable.Visit(reinterpret_cast<context::Context*>(origin));
	}
	if (const taken_t* taken = Taken()) {
		// What it owes copies with.
		reachable.Visit(taken->container);
	}
	const uint8_t* tags = Tags();
	const size_t count = SlotCount();
	for (size_t i = 0; i < count; i++) {
		if (tags[i] == Val::OBJECT) {
			reachable.Visit(reinterpret_cast<Value*>(m_slots[i]));
		}
	}
	if (count >= Keys::INDEXED) {
		// A large table of plain values costs its walk all the same.
		reachable.CountLooked(count);
	}
}

}  // namespace value
}  // namespace osk
