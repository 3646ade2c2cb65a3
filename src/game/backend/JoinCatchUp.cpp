/*
 * Packs the seats, bases and tiles of the host's world into one byte string and replays that
 * string onto a client's world. Write and Apply walk the same four sections in the same order:
 * seats, producing bases, bases with script state, tiles. Nothing in the bytes marks a section, so
 * a change to one method needs its mirror in the other. Each list is led by its count, which
 * ReadCount bounds before a loop relies on it. Apply works as it reads, so an exception midway
 * leaves the earlier entries in place.
 */
#include "game/backend/JoinCatchUp.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

#include "game/backend/Game.h"
#include "game/backend/ManagerMethods.h"
#include "game/backend/Player.h"
#include "game/backend/RetiredForms.h"
#include "game/backend/State.h"
#include "game/backend/base/Base.h"
#include "game/backend/base/BaseManager.h"
#include "game/backend/base/FacilityDef.h"
#include "game/backend/base/Pop.h"
#include "game/backend/base/production/Facility.h"
#include "game/backend/base/production/Production.h"
#include "game/backend/base/production/Unit.h"
#include "game/backend/map/Map.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/Tiles.h"
#include "game/backend/slot/Slot.h"
#include "game/backend/slot/Slots.h"
#include "game/backend/unit/Def.h"
#include "game/backend/unit/UnitManager.h"
#include "osk/Value.h"
#include "osk/value/Float.h"
#include "osk/value/String.h"
#include "types/Buffer.h"

