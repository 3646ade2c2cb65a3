#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/Class.h"
#include "types/Vec2.h"
#include "types/Vec3.h"

namespace game {
namespace backend {
namespace unit {
class Def;
}
}  // namespace backend

namespace frontend {

class Services;
namespace faction {
class Faction;
}
namespace tile {
class Tile;
}

namespace unit {

class BadgeDefs;
class SlotBadges;
class Unit;
class UnitDef;

// The main thread's picture of the game's units, the player's unit
// selection (which unit is selected, which still await orders, which comes
// next) and the moves being played. Main thread only.
class UnitManager : public common::Class {
	TORVIN_CLASS(common::Class, "UnitManager")

public:
	explicit UnitManager(Services* game);
	UnitManager(const UnitManager&) = delete;
	UnitManager& operator=(const UnitManager&) = delete;
	~UnitManager() override;

	Services* GetGame() const { return m_game; }

	// Files the definition under its form, which spawns name; a form filed
	// already stays as it is.
	void DefineUnit(const backend::unit::Def* def, uint64_t form);
	// Every form stays filed: units of it, and those still to be spawned
	// from it, draw with it.
	void UndefineUnit(const std::string& id);
	// An id in use is ignored; a form never filed or an unknown slot is
	// std::out_of_range, with nothing made.
	void SpawnUnit(size_t unit_id, const std::string& unitdef_id, uint64_t unitdef_form, size_t slot_index,
		const types::Vec2<size_t>& tile_coords, const types::Vec3& render_coords, float movement, uint64_t morale,
		const std::string& morale_string, float health);
	void DespawnUnit(size_t unit_id);
	// Plays the move to the tile; the running animation is reported finished
	// once the unit has arrived.
	void MoveUnit(Unit* unit, tile::Tile* destination, size_t running_animation_id);
	// After a unit's state changed.
	void RefreshUnit(Unit* unit);

	void DefineSlotBadges(size_t slot_index, faction::Faction* faction);
	// std::out_of_range for a slot without badges.
	SlotBadges* GetSlotBadges(size_t slot_index) const;

	Unit* GetUnitById(size_t unit_id) const;
	Unit* GetSelectedUnit() const { return m_selected_unit; }
	void SelectUnit(Unit* unit, bool activate);
	void DeselectUnit();
	void SelectNextUnit();
	void RefreshSelection();
	Unit* FindNextUnit();
	void AddWaitingUnit(Unit* unit);
	void RemoveWaitingUnit(Unit* unit);
	const std::vector<Unit*>& GetWaitingUnits() const { return m_waiting_units; }
	bool IsMoving(const Unit* unit) const;

	// Blinking and move scrolls; completes the moves that have arrived.
	void Iterate();

private:
	struct move_t {
		tile::Tile* destination;
		size_t running_animation_id;
	};

	// The unit joins the move's destination and the move is reported.
	void CompleteMove(Unit* unit, const move_t& move);
	void SelectAndCenter(Unit* unit);
	// Triggers the selection's script events with the game core's unit.
	void TriggerUnitSelected(size_t unit_id);

	Services* const m_game;
	Unit* m_selected_unit = nullptr;
	// By form: an id may name another form, or none, while units drawn with
	// one it named still stand.
	std::unordered_map<uint64_t, UnitDef*> m_unitdefs;
	std::unordered_map<size_t, Unit*> m_units;
	std::vector<Unit*> m_waiting_units;
	BadgeDefs* const m_badge_defs;
	std::unordered_map<size_t, SlotBadges*> m_slot_badges;
	std::unordered_map<Unit*, move_t> m_moving_units;
};

}  // namespace unit
}  // namespace frontend
}  // namespace game
