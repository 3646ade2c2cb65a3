#pragma once

// Follows the frontend requests a game sends as the view applies them, and
// tells the first one the view would refuse or would show wrongly: an id,
// form, seat, faction or tile it does not hold, a second spawn of what it
// shows, a blob it cannot read, a kind it does not know. Tests and fuzz
// targets that collect requests feed it every one, so that what a game
// sends is checked where no view runs.
#include <cstddef>
#include <cstdint>
#include <map>
#include <exception>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/FrontendRequest.h"
#include "game/backend/animation/Def.h"
#include "game/backend/base/PopDef.h"
#include "game/backend/faction/Faction.h"
#include "game/backend/unit/Def.h"
#include "types/Buffer.h"

namespace test {

class ViewCheck {
public:
	typedef std::pair<size_t, size_t> tile_t;

	// The map's size once the game tells it; 0 by 0 checks no tile.
	void SetMapSize(const size_t width, const size_t height) {
		m_width = width;
		m_height = height;
	}

	void Apply(const game::FrontendRequest& request) {
		if (!m_fault.empty()) {
			return;
		}
		m_seen++;
		try {
			Check(request);
		} catch (const std::exception& e) {
			Fail(request, std::string("a blob the view cannot read: ") + e.what());
		}
	}

	// The first refusal, with the request's place in the stream and kind;
	// empty while there is none.
	const std::string& Fault() const { return m_fault; }

	// What the view shows of a unit: whether it shows it, and where.
	bool ShowsUnit(const size_t id) const { return m_units.count(id) != 0; }
	tile_t UnitTile(const size_t id) const { return m_units.at(id).tile; }
	uint64_t UnitForm(const size_t id) const { return m_units.at(id).form; }
	size_t UnitCount() const { return m_units.size(); }
	bool ShowsBase(const size_t id) const { return m_bases.count(id) != 0; }
	size_t BaseCount() const { return m_bases.size(); }
	// The forms of the pops the base shows, in order.
	const std::vector<uint64_t>& BasePops(const size_t id) const { return m_bases.at(id).pops; }

private:
	typedef game::FrontendRequest R;

	struct unit_t {
		uint64_t form = 0;
		tile_t tile;
	};
	struct base_t {
		std::string faction;
		std::vector<uint64_t> pops;
	};

	void Fail(const R& request, const std::string& what) {
		if (m_fault.empty()) {
			m_fault = "request " + std::to_string(m_seen) + " (kind " + std::to_string(request.type) + "): " + what;
		}
	}

	static std::string Text(const std::string* s) { return s ? *s : std::string(); }

	bool Tile(const R& request, const size_t x, const size_t y) {
		// The grid holds every other tile of a row: x and y agree in parity.
		if (m_width && (x >= m_width || y >= m_height || (x + y) % 2)) {
			Fail(request, "no tile at " + std::to_string(x) + " " + std::to_string(y));
			return false;
		}
		return true;
	}

	bool Seat(const R& request, const size_t index) {
		if (!m_slots.count(index)) {
			Fail(request, "seat " + std::to_string(index) + " was never defined");
			return false;
		}
		return true;
	}

	bool Unit(const R& request, const size_t id) {
		if (!m_units.count(id)) {
			Fail(request, "no unit " + std::to_string(id) + " is shown");
			return false;
		}
		return true;
	}

	bool Base(const R& request, const size_t id) {
		if (!m_bases.count(id)) {
			Fail(request, "no base " + std::to_string(id) + " is shown");
			return false;
		}
		return true;
	}