namespace game {
namespace backend {

const std::string JoinCatchUp::EVENT_NAME = "#join_catch_up";
const std::string JoinCatchUp::DATA_KEY = "world";
const std::string JoinCatchUp::REST_KEY = "rest";

namespace {

// The bit pattern is copied, not the number converted: 0.5 travels as 0x3FE0000000000000 and
// FromBits gives exactly 0.5 again, where a cast to an integer would have made it 0.
int64_t Bits(double value) {
	int64_t bits;
	std::memcpy(&bits, &value, sizeof bits);
	return bits;
}

double FromBits(int64_t bits) {
	double value;
	std::memcpy(&value, &bits, sizeof value);
	return value;
}

// A count read from a peer: no more entries than the bytes left could hold.
uint64_t ReadCount(types::Buffer& buf, uint32_t min_items, const char* what) {
	const int64_t count = buf.ReadInt();
	// Dividing the bytes left, rather than multiplying the count, keeps a huge count from
	// overflowing the comparison. Were the overhead 5 bytes, 60 bytes left and min_items 3 would
	// allow 60 / 15 = 4 entries. min_items must not exceed what the smallest entry really takes,
	// or well-formed bytes would be refused.
	if (count < 0 || static_cast<uint64_t>(count) > buf.GetRemaining() / (min_items * types::Buffer::kItemOverhead)) {
		throw std::runtime_error(std::string("invalid ") + what + " count: " + std::to_string(count));
	}
	return static_cast<uint64_t>(count);
}

// The custom values under the keys, those that can travel.
void WriteValues(types::Buffer& buf, osk::Wrappable* object, const std::set<std::string>& keys) {
	// Gathered before anything is written, because the count goes first and is known only once the
	// values that fail to serialize have dropped out.
	std::vector<std::pair<std::string, std::string>> values;
	for (const auto& key : keys) {
		const osk::Value* value = object->GetCustomValue(key);
		if (!value) {
			continue;
		}
		// Each value gets a buffer of its own, so one that throws halfway leaves no partial bytes
		// in the outer form.
		types::Buffer packed;
		try {
			osk::Value::Serialize(&packed, value);
		}
		catch (const std::runtime_error&) {
			continue;
		}
		values.emplace_back(key, packed.ToString());
	}
	buf.WriteInt(static_cast<int64_t>(values.size()));
	for (const auto& it : values) {
		buf.WriteString(it.first);
		buf.WriteString(it.second);
	}
}

void ReadValues(types::Buffer& buf, osk::Wrappable* object, std::set<std::string>& keys, Game* game,
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	const uint64_t count = ReadCount(buf, 2, "custom value");
	for (uint64_t i = 0; i < count; i++) {
		const std::string key = buf.ReadString();
		types::Buffer packed(buf.ReadString());
		// Going through methods::SetCustomValue keeps the key set in step with the object. Keys
		// the object already holds and the bytes do not name are left alone.
		methods::SetCustomValue(object, keys, key, osk::Value::Unserialize(space, ctx, si, ep, &packed, game));
	}
}

// Decides whether a base gets an entry in the third section. A base without one is not mentioned
// at all, so Apply leaves its worked tiles and values as they are.
bool HoldsScriptState(const base::Base* base) {
	if (!base->m_worked_tiles.empty() || !base->m_custom_keys.empty()) {
		return true;
	}
	for (const auto& it : base->m_pops) {
		if (!it.second.custom_keys.empty()) {
			return true;
		}
	}
	return false;
}

map::tile::Tile* ReadTile(types::Buffer& buf, Game* game) {
	const int64_t x = buf.ReadInt();
	const int64_t y = buf.ReadInt();
	map::Map* map = game ? game->GetMap() : nullptr;
	if (!map || x < 0 || y < 0 || static_cast<uint64_t>(x) >= map->GetWidth() ||
		static_cast<uint64_t>(y) >= map->GetHeight()) {
		throw std::runtime_error("tile not found: " + std::to_string(x) + " " + std::to_string(y));
	}
	map::tile::Tile* tile = map->GetTile(static_cast<size_t>(x), static_cast<size_t>(y));
	// Between two tiles of a row the grid would give a neighbour.
	if (tile->x != static_cast<size_t>(x) || tile->y != static_cast<size_t>(y)) {
		throw std::runtime_error("tile not found: " + std::to_string(x) + " " + std::to_string(y));
	}
	return tile;
}

}  // namespace

// Without a base manager the sections for bases and tiles are still written, each as a count of 0,
// so the reader meets the same layout in every case.
std::string JoinCatchUp::Write(const State* state, const base::BaseManager* bm) {
	types::Buffer buf;
	// Numbered as the snapshot's sections, written in the same step, name
	// the forms they list.
	base::BaseManager::retired_t retired_facilities;
	RetiredForms<unit::Def> retired_units;
	const unit::UnitManager* um = bm && bm->GetGame() ? bm->GetGame()->GetUM() : nullptr;
	if (bm) {
		retired_facilities = bm->RetiredInUse();
	}
	if (um) {
		retired_units = um->RetiredInUse();
	}
	std::vector<const slot::Slot*> seats;
	for (const auto* slot : state->slots->GetSlots()) {
		// Seats in other states are skipped, which is why each entry carries its index: players in
		// slots 0 and 2 give a count of 2 and the indices 0 and 2.
		if (slot->GetState() == slot::Slot::SS_PLAYER) {
			seats.push_back(slot);
		}
	}
	buf.WriteInt(static_cast<int64_t>(seats.size()));
	for (const auto* slot : seats) {
		buf.WriteInt(static_cast<int64_t>(slot->GetIndex()));
		std::vector<std::pair<std::string, double>> values(slot->GetValues().begin(), slot->GetValues().end());
		std::sort(values.begin(), values.end());
		buf.WriteInt(static_cast<int64_t>(values.size()));
		for (const auto& value : values) {
			buf.WriteString(value.first);
			buf.WriteInt(Bits(value.second));
		}
		// Unlike the values, the choices are not sorted: Apply rebuilds the list in the order it
		// reads them, so this order becomes the client's.
		const auto& order = slot->GetProductionChoiceOrder();
		buf.WriteInt(static_cast<int64_t>(order.size()));
		for (const auto& name : order) {
			const auto* choice = slot->FindProductionChoice(name);
			int64_t ref = 0;
			if (choice->type == base::production::Production::PT_FACILITY && bm) {
				const auto* def = static_cast<const base::production::Facility*>(choice)->facility_def;
				// The comparison is by pointer, not by id: a definition since replaced by another
				// under the same id does not count as the current one, and Ref is told so.
				ref = retired_facilities.facilities.Ref(def, bm->GetFacilityDef(def->id) == def);
			} else if (choice->type == base::production::Production::PT_UNIT && um) {
				const auto* def = static_cast<const base::production::Unit*>(choice)->unit_def;
				ref = retired_units.Ref(def, um->GetUnitDef(def->id) == def);
			}
			buf.WriteString(name);
			// The ref goes ahead of the choice's form because the look-ups that Apply hands to
			// Unserialize need it before the form is read.
			buf.WriteInt(ref);
			choice->Serialize(buf);
		}
	}
	std::vector<const base::Base*> producing;
	if (bm) {
		for (const auto& it : bm->GetBases()) {
			if (it.second->m_production) {
				producing.push_back(it.second);
			}
		}
	}
	buf.WriteInt(static_cast<int64_t>(producing.size()));
	for (const auto* base : producing) {
		buf.WriteInt(static_cast<int64_t>(base->m_id));
		buf.WriteString(base->m_production->id);
	}
	// The pointers are not const because WriteValues takes a mutable object to look its values up.
	std::vector<base::Base*> scripted;
	if (bm) {
		for (const auto& it : bm->GetBases()) {
			if (HoldsScriptState(it.second)) {
				scripted.push_back(it.second);
			}
		}
	}
	buf.WriteInt(static_cast<int64_t>(scripted.size()));
	for (auto* base : scripted) {
		buf.WriteInt(static_cast<int64_t>(base->m_id));
		// Written even when it is 0: a base listed only for its custom values then has its worked
		// tiles emptied on the client, matching the host.
		buf.WriteInt(static_cast<int64_t>(base->m_worked_tiles.size()));
		for (const auto* tile : base->m_worked_tiles) {
			buf.WriteInt(static_cast<int64_t>(tile->x));
			buf.WriteInt(static_cast<int64_t>(tile->y));
		}
		WriteValues(buf, base, base->m_custom_keys);
		std::vector<base::Pop*> pops;
		for (auto& it : base->m_pops) {
			if (!it.second.custom_keys.empty()) {
				pops.push_back(&it.second);
			}
		}
		buf.WriteInt(static_cast<int64_t>(pops.size()));
		for (auto* pop : pops) {
			buf.WriteInt(static_cast<int64_t>(pop->id));
			WriteValues(buf, pop, pop->custom_keys);
		}
	}
	// The tiles' values, which may name the pops that work them.
	std::vector<map::tile::Tile*> tiles;
	map::Map* map = bm && bm->GetGame() ? bm->GetGame()->GetMap() : nullptr;
	if (map && map->GetTiles()) {
		for (auto& tile : map->GetTiles()->GetVector()) {
			if (!tile.custom_keys.empty()) {
				tiles.push_back(&tile);
			}
		}
	}
	buf.WriteInt(static_cast<int64_t>(tiles.size()));
	for (auto* tile : tiles) {
		buf.WriteInt(static_cast<int64_t>(tile->x));
		buf.WriteInt(static_cast<int64_t>(tile->y));
		WriteValues(buf, tile, tile->custom_keys);
	}
	return buf.ToString();
}

// The order of the sections matters: the host's production choices are in place before a base is
// given one by id, and the values of tiles are read after those of bases and pops.
void JoinCatchUp::Apply(State* state, base::BaseManager* bm, const std::string& bytes, gc::Space* space,
	osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	types::Buffer buf(bytes);
	Game* game = bm ? bm->GetGame() : nullptr;
	const unit::UnitManager* um = game ? game->GetUM() : nullptr;
	const uint64_t seats = ReadCount(buf, 3, "seat");
	for (uint64_t i = 0; i < seats; i++) {
		const int64_t index = buf.ReadInt();
		if (index < 0 || static_cast<uint64_t>(index) >= state->slots->GetCount()) {
			throw std::runtime_error("invalid seat index: " + std::to_string(index));
		}
		slot::Slot* slot = state->slots->GetSlot(static_cast<size_t>(index));
		const uint64_t values = ReadCount(buf, 2, "value");
		for (uint64_t v = 0; v < values; v++) {
			const std::string key = buf.ReadString();
			const double value = FromBits(buf.ReadInt());
			// Values are set one by one; a value the seat holds under a name the bytes do not list
			// stays. The event below follows the change, so a handler that reads the value back
			// gets the new one.
			slot->SetValue(key, value);
			// Whatever shows the value hears of it as of any change.
			if (Player* player = slot->GetPlayer()) {
				player->Trigger(space, ctx, si, ep, "value_update",
					[&key, value](gc::Space* space, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
						std::map<std::string, osk::Value*>& out) {
						out.emplace("key", new osk::value::String(space, key));
						out.emplace("value", new osk::value::Float(space, static_cast<float>(value)));
					});
			}
		}
		// The host's choices, each of the very form the host's has, take the
		// place of those the seat held.
		const uint64_t choices = ReadCount(buf, 6, "production choice");
		slot::Slot::choice_list_t list;
		// ReadCount has limited the count by the bytes left, so a false count cannot make this
		// reserve an arbitrary amount.
		list.reserve(choices);
		for (uint64_t c = 0; c < choices; c++) {
			std::string name = buf.ReadString();
			const int64_t ref = buf.ReadInt();
			// Both look-ups carry the ref read just above, so an id found in the choice's form is
			// resolved to the form of the definition the host meant. Without the manager they
			// yield null.
			const base::production::Production::definitions_t definitions = {
				[bm, ref](const std::string& id) { return bm ? bm->ShareFacilityDefToRead(ref, id) : nullptr; },
				[um, ref](const std::string& id) -> const unit::Def* {
					return um ? um->GetDefToRead(ref, id) : nullptr;
				},
			};
			list.emplace_back(std::move(name),
				std::unique_ptr<base::production::Production>(
					base::production::Production::Unserialize(buf, definitions)));
		}
		// Swapped in only after the whole list has been read: a faulty choice leaves the seat's
		// former list standing, though its values have been set by then.
		slot->ReplaceProductionChoices(std::move(list));
	}
	const uint64_t bases = ReadCount(buf, 2, "base");
	for (uint64_t i = 0; i < bases; i++) {
		const int64_t id = buf.ReadInt();
		const std::string choice = buf.ReadString();
		// Ids of 0 and below are turned away before the cast, which would make a negative one a
		// huge unsigned number. The same error covers a missing manager, so bm is not null
		// wherever a base was found.
		base::Base* base = bm && id > 0 ? bm->GetBase(static_cast<size_t>(id)) : nullptr;
		if (!base) {
			throw std::runtime_error("base not found: " + std::to_string(id));
		}
		base->SetProduction(space, ctx, si, ep, choice);
	}
	const uint64_t scripted = ReadCount(buf, 4, "base");
	for (uint64_t i = 0; i < scripted; i++) {
		const int64_t id = buf.ReadInt();
		base::Base* base = bm && id > 0 ? bm->GetBase(static_cast<size_t>(id)) : nullptr;
		if (!base) {
			throw std::runtime_error("base not found: " + std::to_string(id));
		}
		const uint64_t tiles = ReadCount(buf, 2, "worked tile");
		// Filled apart from the base, so a tile that cannot be found throws before the base's own
		// set is touched.
		base::Base::worked_tiles_t worked;
		for (uint64_t t = 0; t < tiles; t++) {
			worked.insert(ReadTile(buf, game));
		}
		base->m_worked_tiles = std::move(worked);
		bm->QueueBaseUpdate(base);
		ReadValues(buf, base, base->m_custom_keys, game, space, ctx, si, ep);
		const uint64_t pops = ReadCount(buf, 2, "pop");
		for (uint64_t p = 0; p < pops; p++) {
			const int64_t pop_id = buf.ReadInt();
			// A negative id is sent straight to the not-found case instead of being cast to a
			// large key.
			const auto it = pop_id >= 0 ? base->m_pops.find(static_cast<size_t>(pop_id)) : base->m_pops.end();
			if (it == base->m_pops.end()) {
				throw std::runtime_error("pop not found: " + std::to_string(pop_id));
			}
			ReadValues(buf, &it->second, it->second.custom_keys, game, space, ctx, si, ep);
		}
	}
	const uint64_t tiles = ReadCount(buf, 3, "tile");
	for (uint64_t i = 0; i < tiles; i++) {
		map::tile::Tile* tile = ReadTile(buf, game);
		ReadValues(buf, tile, tile->custom_keys, game, space, ctx, si, ep);
	}
}

}  // namespace backend
}  // namespace game
