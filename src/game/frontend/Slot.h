#pragma once

#include <cstddef>

namespace game {
namespace frontend {
namespace faction {
class Faction;
}

// An occupied slot of the game: its index and its faction.
class Slot {
public:
	Slot(size_t index, faction::Faction* faction)
		: m_index(index)
		, m_faction(faction) {}

	size_t GetIndex() const { return m_index; }
	faction::Faction* GetFaction() const { return m_faction; }

private:
	const size_t m_index;
	faction::Faction* const m_faction;
};

}  // namespace frontend
}  // namespace game
