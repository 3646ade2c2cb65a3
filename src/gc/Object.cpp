#include "gc/Object.h"

#include "gc/ObjectPool.h"
#include "gc/Reachable.h"
#include "gc/Space.h"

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
	object->m_gc_next = m_accumulated_head;
	m_accumulated_head = object;
	if (!m_accumulated_tail) {
		m_accumulated_tail = object;
	}
	m_accumulated_count++;
	m_accumulated_made++;
	object->m_gc_linked = true;
}

Object::Object(Space* space)
	: common::Class(deferred_id_t{}), m_gc_space(space) {
	if (m_gc_space) {
		m_gc_space->AddAccumulated(this);
	}
}

Object::~Object() {
	// Only a constructor that failed after this base was built gets here while
	// still registered (the space unlinks everything it deletes): take the
	// half-built object out again so the space never holds a dangling entry.
	if (m_gc_linked) {
		m_gc_space->RemoveAccumulated(this);
	}
	if (m_gc_persists) {
		std::lock_guard guard(PersistedMutex());
		Persisted().erase(this);
	}
}

void Object::Persist(Object* object) {
	std::lock_guard guard(PersistedMutex());
	Persisted()[this].insert(object);
	m_gc_persists = true;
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
