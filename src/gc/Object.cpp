#include "gc/Object.h"

#include "gc/ObjectPool.h"
#include "gc/Reachable.h"
#include "gc/Space.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace gc {

namespace {

// The persisted children of the objects that have any. Marking reads them
// and persisting may happen on any thread: nothing is locked while this
// lock is held.
std::mutex& PersistedMutex() {
	static std::mutex mutex;
	return mutex;
}
std::unordered_map<const Object*, std::unordered_set<Object*>>& Persisted() {
	static auto* persisted = new std::unordered_map<const Object*, std::unordered_set<Object*>>();
	return *persisted;
}
// The leaves among them, under the same lock.
std::unordered_set<Object*>& PersistingLeaves() {
	static auto* leaves = new std::unordered_set<Object*>();
	return *leaves;
}

}  // namespace

// Here rather than with the rest of the space, so that making an object
// costs no further call.
void Space::AddAccumulated(Object* object) {
#ifndef NDEBUG
	if (!IsAccumulating()) {
		throw std::logic_error("gc::Object created outside an accumulation of its space");
	}
#endif
	// No lock: the running accumulation holds accumulated_objects_mutex.
	Object*& head = object->m_gc_leaf ? m_accumulated_leaf_head : m_accumulated_head;
	object->m_gc_next = head;
	head = object;
	Object*& tail = object->m_gc_leaf ? m_accumulated_leaf_tail : m_accumulated_tail;
	if (!tail) {
		tail = object;
	}
	m_accumulated_count++;
	m_accumulated_made++;
	m_bytes += OBJECT_BYTES;
	m_bytes_made += OBJECT_BYTES;
	object->m_gc_linked = true;
}

void Object::ChargeTo(size_t& charged, size_t now) {
	if (now == charged) {
		return;
	}
	if (Space* space = GetSpace()) {
		if (now > charged) {
			space->m_bytes += now - charged;
			space->m_bytes_made += now - charged;
		}
		else {
			space->m_bytes -= std::min(space->m_bytes, charged - now);
		}
	}
	charged = now;
}

Object::Object(Space* space)
	: Object(space, false) {}

Object::Object(Space* space, bool leaf)
	: common::Class(deferred_id_t{}), m_gc_space_index(space ? space->m_index : 0), m_gc_leaf(leaf) {
	if (space) {
		space->AddAccumulated(this);
	}
}

Object::~Object() {
	// Only a constructor that failed after this base was built gets here while
	// still registered (the space unlinks everything it deletes): take the
	// half-built object out again so the space never holds a dangling entry.
	if (m_gc_linked) {
		GetSpace()->RemoveAccumulated(this);
	}
	if (m_gc_persists) {
		std::lock_guard guard(PersistedMutex());
		Persisted().erase(this);
		PersistingLeaves().erase(this);
	}
}

Space* Object::GetSpace() const {
	return Space::FromIndex(m_gc_space_index);
}

void Object::Remember() {
	// Only the work of the object's own space can collect a part of it while
	// the store matters (a native's object may be of another space).
	Space* const space = GetSpace();
	if (!space || !space->IsAccumulating()) {
		return;
	}
	m_gc_remembered = true;
	space->m_remembered.push_back(this);
}

void Object::Persist(Object* object) {
	// From any thread: the flags are read by the space's own work alone.
	if (Space* const space = GetSpace(); space && space->IsAccumulating()) {
		Stored();
	}
	std::lock_guard guard(PersistedMutex());
	Persisted()[this].insert(object);
	if (m_gc_leaf) {
		PersistingLeaves().insert(this);
	}
	m_gc_persists = true;
}

void Object::VisitPersistingLeaves(uint16_t space_index, Reachable& reachable) {
	std::lock_guard guard(PersistedMutex());
	for (Object* leaf : PersistingLeaves()) {
		if (leaf->m_gc_space_index == space_index) {
			// Only scheduled: their walk takes this lock again.
			reachable.Visit(leaf);
		}
	}
}

void Object::Unpersist(Object* object) {
	if (!m_gc_persists) {
		return;
	}
	std::lock_guard guard(PersistedMutex());
	const auto it = Persisted().find(this);
	if (it != Persisted().end()) {
		it->second.erase(object);
	}
}

bool Object::IsPersisted(Object* object) const {
	if (!m_gc_persists) {
		return false;
	}
	std::lock_guard guard(PersistedMutex());
	const auto it = Persisted().find(this);
	return it != Persisted().end() && it->second.count(object) > 0;
}

void Object::GetReachableObjects(Reachable& reachable) {
	if (!m_gc_persists) {
		return;
	}
	std::lock_guard guard(PersistedMutex());
	const auto it = Persisted().find(this);
	if (it != Persisted().end()) {
		for (auto* child : it->second) {
			reachable.Visit(child);
		}
	}
}

}  // namespace gc