	void Check(const R& request) {
		const auto& d = request.data;
		switch (request.type) {
			case R::FR_QUIT:
			case R::FR_ERROR:
			case R::FR_UPDATE_TILES:
			case R::FR_TURN_STATUS:
			case R::FR_TURN_ADVANCE:
			case R::FR_ANIMATION_UNDEFINE:
			case R::FR_ANIMATION_ABORT:
			case R::FR_LOADER_SHOW:
			case R::FR_LOADER_TEXT:
			case R::FR_LOADER_HIDE:
			case R::FR_RESOURCE_UNDEFINE:
			case R::FR_NO_RESOURCE_DEFINE:
			case R::FR_NO_RESOURCE_UNDEFINE:
			case R::FR_RESOURCE_DEFINE:
				break;
			// An animation the view does not hold is answered as shown.
			case R::FR_ANIMATION_SHOW:
				break;
			case R::FR_FACTION_DEFINE:
				if (d.faction_define.factions) {
					for (const auto& faction : *d.faction_define.factions) {
						m_factions.insert(faction.id);
					}
				}
				break;
			case R::FR_SLOT_DEFINE:
				if (d.slot_define.slotdefs) {
					for (const auto& slot : *d.slot_define.slotdefs) {
						if (!m_factions.count(slot.faction_id)) {
							Fail(request, "seat " + std::to_string(slot.slot_index) + " of a faction never defined: " +
								slot.faction_id);
							return;
						}
						m_slots.emplace(slot.slot_index, slot.faction_id);
					}
				}
				break;
			case R::FR_ANIMATION_DEFINE: {
				types::Buffer buf(Text(d.animation_define.serialized_animation));
				delete game::backend::animation::Def::Unserialize(buf);
				break;
			}
			case R::FR_TILE_SELECT:
				Tile(request, d.tile_select.tile_x, d.tile_select.tile_y);
				break;
			case R::FR_UNIT_SELECT:
				Unit(request, d.unit_select.unit_id);
				break;
			case R::FR_BASE_SELECT:
				Base(request, d.base_select.base_id);
				break;
			case R::FR_UNIT_DEFINE: {
				types::Buffer buf(Text(d.unit_define.serialized_unitdef));
				delete game::backend::unit::Def::Unserialize(buf);
				if (!d.unit_define.form) {
					Fail(request, "a unit definition without a form");
					return;
				}
				m_unit_forms.insert(d.unit_define.form);
				break;
			}
			case R::FR_UNIT_UNDEFINE:
				break;
			case R::FR_UNIT_SPAWN: {
				const auto& s = d.unit_spawn;
				if (m_units.count(s.unit_id)) {
					Fail(request, "unit " + std::to_string(s.unit_id) + " is spawned while it is shown");
					return;
				}
				if (!m_unit_forms.count(s.unitdef_form)) {
					Fail(request, "unit " + std::to_string(s.unit_id) + " of a definition never shown: " +
						Text(s.unitdef_id));
					return;
				}
				if (!Seat(request, s.slot_index) || !Tile(request, s.tile_x, s.tile_y)) {
					return;
				}
				m_units[s.unit_id] = { s.unitdef_form, { s.tile_x, s.tile_y } };
				break;
			}
			case R::FR_UNIT_DESPAWN:
				if (Unit(request, d.unit_despawn.unit_id)) {
					m_units.erase(d.unit_despawn.unit_id);
				}
				break;
			case R::FR_UNIT_UPDATE:
				Unit(request, d.unit_update.unit_id);
				break;
			case R::FR_UNIT_MOVE: {
				const auto& m = d.unit_move;
				if (Unit(request, m.unit_id) && Tile(request, m.dst_tile_x, m.dst_tile_y)) {
					m_units[m.unit_id].tile = { m.dst_tile_x, m.dst_tile_y };
				}
				break;
			}
			case R::FR_BASE_POP_DEFINE: {
				types::Buffer buf(Text(d.base_pop_define.serialized_popdef));
				delete game::backend::base::PopDef::Unserialize(buf);
				if (!d.base_pop_define.form) {
					Fail(request, "a pop definition without a form");
					return;
				}
				m_pop_forms.insert(d.base_pop_define.form);
				break;
			}
			case R::FR_BASE_POP_UNDEFINE:
				break;
			case R::FR_BASE_SPAWN: {
				const auto& s = d.base_spawn;
				if (m_bases.count(s.base_id)) {
					Fail(request, "base " + std::to_string(s.base_id) + " is spawned while it is shown");
					return;
				}
				if (!Tile(request, s.tile_x, s.tile_y) || !Seat(request, s.slot_index)) {
					return;
				}
				m_bases[s.base_id] = { m_slots.at(s.slot_index), {} };
				break;
			}
			case R::FR_BASE_DESPAWN:
				if (Base(request, d.base_despawn.base_id)) {
					m_bases.erase(d.base_despawn.base_id);
				}
				break;
			case R::FR_BASE_UPDATE: {
				const auto& u = d.base_update;
				if (!Base(request, u.base_id)) {
					return;
				}
				base_t& base = m_bases.at(u.base_id);
				const std::string faction = Text(u.faction_id);
				if (faction != base.faction) {
					if (!Seat(request, u.slot_index)) {
						return;
					}
					if (m_slots.at(u.slot_index) != faction) {
						Fail(request, "base " + std::to_string(u.base_id) + " of seat " + std::to_string(u.slot_index) +
							" cannot belong to faction " + faction);
						return;
					}
					base.faction = faction;
				}
				std::vector<uint64_t> pops;
				if (u.pops) {
					for (const auto& pop : *u.pops) {
						if (!m_pop_forms.count(pop.popdef_form)) {
							Fail(request, "base " + std::to_string(u.base_id) +
								" holds a pop of a definition never shown: " + pop.popdef_id);
							return;
						}
						pops.push_back(pop.popdef_form);
					}
				}
				base.pops = std::move(pops);
				break;
			}
			default:
				Fail(request, "a kind the view does not know");
				break;
		}
	}

	std::string m_fault;
	size_t m_seen = 0;
	size_t m_width = 0;
	size_t m_height = 0;
	std::set<std::string> m_factions;
	std::map<size_t, std::string> m_slots;
	std::set<uint64_t> m_unit_forms;
	std::set<uint64_t> m_pop_forms;
	std::map<size_t, unit_t> m_units;
	std::map<size_t, base_t> m_bases;
};

}  // namespace test
