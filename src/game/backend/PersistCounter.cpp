/*
 * Counts the holds on each object, so that the owner persists it at the first and unpersists it at
 * the last release.
 */
#include "game/backend/PersistCounter.h"

#include "gc/Object.h"

namespace game {
namespace backend {

void PersistCounter::Hold(gc::Object* object) {
	if (m_holds[object]++ == 0) {
		m_owner->Persist(object);
	}
}

void PersistCounter::Release(gc::Object* object) {
	const auto it = m_holds.find(object);
	if (it == m_holds.end()) {
		return;
	}
	if (--it->second == 0) {
		m_holds.erase(it);
		m_owner->Unpersist(object);
	}
}

}  // namespace backend
}  // namespace game
