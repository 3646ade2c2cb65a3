#pragma once

#include <string>
#include <unordered_map>

#include "common/Class.h"

namespace game {
namespace backend {
namespace faction {
class Faction;
}
}  // namespace backend

namespace frontend {

class Services;

namespace faction {

class Faction;

// The frontend's copies of the game's factions, by id. Main thread only.
class FactionManager : public common::Class {
	TORVIN_CLASS(common::Class, "FactionManager")

public:
	explicit FactionManager(Services* game);
	FactionManager(const FactionManager&) = delete;
	FactionManager& operator=(const FactionManager&) = delete;
	~FactionManager() override;

	// A second definition of an id leaves the first one in place.
	void DefineFaction(const backend::faction::Faction* def);
	// std::out_of_range for an id never defined.
	Faction* GetFactionById(const std::string& id) const;

private:
	Services* const m_game;
	std::unordered_map<std::string, Faction*> m_factions;
};

}  // namespace faction
}  // namespace frontend
}  // namespace game
