/*
 * Marking stamps objects of the collected space, notes others in a set, and stacks what needs
 * walking until the drain empties it.
 */
#include "gc/Reachable.h"

#include "gc/Object.h"

namespace gc {

Reachable::Reachable(uint16_t space, uint16_t mark)
	: m_space(space), m_mark(mark) {}

void Reachable::Visit(Object* object) {
	m_visited++;
	if (!object) {
		return;
	}
	if (object->m_gc_space_index == m_space) {
		if (object->m_gc_mark == m_mark) {
			return;
		}
		// Stamped before its children are walked, so a cycle leading back here ends at the check
		// above.
		object->m_gc_mark = m_mark;
		if (object->m_gc_leaf && !object->m_gc_persists) {
			// Nothing to walk.
			return;
		}
	}
	else if (!m_foreign.insert(object).second) {
		return;
	}
	m_pending.push_back(object);
}

bool Reachable::Contains(const Object* object) const {
	if (!object) {
		return false;
	}
	if (object->m_gc_space_index == m_space) {
		return object->m_gc_mark == m_mark;
	}
	return m_foreign.count(object) > 0;
}

void Reachable::Drain() {
	while (!m_pending.empty()) {
		Object* object = m_pending.back();
		// Popped first, because the walk calls Visit, which pushes onto this same vector.
		m_pending.pop_back();
		object->GetReachableObjects(*this);
	}
}

}  // namespace gc
