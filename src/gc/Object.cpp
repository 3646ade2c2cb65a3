#include "gc/Object.h"

#include "gc/ObjectPool.h"
#include "gc/Reachable.h"
#include "gc/Space.h"

namespace gc {

Object::Object(Space* space)
	: common::Class(deferred_id_t{}), m_gc_space(space) {
	if (m_gc_space) {
		m_gc_space->AddAccumulated(this);
	}
}

#if !TORVIN_GC_PLAIN_HEAP
void* Object::operator new(size_t size) {
	return ObjectPool::Allocate(size);
}

void Object::operator delete(void* block, size_t size) {
	ObjectPool::Free(block, size);
}
#endif

Object::~Object() {
	// Only a constructor that failed after this base was built gets here while
	// still registered (the space unlinks everything it deletes): take the
	// half-built object out again so the space never holds a dangling entry.
	if (m_gc_linked) {
		m_gc_space->RemoveAccumulated(this);
	}
}

void Object::Persist(Object* object) {
	if (!m_persisted_children) {
		m_persisted_children = std::make_unique<std::unordered_set<Object*>>();
	}
	m_persisted_children->insert(object);
}

void Object::Unpersist(Object* object) {
	if (m_persisted_children) {
		m_persisted_children->erase(object);
	}
}

bool Object::IsPersisted(Object* object) const {
	return m_persisted_children && m_persisted_children->count(object) > 0;
}

void Object::GetReachableObjects(Reachable& reachable) {
	if (m_persisted_children) {
		for (auto* child : *m_persisted_children) {
			reachable.Visit(child);
		}
	}
}

}  // namespace gc
