/*
 * Makes one frontend faction per id from its backend definition, hands out pointers it keeps
 * ownership of, and deletes them all on destruction.
 */
#include "game/frontend/faction/FactionManager.h"

#include "game/backend/faction/Faction.h"
#include "game/frontend/Services.h"
#include "game/frontend/faction/Faction.h"

namespace game {
namespace frontend {
namespace faction {

FactionManager::FactionManager(Services* game)
	: m_game(game) {}

FactionManager::~FactionManager() {
	for (auto& [id, faction] : m_factions) {
		delete faction;
	}
}

void FactionManager::DefineFaction(const backend::faction::Faction* def) {
	// Checked before the new: emplace on a taken id would drop the fresh pointer and leak it.
	if (m_factions.find(def->id) == m_factions.end()) {
		m_factions.emplace(def->id, new Faction(def, m_game->GetISM()));
	}
}

Faction* FactionManager::GetFactionById(const std::string& id) const {
	return m_factions.at(id);
}

}  // namespace faction
}  // namespace frontend
}  // namespace game
