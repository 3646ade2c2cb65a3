#include "game/backend/SelfCell.h"

#include <mutex>

#include "common/Mutex.h"

namespace game {
namespace backend {

namespace {

// Made once per object, so one lock for all of them costs nothing; the view
// and the game may wrap the same tile.
common::Mutex& CellMutex() {
	static common::Mutex* const mutex = new common::Mutex();
	return *mutex;
}

}  // namespace

SelfCell::~SelfCell() {
	// No lock: wrapping an object while it is destroyed is wrong anyway.
	if (m_cell) {
		*m_cell = nullptr;
	}
}

std::shared_ptr<osk::Wrappable*> SelfCell::Get(osk::Wrappable* object) {
	std::lock_guard guard(CellMutex());
	if (!m_cell) {
		m_cell = std::make_shared<osk::Wrappable*>(object);
	}
	return m_cell;
}

}  // namespace backend
}  // namespace game
