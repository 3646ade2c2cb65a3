/*
 * Keeps a set of spaces, so adding one twice changes nothing, and collects each in turn under one
 * lock.
 */
#include "gc/GC.h"

#include <mutex>

#include "gc/Space.h"

namespace gc {

void GC::AddSpace(Space* space) {
	std::lock_guard guard(m_mutex);
	m_spaces.insert(space);
}

void GC::RemoveSpace(Space* space) {
	std::lock_guard guard(m_mutex);
	m_spaces.erase(space);
}

void GC::Iterate() {
	std::lock_guard guard(m_mutex);
	for (auto* space : m_spaces) {
		space->Collect();
	}
}

}  // namespace gc
