/*
 * Keeps the drawn units by id and passes the player's selection from one to the next. Spawning,
 * refreshing and despawning feed the list of waiting units; whenever that list gains its first
 * unit or loses the selected one during the turn, FindNextUnit picks the successor and SelectUnit
 * shows it. Moves run beside this: MoveUnit records one, Iterate advances it, and CompleteMove
 * puts the unit on its new tile and reports the animation. Definitions and slot badges have to be
 * filed before a unit that uses them is spawned.
 */
#include "game/frontend/unit/UnitManager.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "game/backend/Game.h"
#include "game/backend/map/Map.h"
#include "game/backend/unit/Def.h"
#include "game/backend/unit/Unit.h"
#include "game/backend/unit/UnitManager.h"
#include "game/frontend/Services.h"
#include "game/frontend/Slot.h"
#include "game/frontend/tile/Tile.h"
#include "game/frontend/tile/TileManager.h"
#include "game/frontend/unit/BadgeDefs.h"
#include "game/frontend/unit/SlotBadges.h"
#include "game/frontend/unit/Unit.h"
#include "game/frontend/unit/UnitDef.h"
#include "osk/value/Null.h"

namespace game {
namespace frontend {
namespace unit {

UnitManager::UnitManager(Services* game)
	: m_game(game)
	, m_badge_defs(new BadgeDefs(game->GetISM())) {}

// Units go first, since they hold pointers to their definitions and badges. The slot badges were
// built on m_badge_defs, so that goes last.
UnitManager::~UnitManager() {
	m_selected_unit = nullptr;
	m_waiting_units.clear();
	m_moving_units.clear();
	for (auto& [id, unit] : m_units) {
		delete unit;
	}
	m_units.clear();
	for (auto& [form, def] : m_unitdefs) {
		delete def;
	}
	for (auto& [index, badges] : m_slot_badges) {
		delete badges;
	}
	delete m_badge_defs;
}

void UnitManager::DefineUnit(const backend::unit::Def* def, const uint64_t form) {
	Log("Defining unit: " + def->id);
	if (m_unitdefs.count(form)) {
		return;
	}
	m_unitdefs.emplace(form, new UnitDef(m_game->GetISM(), def));
}

void UnitManager::UndefineUnit(const std::string& id) {
	Log("Undefining unit: " + id);
}

void UnitManager::SpawnUnit(const size_t unit_id, const std::string& unitdef_id, const uint64_t unitdef_form,
	const size_t slot_index, const types::Vec2<size_t>& tile_coords, const types::Vec3& render_coords,
	const float movement, const uint64_t morale, const std::string& morale_string, const float health) {
	if (m_units.find(unit_id) != m_units.end()) {
		return;
	}
	const auto found = m_unitdefs.find(unitdef_form);
	if (found == m_unitdefs.end()) {
		throw std::out_of_range("unit " + std::to_string(unit_id) + " of a definition never shown: " + unitdef_id);
	}
	auto* def = found->second;
	const auto* slot = m_game->GetSlot(slot_index);
	// The result is dropped: the call is here to throw for a slot without badges before the unit
	// is created.
	GetSlotBadges(slot_index);
	auto* tile = m_game->GetTM()->GetTile(tile_coords);
	auto* unit = new Unit(this, m_badge_defs, unit_id, def, slot, tile, render_coords,
		slot_index == m_game->GetSlotIndex(), movement, morale, morale_string, health);
	m_units.emplace(unit_id, unit);
	// The constructor has already put the unit on its tile, so this draws the tile with it.
	m_game->RenderTile(tile, m_selected_unit);
	if (unit->IsActive()) {
		AddWaitingUnit(unit);
	}
}

void UnitManager::DespawnUnit(const size_t unit_id) {
	const auto it = m_units.find(unit_id);
	if (it == m_units.end()) {
		return;
	}
	Unit* unit = it->second;
	m_units.erase(it);
	if (unit->IsOwned()) {
		// Done while the unit still exists: if it is selected, the search for the next one
		// measures from its tile.
		RemoveWaitingUnit(unit);
	}
	// Still selected if it was not in the waiting list, so the pointer is dropped before the unit
	// is deleted.
	if (m_selected_unit == unit) {
		m_selected_unit = nullptr;
	}
	// A move that can no longer be shown is over: the game core waits for it.
	const auto moving = m_moving_units.find(unit);
	if (moving != m_moving_units.end()) {
		m_game->SendAnimationFinished(moving->second.running_animation_id);
		m_moving_units.erase(moving);
	}
	delete unit;
	m_game->RefreshSelectedTilePreviews(m_selected_unit);
}

// Both callers erase the move's record first and pass a copy, so IsMoving is already false for the
// unit while the tiles are refreshed.
void UnitManager::CompleteMove(Unit* unit, const move_t& move) {
	if (unit == m_selected_unit) {
		m_game->SetSelectedTile(move.destination);
	}
	unit->SetTile(move.destination);
	m_game->RefreshTilePreviews(move.destination, m_selected_unit);
	m_game->SendAnimationFinished(move.running_animation_id);
}

void UnitManager::MoveUnit(Unit* unit, tile::Tile* destination, const size_t running_animation_id) {
	const auto it = m_moving_units.find(unit);
	if (it != m_moving_units.end()) {
		// A unit plays one move at a time. The earlier one jumps to its end and is reported, so
		// the new scroll starts from that destination and no animation is left unreported.
		const move_t earlier = it->second;
		m_moving_units.erase(it);
		CompleteMove(unit, earlier);
	}
	m_moving_units[unit] = { destination, running_animation_id };
	auto* from = unit->GetTile();
	// The unit leaves the old tile before its previews are refreshed, and joins the destination
	// only in CompleteMove.
	from->RemoveUnit(unit);
	m_game->RefreshTilePreviews(from, m_selected_unit);
	if (unit == m_selected_unit) {
		m_game->SetSelectedTile(destination);
	}
	unit->StartMove(destination);
}

bool UnitManager::IsMoving(const Unit* unit) const {
	// The map's key is a pointer to non-const; the cast serves the lookup alone and the unit is
	// not changed.
	return m_moving_units.find(const_cast<Unit*>(unit)) != m_moving_units.end();
}

// Brings the waiting list in line with the unit's activity before drawing. Either list call may
// change the selection, so the comparison with m_selected_unit comes after them.
void UnitManager::RefreshUnit(Unit* unit) {
	const bool was_active = unit->IsActive();
	if (unit->IsOwned()) {
		if (was_active) {
			AddWaitingUnit(unit);
		} else {
			RemoveWaitingUnit(unit);
		}
	}
	m_game->RenderTile(unit->GetTile(), m_selected_unit);
	if (unit == m_selected_unit && was_active) {
		unit->StartBlinking();
	}
	m_game->RefreshObjectWidgets(Services::WT_UNIT_PREVIEW, unit->GetId());
}

void UnitManager::DefineSlotBadges(const size_t slot_index, faction::Faction* faction) {
	if (m_slot_badges.find(slot_index) == m_slot_badges.end()) {
		m_slot_badges.emplace(slot_index, new SlotBadges(m_badge_defs, m_game->GetISM(), slot_index, faction));
	}
}

SlotBadges* UnitManager::GetSlotBadges(const size_t slot_index) const {
	return m_slot_badges.at(slot_index);
}

Unit* UnitManager::GetUnitById(const size_t unit_id) const {
	const auto it = m_units.find(unit_id);
	return it == m_units.end() ? nullptr : it->second;
}

void UnitManager::SelectAndCenter(Unit* unit) {
	SelectUnit(unit, true);
	m_game->ScrollToTile(m_selected_unit->GetTile(), true);
}

void UnitManager::AddWaitingUnit(Unit* unit) {
	for (const auto* waiting : m_waiting_units) {
		if (waiting == unit) {
			return;
		}
	}
	m_waiting_units.push_back(unit);
	// Only a unit entering an empty list during the turn triggers a selection. A second or third
	// one just queues, so the player's current selection is not taken away.
	if (m_waiting_units.size() > 1 || !m_game->IsTurnActive()) {
		return;
	}
	if (auto* next = FindNextUnit()) {
		SelectAndCenter(next);
	} else {
		m_selected_unit = nullptr;
	}
}

void UnitManager::RemoveWaitingUnit(Unit* unit) {
	const auto it = std::find(m_waiting_units.begin(), m_waiting_units.end(), unit);
	if (it == m_waiting_units.end()) {
		return;
	}
	m_waiting_units.erase(it);
	if (unit != m_selected_unit) {
		return;
	}
	// The removed unit is still m_selected_unit here, so FindNextUnit looks for the unit closest
	// to it. Outside the turn no successor is picked, and the tile is reselected with the unit
	// before the selection is dropped.
	if (m_game->IsTurnActive()) {
		if (auto* next = FindNextUnit()) {
			SelectAndCenter(next);
			return;
		}
		m_selected_unit = nullptr;
		m_game->ReselectTile(nullptr);
	} else {
		m_game->ReselectTile(unit);
		m_selected_unit = nullptr;
	}
}

// Picks the waiting unit nearest to the selected one, or the first in the list when none is
// selected. Null means that nobody waits or that the selected unit's tile offers no other active
// unit; callers then drop the selection.
Unit* UnitManager::FindNextUnit() {
	if (m_waiting_units.empty()) {
		return nullptr;
	}
	if (!m_selected_unit) {
		return m_waiting_units.front();
	}
	const auto& from = m_selected_unit->GetTile()->GetCoords();
	Unit* nearest = nullptr;
	float nearest_distance = 0.0f;
	for (auto* unit : m_waiting_units) {
		if (unit == m_selected_unit) {
			continue;
		}
		const auto& to = unit->GetTile()->GetCoords();
		// Converted before subtracting, so that unsigned coordinates cannot wrap: 2 and 5 give -3.
		// From (4, 4), a unit at (7, 8) is 5 away and one at (4, 6) is 2 away, so the latter wins.
		const double dx = static_cast<float>(from.x) - static_cast<float>(to.x);
		const double dy = static_cast<float>(from.y) - static_cast<float>(to.y);
		const float distance = std::sqrt(static_cast<float>(dx * dx + dy * dy));
		// Strictly less, so among equal distances the unit that has waited longer in the list is
		// kept.
		if (!nearest || distance < nearest_distance) {
			nearest = unit;
			nearest_distance = distance;
		}
	}
	// The selected unit is the only one waiting and follows itself.
	if (!nearest) {
		return m_selected_unit;
	}
	if (nearest->GetTile() != m_selected_unit->GetTile()) {
		return nearest;
	}
	// Within one tile every distance is 0, so the tile's own order decides: the next active unit
	// after the selected one, then from the front. With three active units, the second leads to
	// the third and the third to the first, so repeated calls go round the whole stack.
	const auto& ordered = m_selected_unit->GetTile()->GetOrderedUnits();
	const auto at = std::find(ordered.begin(), ordered.end(), m_selected_unit);
	// MoveUnit takes a unit off its tile before it arrives, so the selected one may be absent from
	// the order.
	if (at == ordered.end()) {
		return nearest;
	}
	for (auto it = at + 1; it != ordered.end(); ++it) {
		if ((*it)->IsActive()) {
			return *it;
		}
	}
	for (auto it = ordered.begin(); it != at; ++it) {
		if ((*it)->IsActive()) {
			return *it;
		}
	}
	return nullptr;
}

void UnitManager::SelectUnit(Unit* unit, const bool activate) {
	Log("Selecting unit " + std::to_string(unit->GetId()));
	// Comes before the new unit is stored, so that clearing the old selection cannot undo the new
	// one.
	m_game->ClearSelection();
	auto* tile = unit->GetTile();
	tile->SetDrawnUnit(unit);
	m_selected_unit = unit;
	unit->Show();
	m_game->SetSelectedTile(tile);
	m_game->RefreshSelectedTilePreviews(unit);
	// Past this point the unit is ready for orders. One that is merely looked at is shown, but
	// neither blinks nor triggers the script events.
	if (!activate || !unit->IsActive() || !m_game->IsTurnActive()) {
		return;
	}
	// The unit normally drawn for the tile would show through the blinking, so it is hidden;
	// DeselectUnit brings it back.
	auto* first = m_game->GetSelectedTileMostImportantUnit();
	if (first && first != unit) {
		first->Hide();
	}
	unit->StartBlinking();
	Log("Selected unit " + std::to_string(unit->GetId()));
	TriggerUnitSelected(unit->GetId());
}

void UnitManager::TriggerUnitSelected(const size_t unit_id) {
	auto* game = m_game->GetGame();
	if (!game) {
		return;
	}
	const auto args = [game, unit_id](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
						  osk::ExecutionPointer& ep, std::map<std::string, osk::Value*>& fields) {
		// Looked up when the event is built: the unit may be gone by then.
		auto* unit = game->GetUM() ? game->GetUM()->GetUnit(unit_id) : nullptr;
		// The field is set in either case: scripts get a null value for a unit that is gone.
		fields["unit"] = unit ? unit->Wrap(space, ctx, si, ep) : new osk::value::Null(space);
	};
	m_game->Trigger(Services::TT_MAP, "unit_preview", args);
	m_game->Trigger(Services::TT_GAME, "unit_select", args);
}

void UnitManager::DeselectUnit() {
	if (!m_selected_unit) {
		return;
	}
	// Undoes what SelectUnit did to the tile: a unit that is drawn there anyway just stops
	// blinking, any other makes way for the tile's usual one.
	auto* first = m_game->GetSelectedTileMostImportantUnit();
	if (!first || first == m_selected_unit) {
		m_selected_unit->StopBlinking(true);
	} else {
		m_selected_unit->Hide();
		first->Show();
	}
	m_selected_unit = nullptr;
}

void UnitManager::SelectNextUnit() {
	if (!m_game->IsTurnActive()) {
		return;
	}
	if (auto* next = FindNextUnit()) {
		SelectAndCenter(next);
	} else {
		m_selected_unit = nullptr;
	}
}

void UnitManager::RefreshSelection() {
	if (m_game->IsTurnActive()) {
		SelectNextUnit();
		return;
	}
	m_game->ReselectTile(m_selected_unit);
	m_selected_unit = nullptr;
}

void UnitManager::Iterate() {
	if (m_selected_unit) {
		m_selected_unit->Iterate();
	}
	for (auto it = m_moving_units.begin(); it != m_moving_units.end();) {
		Unit* unit = it->first;
		// The selected unit was iterated above, whether moving or not, and must not advance twice
		// in one pass.
		if (unit != m_selected_unit) {
			unit->Iterate();
		}
		if (unit->IsMoving()) {
			++it;
			continue;
		}
		// Copied because erasing destroys the record, and erased first so that the iterator is
		// already past it when CompleteMove calls out to the game.
		const move_t move = it->second;
		it = m_moving_units.erase(it);
		CompleteMove(unit, move);
	}
}

}  // namespace unit
}  // namespace frontend
}  // namespace game
