/*
 * Keeps the morale sets, unit definitions and live units of a game, tells the view what changes,
 * and raises the unit events. Units enter through SpawnUnit, which queues them until the game
 * runs, and leave through DespawnUnit or DropUnits. Changes gather in m_unit_updates, one merged
 * entry per id, until PushUpdates sends them; a move sends its request at once. Undefined sets and
 * definitions go to retired lists, because definitions and units still hold plain pointers to
 * them. Serialize and Unserialize share one section order: sets, definitions, units, next id.
 */
#include "game/backend/unit/UnitManager.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "engine/Engine.h"
#include "game/FrontendRequest.h"
#include "game/backend/AdoptListed.h"
#include "game/backend/Game.h"
#include "game/backend/NextIdCheck.h"
#include "game/backend/ManagerMethods.h"
#include "game/backend/RetiredForms.h"
#include "game/backend/Player.h"
#include "game/backend/State.h"
#include "game/backend/animation/AnimationManager.h"
#include "game/backend/base/production/Unit.h"
#include "game/backend/map/Map.h"
#include "game/backend/map/tile/TileManager.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/slot/Slot.h"
#include "game/backend/slot/Slots.h"
#include "game/backend/unit/Def.h"
#include "game/backend/unit/MoraleSet.h"
#include "game/backend/unit/SpriteRender.h"
#include "game/backend/unit/StaticDef.h"
#include "game/backend/unit/Unit.h"
#include "osk/Bindings.h"
#include "osk/ErrorClass.h"
#include "osk/Exception.h"
#include "osk/value/Array.h"
#include "osk/value/Bool.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "osk/value/Undefined.h"
#include "types/Buffer.h"
#include "types/Vec3.h"

namespace game {
namespace backend {
namespace unit {

const std::string UnitManager::WRAP_CLASS = "UnitManager";

namespace {

const char* const MANAGER_WHAT = "Unit manager";
const std::string PLAYER_CLASS = "Player";

std::string MoraleError(long long value) {
	return "Invalid morale value: " + std::to_string(value) + " (should be between " +
		std::to_string(Unit::kMinMorale) + " and " + std::to_string(Unit::kMaxMorale) + ", inclusive)";
}

// Each entry of a section takes at least this many items' overhead, so the
// bytes left bound a count before anything is reserved.
void CheckCount(int64_t count, const types::Buffer& buf, uint32_t items, const char* what) {
	// The negative test comes first, as the unsigned cast would hide the sign. With two items per
	// entry and room left for five items' overhead, 5 / 2 gives 2, so a count of 2 passes and 3 is
	// refused.
	if (count < 0 || static_cast<uint64_t>(count) > buf.GetRemaining() / (items * types::Buffer::kItemOverhead)) {
		throw std::runtime_error(std::string("invalid ") + what + " count: " + std::to_string(count));
	}
}

}  // namespace

UnitManager::UnitManager(Game* game)
	: osk::GCWrappable(game->GetGCSpace())
	, m_game(game)
	, m_self(std::make_shared<osk::Wrappable*>(this)) {
	// Done here so that the class is known to the serializer before this manager has a unit that a
	// script value could hold.
	Unit::RegisterScriptObjectSerializer();
}

// The cell is emptied first, so script objects that outlive the manager find null. Units go before
// the definitions they point to. Sets undefined earlier are not deleted here: their list owns them
// through unique_ptr.
UnitManager::~UnitManager() {
	*m_self = nullptr;
	DropUnits();
	for (auto& it : m_moralesets) {
		delete it.second;
	}
	for (auto& it : m_unit_defs) {
		delete it.second;
	}
	for (auto* def : m_retired_defs) {
		delete def;
	}
}

Def* UnitManager::GetUnitDef(const std::string& id) const {
	// Registering and undefining take the same lock, so a lookup never meets the table half
	// changed. The lock covers the lookup and not the definition returned.
	std::lock_guard guard(m_lookup_mutex);
	const auto it = m_unit_defs.find(id);
	return it == m_unit_defs.end() ? nullptr : it->second;
}

Def* UnitManager::GetDefToRead(const int64_t ref, const std::string& id) const {
	// Reference 0 means the registered definition of that id. Other references are resolved among
	// m_read_defs, which Unserialize fills from the snapshot, so they have a meaning only after
	// those definitions have been read.
	if (ref == 0) {
		return GetUnitDef(id);
	}
	return ResolveForm<Def>(ref, id, nullptr, m_read_defs,
		[](const Def& def) -> const std::string& { return def.id; }, "unit def");
}

// Collects the definitions that are no longer registered but still used by a live unit or by a
// seat's production choice. A snapshot must carry these, since the reader could not find them by
// id.
RetiredForms<Def> UnitManager::RetiredInUse() const {
	RetiredForms<Def> retired;
	for (const auto& it : m_units) {
		const Def* def = it.second->GetDef();
		// Compared by pointer and not by id: after an undefine and a new define the id is
		// registered again, but an older unit still holds the former definition.
		retired.Ref(def, GetUnitDef(def->id) == def);
	}
	if (const backend::State* state = m_game->GetState()) {
		for (const auto* slot : state->slots->GetSlots()) {
			for (const auto& name : slot->GetProductionChoiceOrder()) {
				const auto* choice = slot->FindProductionChoice(name);
				// Choices of other production types carry no unit definition, so the cast below is
				// made for PT_UNIT alone.
				if (choice && choice->type == base::production::Production::PT_UNIT) {
					const Def* def = static_cast<const base::production::Unit*>(choice)->unit_def;
					retired.Ref(def, GetUnitDef(def->id) == def);
				}
			}
		}
	}
	return retired;
}

// Knows spawned units only. One still waiting for the game to run is found by FindUnit.
Unit* UnitManager::GetUnit(size_t id) const {
	std::lock_guard guard(m_lookup_mutex);
	const auto it = m_units.find(id);
	return it == m_units.end() ? nullptr : it->second;
}

map::Map* UnitManager::GetMap() const {
	return m_game->GetMap();
}

map::tile::Tile* UnitManager::GetTile(size_t x, size_t y) const {
	const map::Map* map = GetMap();
	// Checked before the map is asked, so coordinates outside the grid never reach it. The message
	// tells a missing map from a bad position.
	if (!map || x >= map->GetWidth() || y >= map->GetHeight()) {
		throw std::runtime_error(
			"can't find unit tile at " + std::to_string(x) + " " + std::to_string(y) + (map ? "" : ": no map"));
	}
	map::tile::Tile* tile = map->GetTile(x, y);
	// The grid holds every other column of a row: coordinates between two
	// tiles would name a neighbour.
	if (tile->x != x || tile->y != y) {
		throw std::runtime_error("can't find unit tile at " + std::to_string(x) + " " + std::to_string(y));
	}
	return tile;
}

slot::Slot* UnitManager::GetSlot(size_t index) const {
	const backend::State* state = m_game->GetState();
	// Throws the type that Unit::Unserialize catches around this call, so a missing state ends
	// there as a refused unit as well.
	if (!state) {
		throw std::out_of_range("no slots without a game state");
	}
	return state->slots->GetSlot(index);
}

// Takes ownership. A name already registered keeps its set and the new one is deleted, so the
// caller must not use the pointer afterwards unless it has checked the name first.
void UnitManager::DefineMoraleSet(MoraleSet* moraleset) {
	Log("Defining unit moraleset ('" + moraleset->name + "')");
	std::lock_guard guard(m_lookup_mutex);
	if (m_moralesets.emplace(moraleset->name, moraleset).second) {
		m_moraleset_order.push_back(moraleset->name);
	} else {
		delete moraleset;
	}
}

void UnitManager::UndefineMoraleSet(const std::string& name) {
	Log("Undefining unit moraleset ('" + name + "')");
	std::lock_guard guard(m_lookup_mutex);
	const auto it = m_moralesets.find(name);
	if (it != m_moralesets.end()) {
		// Moved aside and not deleted, because definitions made with this set keep pointing to it
		// and their units still read level names from it.
		m_retired_moralesets.emplace_back(it->second);
		m_moralesets.erase(it);
		std::erase(m_moraleset_order, name);
	}
}

// Takes ownership in the same way as DefineMoraleSet: with an id already taken, def is deleted
// before this returns.
void UnitManager::DefineUnit(Def* def) {
	Log("Defining unit ('" + def->id + "')");
	FrontendRequest fr(FrontendRequest::FR_UNIT_DEFINE);
	// Filled before the registration, because a duplicate id deletes def below and its form could
	// no longer be read.
	fr.data.unit_define.serialized_unitdef = new std::string(Def::Serialize(def).ToString());
	fr.data.unit_define.form = def->form;
	bool registered;
	{
		std::lock_guard guard(m_lookup_mutex);
		registered = m_unit_defs.emplace(def->id, def).second;
		if (registered) {
			m_unit_def_order.push_back(def->id);
		}
	}
	if (!registered) {
		delete def;
	}
	m_game->AddFrontendRequest(fr);
}

void UnitManager::UndefineUnit(const std::string& id) {
	Log("Undefining unit ('" + id + "')");
	{
		std::lock_guard guard(m_lookup_mutex);
		const auto it = m_unit_defs.find(id);
		if (it != m_unit_defs.end()) {
			// Live units and production choices may still point to this definition, so it stays
			// allocated until the manager goes. Its id is free again at once.
			m_retired_defs.push_back(it->second);
			m_unit_defs.erase(it);
			std::erase(m_unit_def_order, id);
		}
	}
	FrontendRequest fr(FrontendRequest::FR_UNIT_UNDEFINE);
	fr.data.unit_undefine.unitdef_id = new std::string(id);
	m_game->AddFrontendRequest(fr);
}

// Brings the registered sets in line with the listed ones by giving AdoptListed the operations it
// needs. The lock is held only to copy the order and to store the new one, since the callbacks
// take it themselves.
void UnitManager::AdoptMoraleSets(std::vector<std::unique_ptr<MoraleSet>> listed) {
	std::vector<std::string> held;
	{
		std::lock_guard guard(m_lookup_mutex);
		held = m_moraleset_order;
	}
	listed_registry_t<MoraleSet> registry;
	registry.key = [](const MoraleSet& set) { return set.name; };
	registry.find = [this](const std::string& name) -> const MoraleSet* { return GetMoraleSet(name); };
	// Two sets are the same when their bytes are, so an equal set that was read anew need not
	// displace the one definitions already point to.
	registry.same = [](const MoraleSet& held, const MoraleSet& listed) {
		return MoraleSet::Serialize(&held).ToString() == MoraleSet::Serialize(&listed).ToString();
	};
	registry.retire = [this](const std::string& name) {
		Log("Undefining unit moraleset ('" + name + "')");
		std::lock_guard guard(m_lookup_mutex);
		const auto it = m_moralesets.find(name);
		// The name must be registered, as the iterator is used without a test. The order list is
		// left alone here because the whole list is replaced at the end.
		m_retired_moralesets.emplace_back(it->second);
		m_moralesets.erase(it);
	};
	registry.define = [this](MoraleSet* set) { DefineMoraleSet(set); };
	std::vector<std::string> order = AdoptListed(std::move(listed), held, registry);
	std::lock_guard guard(m_lookup_mutex);
	m_moraleset_order = std::move(order);
}

// Must run after AdoptMoraleSets: definitions are compared by the set they point to, which has to
// be the adopted one by then.
void UnitManager::AdoptUnitDefs(std::vector<std::unique_ptr<Def>> listed) {
	std::vector<std::string> held;
	{
		std::lock_guard guard(m_lookup_mutex);
		held = m_unit_def_order;
	}
	listed_registry_t<Def> registry;
	registry.key = [](const Def& def) { return def.id; };
	registry.find = [this](const std::string& id) -> const Def* { return GetUnitDef(id); };
	// The same form of another set is another definition.
	registry.same = [](const Def& held, const Def& listed) {
		return held.moraleset == listed.moraleset &&
			Def::Serialize(&held).ToString() == Def::Serialize(&listed).ToString();
	};
	// Like UndefineUnit, but without touching the order list, which is replaced as a whole below.
	// The view is told once the lock is released.
	registry.retire = [this](const std::string& id) {
		Log("Undefining unit ('" + id + "')");
		{
			std::lock_guard guard(m_lookup_mutex);
			const auto it = m_unit_defs.find(id);
			m_retired_defs.push_back(it->second);
			m_unit_defs.erase(it);
		}
		FrontendRequest fr(FrontendRequest::FR_UNIT_UNDEFINE);
		fr.data.unit_undefine.unitdef_id = new std::string(id);
		m_game->AddFrontendRequest(fr);
	};
	registry.define = [this](Def* def) { DefineUnit(def); };
	std::vector<std::string> order = AdoptListed(std::move(listed), held, registry);
	std::lock_guard guard(m_lookup_mutex);
	m_unit_def_order = std::move(order);
}

// Raises an event on this manager with each unit wrapped under its key. Gives null when there is
// no state, so a caller that uses the result must handle that.
osk::Value* UnitManager::TriggerEvent(const std::string& event, const std::map<std::string, Unit*>& units,
	osk::Value* extra_value, const std::string& extra_key) {
	backend::State* state = m_game->GetState();
	if (!state) {
		return nullptr;
	}
	return state->TriggerObject(this, event,
		[&units, extra_value, &extra_key](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
			osk::ExecutionPointer& ep, std::map<std::string, osk::Value*>& args) {
			for (const auto& [key, unit] : units) {
				args.emplace(key, unit->Wrap(space, ctx, si, ep));
			}
			if (extra_value) {
				// Added after the units, and emplace does not overwrite: an extra key equal to a
				// unit's key would leave the unit in place.
				args.emplace(extra_key, extra_value);
			}
		});
}

// Takes the unit over. While the game is not running the unit is only queued; otherwise it is
// registered, noted for the view and announced by the event. The handlers may despawn it, so the
// caller must not touch the unit after this returns.
void UnitManager::SpawnUnit(
	gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&, Unit* unit) {
	if (!m_game->IsRunning()) {
		// Both containers must change together: the list keeps the order of spawning, and the
		// index lets FindUnit and IsUnitIdTaken see the waiting unit.
		m_unprocessed_units.push_back(unit);
		m_unprocessed_unit_ids.emplace(unit->GetId(), unit);
		return;
	}
	Log("Spawning unit #" + std::to_string(unit->GetId()) + " ( " + unit->GetDef()->id + " ) at " +
		unit->GetTile()->ToString());
	{
		std::lock_guard guard(m_lookup_mutex);
		m_units[unit->GetId()] = unit;
	}
	// Queued before the handlers run: if one of them despawns the unit, the pending spawn is
	// cancelled and the view hears of neither.
	QueueUnitUpdate(unit, UUO_SPAWN);
	const backend::State* state = m_game->GetState();
	if (state && state->IsMaster()) {
		TriggerEvent("unit_spawn", { { "unit", unit } });
	}
}

void UnitManager::SpawnQueuedUnits(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	// Taken first: a unit queued again meanwhile waits for the next call.
	std::vector<Unit*> queued;
	queued.swap(m_unprocessed_units);
	m_unprocessed_unit_ids.clear();
	// A handler that throws interrupts its own unit's announcement only:
	// every queued unit is spawned, then the first error goes on.
	std::exception_ptr failure;
	for (auto* unit : queued) {
		try {
			SpawnUnit(space, ctx, si, ep, unit);
		} catch (...) {
			if (!failure) {
				failure = std::current_exception();
			}
		}
	}
	if (failure) {
		std::rethrow_exception(failure);
	}
}

// Removes a spawned unit in a fixed order: end its move, queue the view's update, mark it, take it
// out of the tile and the table, let the handlers see it, delete it. A queued unit is not found
// here and counts as unknown.
void UnitManager::DespawnUnit(
	gc::Space*, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, size_t id) {
	Unit* unit = GetUnit(id);
	if (!unit) {
		throw osk::Exception(osk::EC_GAME, "Unit id " + std::to_string(id) + " not found", ctx, si, ep);
	}
	// A move in flight ends first, so its completion never meets a gone unit.
	// A callback that throws there stops no removal: its error is reported
	// once the unit is gone.
	std::exception_ptr move_error;
	// An id of 0 means that no move is running.
	if (unit->GetMoveAnimationId()) {
		auto* am = m_game->GetAM();
		if (am) {
			try {
				am->FinishAnimation(unit->GetMoveAnimationId());
			} catch (...) {
				move_error = std::current_exception();
			}
		}
		// Looked up again because the move's callback may itself have despawned the unit, which
		// leaves the old pointer dangling. Then the work is done, and just the callback's error is
		// left to pass on.
		unit = GetUnit(id);
		if (!unit) {
			if (move_error) {
				std::rethrow_exception(move_error);
			}
			return;
		}
	}
	Log("Despawning unit #" + std::to_string(id) + " (" + unit->GetDef()->id + ") at " + unit->GetTile()->ToString());
	// Must come before SetDespawning, since QueueUnitUpdate ignores a unit that is marked. It also
	// notes the tile and values the view last had, so the unit must still be intact.
	QueueUnitUpdate(unit, UUO_DESPAWN);
	// From here on the unit is gone for the handlers: a change they make
	// would turn the despawn back into a refresh of a deleted unit.
	unit->SetDespawning();
	// The destructor does not do this, and a leftover entry would point to freed memory.
	unit->GetTile()->units.erase(id);
	{
		std::lock_guard guard(m_lookup_mutex);
		// From here on lookups by id fail and the id counts as free, so a handler may spawn a new
		// unit under it while the old one still exists.
		m_units.erase(id);
	}
	const backend::State* state = m_game->GetState();
	if (state && state->IsMaster()) {
		// The handlers see the unit once more; it goes after them, whatever
		// they do.
		try {
			TriggerEvent("unit_despawn", { { "unit", unit } });
		} catch (...) {
			// Deleted on this path too, since the unit is already out of the table and the tile
			// and nothing else would free it.
			delete unit;
			if (move_error) {
				// Both are reported: the move's goes on, the handler's is shown.
				const std::exception_ptr handler_error = std::current_exception();
				m_game->RunReported([&handler_error]() { std::rethrow_exception(handler_error); });
				std::rethrow_exception(move_error);
			}
			throw;
		}
	}
	delete unit;
	if (move_error) {
		std::rethrow_exception(move_error);
	}
}

// Starts a move and returns nullopt, or returns the reason why it cannot start. The unit stays on
// its tile until the animation ends; the callback registered here then changes the tile, releases
// the locks and reports to on_complete.
std::optional<std::string> UnitManager::MoveUnitToTile(gc::Space*, osk::context::Context*, const osk::si_t&,
	osk::ExecutionPointer&, Unit* unit, map::tile::Tile* dst, const std::function<void()>& on_complete) {
	auto* am = m_game->GetAM();
	if (!am) {
		return std::string("Unit can't move without an animation manager");
	}
	if (unit->GetMoveAnimationId()) {
		// Copied first, because finishing the earlier move runs a script callback that may delete
		// the unit, and reading the id from it would then be too late.
		const size_t id = unit->GetId();
		am->FinishAnimation(unit->GetMoveAnimationId());
		// The finished move's callback may have despawned the unit.
		unit = FindUnit(id);
		if (!unit) {
			return std::string("Unit no longer exists");
		}
	}
	// Read after an earlier move was finished, since that has already put the unit on its
	// destination. Both the same-tile test and the locks must use that tile.
	map::tile::Tile* src = unit->GetTile();
	if (dst == src) {
		return std::string("Unit can't move because it's already on target tile");
	}
	map::tile::TileManager* tm = m_game->GetTM();
	if (!tm) {
		return std::string("Unit can't move without a tile manager");
	}
	// Both ends are locked for the length of the move, so no second move through this method can
	// use either of them meanwhile.
	const map::tile::tile_set_t tiles = { src, dst };
	if (const auto* locked = tm->FindLockedTile(tiles)) {
		return "Tile [ " + std::to_string(locked->x) + " " + std::to_string(locked->y) + " ] is locked";
	}
	// The callback captures this number, so the tiles are unlocked under the same owner that
	// locked them.
	const size_t owner = m_game->GetSlotNum();
	tm->LockTiles(owner, tiles);
	if (!src->IsLocked()) {
		return std::string("Source tile must be locked before moving unit");
	}
	if (!dst->IsLocked()) {
		return std::string("Destination tile must be locked before moving unit");
	}
	const size_t id = unit->GetId();
	Game* game = m_game;
	const std::shared_ptr<osk::Wrappable*> self = unit->GetSelf();
	const size_t running_animation_id = am->AddAnimationCallback([game, tiles, on_complete, self, dst, owner](size_t) {
		// The unit itself, not its id: the move may outlive it (started by
		// the callback of a move its despawn finished), and another unit may
		// hold the id by then.
		auto* moved = static_cast<Unit*>(*self);
		// A unit whose despawn handlers are running has left its tile, and SetTile would enter it
		// again just before it is deleted. The unlocking and the callback still happen.
		if (moved && moved->IsDespawning()) {
			moved = nullptr;
		}
		if (moved) {
			// Cleared before on_complete runs, or a new move started from there would try to
			// finish this one again.
			moved->SetMoveAnimationId(0);
		}
		// The tile manager is asked again: a reset may have replaced it.
		if (map::tile::TileManager* current = game->GetTM()) {
			current->UnlockTiles(owner, tiles);
		}
		if (moved) {
			moved->SetTile(dst);
		}
		// Runs last, when the unit stands on its new tile and the locks are released, so that a
		// script can start the next move from here. It may also despawn the unit, so nothing below
		// may use it.
		on_complete();
	});
	// Marks the unit as moving: a later move or despawn uses this id to finish the animation
	// first.
	unit->SetMoveAnimationId(running_animation_id);
	// The view moves the unit it has: one spawned (or brought back under the
	// id) in this step must reach it first.
	SendPendingSpawn(id);
	FrontendRequest fr(FrontendRequest::FR_UNIT_MOVE);
	fr.data.unit_move.unit_id = id;
	fr.data.unit_move.running_animation_id = running_animation_id;
	fr.data.unit_move.dst_tile_x = dst->x;
	fr.data.unit_move.dst_tile_y = dst->y;
	m_game->AddFrontendRequest(fr);
	return std::nullopt;
}

// Asks the event handlers whether the attack may go on. No result, undefined or null means no
// objection, a string is the reason for refusal, and any other type is an error in the handlers.
std::optional<std::string> UnitManager::AttackUnitValidate(gc::Space*, osk::context::Context*, const osk::si_t&,
	osk::ExecutionPointer&, Unit* attacker, Unit* defender) {
	const osk::Value* result = TriggerEvent("unit_attack_validate", { { "attacker", attacker }, { "defender", defender } });
	if (!result || result->type == osk::Value::T_UNDEFINED || result->type == osk::Value::T_NULL) {
		return std::nullopt;
	}
	if (result->type == osk::Value::T_STRING) {
		return static_cast<const osk::value::String*>(result)->Text();
	}
	throw std::runtime_error("unexpected validation result type: " + result->GetTypeString());
}

osk::Value* UnitManager::AttackUnitResolve(gc::Space*, osk::context::Context*, const osk::si_t&,
	osk::ExecutionPointer&, Unit* attacker, Unit* defender) {
	// The result goes back as it is and is null without a state; AttackUnitApply later hands such
	// a value to the handlers as "resolutions".
	return TriggerEvent("unit_attack_resolve", { { "attacker", attacker }, { "defender", defender } });
}

void UnitManager::AttackUnitApply(gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
	Unit* attacker, Unit* defender, osk::Value* resolutions) {
	// The ids are copied because the handlers may delete either unit, and the pointers could not
	// be read after the event.
	const size_t attacker_id = attacker->GetId();
	const size_t defender_id = defender->GetId();
	TriggerEvent("unit_attack_apply", { { "attacker", attacker }, { "defender", defender } }, resolutions,
		"resolutions");
	// The handlers may have despawned either.
	for (const size_t id : { attacker_id, defender_id }) {
		// Looked up by id, so a despawned unit is passed over, and one spawned anew under the id
		// is refreshed in its place.
		if (Unit* unit = GetUnit(id)) {
			QueueUnitUpdate(unit, UUO_REFRESH);
		}
	}
}

void UnitManager::RefreshUnit(
	gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&, Unit* unit) {
	QueueUnitUpdate(unit, UUO_REFRESH);
}

// The values that decide whether the view may keep the unit it has. Form, owner and morale are
// sent with a spawn but not with a refresh, so a difference there needs a new spawn.
UnitManager::shown_t UnitManager::Shown(const Unit* unit) {
	return { unit->GetDef()->form, unit->GetOwnerIndex(), unit->GetMorale(), unit->GetTile()->x, unit->GetTile()->y };
}

// Merges a change into the one entry its id has until the next send. Spawn then despawn leaves
// nothing; despawn then an equal spawn leaves a refresh; despawn then a different spawn leaves
// both, and one more despawn brings it back to a single despawn.
void UnitManager::QueueUnitUpdate(Unit* unit, uint8_t op) {
	if (unit->IsDespawning()) {
		return;
	}
	auto it = m_unit_updates.find(unit->GetId());
	if (it == m_unit_updates.end()) {
		// The entry starts without any operation; the code below adds the first one.
		it = m_unit_updates.emplace(unit->GetId(), unit_update_t{ UUO_NONE, unit, {} }).first;
	}
	auto& update = it->second;
	if (op == UUO_DESPAWN) {
		if (update.ops & UUO_DESPAWN) {
			// The view still has the unit the first despawn took; the one
			// that was to follow it goes unseen.
			update.ops = UUO_DESPAWN;
		} else if (update.ops & UUO_SPAWN) {
			// The view never heard of it.
			m_unit_updates.erase(it);
		} else {
			// A pending refresh is dropped, since the unit leaves the view anyway. What the view
			// shows is noted while the unit still exists, for comparison with a unit that may come
			// back under the id.
			update.ops = UUO_DESPAWN;
			update.shown = Shown(unit);
		}
		return;
	}
	if (!(update.ops & UUO_DESPAWN)) {
		// No despawn is pending, so the operations simply add up, for example a spawn and a later
		// refresh of the same unit.
		update.ops |= op;
		return;
	}
	// Another unit under the id of one the view is still to lose.
	update.unit = unit;
	// Despawn and spawn are both pending already, so the view will get a fresh unit and the new
	// operation just joins them.
	if (update.ops != UUO_DESPAWN) {
		update.ops |= op;
	} else if (op == UUO_SPAWN && Shown(unit) != update.shown) {
		update.ops |= UUO_SPAWN;
	} else {
		// The view keeps the unit it has (brought back as it was, or one it
		// is told nothing new of), refreshed to the unit's values.
		update.ops = UUO_REFRESH;
	}
}

// Deletes all units, queued and spawned, without raising events or telling the view. The tile
// entries are erased by hand, as the unit's destructor leaves them.
void UnitManager::DropUnits() {
	for (auto* unit : m_unprocessed_units) {
		unit->GetTile()->units.erase(unit->GetId());
		delete unit;
	}
	m_unprocessed_units.clear();
	m_unprocessed_unit_ids.clear();
	std::map<size_t, Unit*> units;
	{
		std::lock_guard guard(m_lookup_mutex);
		// Swapped out under the lock, so lookups find an empty table while the units are deleted.
		units.swap(m_units);
	}
	for (auto& it : units) {
		it.second->GetTile()->units.erase(it.first);
		delete it.second;
	}
	// The entries point to units that were just deleted, so none may remain for the next send.
	m_unit_updates.clear();
}

// Turns one merged entry into requests, in the order despawn, spawn, refresh. For a despawn alone
// the unit is already deleted, so the pointer may be read only in the spawn and refresh branches.
void UnitManager::SendUpdate(const size_t id, const unit_update_t& update) {
	const Unit* unit = update.unit;
	// First: another unit may follow under the id.
	if (update.ops & UUO_DESPAWN) {
		FrontendRequest fr(FrontendRequest::FR_UNIT_DESPAWN);
		fr.data.unit_despawn.unit_id = id;
		m_game->AddFrontendRequest(fr);
	}
	if (update.ops & UUO_SPAWN) {
		FrontendRequest fr(FrontendRequest::FR_UNIT_SPAWN);
		auto& d = fr.data.unit_spawn;
		d.unit_id = id;
		d.unitdef_id = new std::string(unit->GetDef()->id);
		d.unitdef_form = unit->GetDef()->form;
		d.slot_index = unit->GetOwnerIndex();
		d.tile_x = unit->GetTile()->x;
		d.tile_y = unit->GetTile()->y;
		d.render_coords = unit->GetRenderCoords();
		d.movement = unit->GetMovement();
		// The cast keeps the value because script spawns, script assignments and Unserialize all
		// hold morale within 0 to 6.
		d.morale = static_cast<uint64_t>(unit->GetMorale());
		d.morale_string = new std::string(unit->GetMoraleString());
		d.health = unit->GetHealth();
		m_game->AddFrontendRequest(fr);
	}
	if (update.ops & UUO_REFRESH) {
		FrontendRequest fr(FrontendRequest::FR_UNIT_UPDATE);
		auto& d = fr.data.unit_update;
		d.unit_id = id;
		d.movement = unit->GetMovement();
		d.health = unit->GetHealth();
		d.tile_x = unit->GetTile()->x;
		d.tile_y = unit->GetTile()->y;
		d.render_coords = unit->GetRenderCoords();
		m_game->AddFrontendRequest(fr);
	}
}

// Sends the spawn or despawn waiting for one unit ahead of PushUpdates. A lone refresh stays
// queued, because the view already has that unit.
void UnitManager::SendPendingSpawn(const size_t id) {
	const auto it = m_unit_updates.find(id);
	if (it == m_unit_updates.end() || !(it->second.ops & (UUO_SPAWN | UUO_DESPAWN)) || !m_game->IsRunning()) {
		return;
	}
	// A spawn shows the unit as it is now: a refresh would tell nothing more.
	unit_update_t update = it->second;
	// Spawn and refresh pending together go out as a spawn alone. The refresh is put back when no
	// spawn is there to carry the values.
	update.ops &= static_cast<uint8_t>(UUO_SPAWN | UUO_DESPAWN);
	if (!(update.ops & UUO_SPAWN)) {
		update.ops |= it->second.ops & UUO_REFRESH;
	}
	// Erased before sending, so PushUpdates does not spawn the unit a second time. The copy above
	// is needed because the iterator ends here.
	m_unit_updates.erase(it);
	SendUpdate(id, update);
}

void UnitManager::PushUpdates() {
	// While the game is not running the entries stay queued. With nothing to send, the turn check
	// below is skipped as well.
	if (!m_game->IsRunning() || m_unit_updates.empty()) {
		return;
	}
	for (const auto& [id, update] : m_unit_updates) {
		SendUpdate(id, update);
	}
	m_unit_updates.clear();
	// Asked after the changes are on their way, since a unit that moved or lost its movement may
	// have been the last one the turn waited for.
	m_game->CheckTurnComplete();
}

// Writes everything needed to rebuild this manager. All references are worked out before the first
// byte, because the retired lists stand ahead of the units in the buffer and must be complete by
// then.
void UnitManager::Serialize(types::Buffer& buf) const {
	// The definitions let go of that units and seats' choices still use;
	// then the morale sets let go of that the registered definitions and
	// those use.
	RetiredForms<Def> retired_defs = RetiredInUse();
	std::vector<std::pair<const Unit*, int64_t>> units;
	units.reserve(m_units.size());
	for (const auto& it : m_units) {
		const Def* def = it.second->GetDef();
		// RetiredInUse has already gathered these definitions, so this call gives each unit the
		// reference to write and adds nothing new.
		units.emplace_back(it.second, retired_defs.Ref(def, GetUnitDef(def->id) == def));
	}
	RetiredForms<MoraleSet> retired_sets;
	// Gives the reference of a definition's morale set, and remembers the set if it is no longer
	// the one registered under its name. Pointers are compared, as for definitions.
	const auto set_ref = [this, &retired_sets](const Def* def) {
		const MoraleSet* set = def->moraleset;
		return retired_sets.Ref(set, set && GetMoraleSet(set->name) == set);
	};
	std::vector<int64_t> registered_set_refs;
	registered_set_refs.reserve(m_unit_def_order.size());
	// Walks the same order list as the writing loop below, so that registered_set_refs[i] belongs
	// to the i-th definition written.
	for (const auto& id : m_unit_def_order) {
		registered_set_refs.push_back(set_ref(m_unit_defs.at(id)));
	}
	std::vector<int64_t> retired_set_refs;
	retired_set_refs.reserve(retired_defs.Forms().size());
	for (const Def* def : retired_defs.Forms()) {
		retired_set_refs.push_back(set_ref(def));
	}

	Log("Serializing " + std::to_string(m_moralesets.size()) + " unit moralesets");
	// The count comes from the table and the entries from the order list, so the two must hold the
	// same names or the reader loses its place.
	buf.WriteInt(static_cast<int64_t>(m_moralesets.size()));
	for (const auto& name : m_moraleset_order) {
		buf.WriteString(name);
		buf.WriteString(MoraleSet::Serialize(m_moralesets.at(name)).ToString());
	}
	buf.WriteInt(static_cast<int64_t>(retired_sets.Forms().size()));
	for (const auto* set : retired_sets.Forms()) {
		buf.WriteString(MoraleSet::Serialize(set).ToString());
	}
	Log("Serializing " + std::to_string(m_unit_defs.size()) + " unit defs");
	buf.WriteInt(static_cast<int64_t>(m_unit_defs.size()));
	for (size_t i = 0; i < m_unit_def_order.size(); i++) {
		buf.WriteString(m_unit_def_order[i]);
		buf.WriteString(Def::Serialize(m_unit_defs.at(m_unit_def_order[i])).ToString());
		buf.WriteInt(registered_set_refs[i]);
	}
	buf.WriteInt(static_cast<int64_t>(retired_defs.Forms().size()));
	for (size_t i = 0; i < retired_defs.Forms().size(); i++) {
		buf.WriteString(Def::Serialize(retired_defs.Forms()[i]).ToString());
		buf.WriteInt(retired_set_refs[i]);
	}
	Log("Serializing " + std::to_string(m_units.size()) + " units");
	// The units were gathered above together with their references, so the same list gives both
	// the count and the entries.
	buf.WriteInt(static_cast<int64_t>(units.size()));
	for (const auto& [unit, def_ref] : units) {
		buf.WriteString(Unit::Serialize(unit, def_ref).ToString());
	}
	buf.WriteInt(static_cast<int64_t>(Unit::GetNextId()));
	Log("Saved next unit id: " + std::to_string(Unit::GetNextId()));
}

// The blob was read by the caller and the set reference stands right behind it in buf, so this
// must be called directly after that read. The caller owns the definition returned.
Def* UnitManager::ReadDef(types::Buffer& buf, const std::string& blob) const {
	const int64_t ref = buf.ReadInt();
	types::Buffer def_buf(blob);
	std::unique_ptr<Def> def(Def::Unserialize(def_buf, [this, ref](const std::string& name) {
		// With reference 0 the registered set of that name is offered; otherwise the sets read
		// aside from this snapshot are searched.
		return ResolveForm(ref, name, ref == 0 ? GetMoraleSet(name) : nullptr, m_read_moralesets,
			[](const MoraleSet& set) -> const std::string& { return set.name; }, "unit moraleset");
	}));
	return def.release();
}

// Reads the sections in the order Serialize wrote them, each one depending on those before:
// definitions look up sets, and units look up definitions. Every count is checked against the
// bytes left before memory is reserved for it.
void UnitManager::Unserialize(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, types::Buffer& buf) {
	// References count within one snapshot, so those of an earlier read must not remain. The lists
	// hold plain pointers, and the forms themselves stay owned by the retired lists.
	m_read_moralesets.clear();
	m_read_defs.clear();
	const int64_t moraleset_count = buf.ReadInt();
	CheckCount(moraleset_count, buf, 2, "unit moraleset");
	Log("Unserializing " + std::to_string(moraleset_count) + " unit moralesets");
	{
		std::lock_guard guard(m_lookup_mutex);
		m_moralesets.reserve(m_moralesets.size() + static_cast<size_t>(moraleset_count));
	}
	std::vector<std::unique_ptr<MoraleSet>> moralesets;
	moralesets.reserve(static_cast<size_t>(moraleset_count));
	for (int64_t i = 0; i < moraleset_count; i++) {
		// The name stands before the blob as well as inside it; the one inside is used, and this
		// read only steps over the first.
		buf.ReadString();
		types::Buffer moraleset_buf(buf.ReadString());
		moralesets.emplace_back(MoraleSet::Unserialize(moraleset_buf));
	}
	// Adopted before any definition is read, because ReadDef looks up registered sets by name.
	AdoptMoraleSets(std::move(moralesets));

	// Kept aside, not registered: the writer's scripts let go of them. Each
	// is a form of its own, even under the name of a registered one.
	const int64_t retired_count = buf.ReadInt();
	CheckCount(retired_count, buf, 1, "undefined unit moraleset");
	for (int64_t i = 0; i < retired_count; i++) {
		types::Buffer moraleset_buf(buf.ReadString());
		std::unique_ptr<MoraleSet> set(MoraleSet::Unserialize(moraleset_buf));
		// Two lists take the set: this one finds it by reference while reading, and the next one
		// owns it.
		m_read_moralesets.push_back(set.get());
		m_retired_moralesets.push_back(std::move(set));
	}

	const int64_t def_count = buf.ReadInt();
	// Three items per entry: the id, the blob and the reference to the morale set.
	CheckCount(def_count, buf, 3, "unit def");
	Log("Unserializing " + std::to_string(def_count) + " unit defs");
	{
		std::lock_guard guard(m_lookup_mutex);
		m_unit_defs.reserve(m_unit_defs.size() + static_cast<size_t>(def_count));
	}
	std::vector<std::unique_ptr<Def>> defs;
	defs.reserve(static_cast<size_t>(def_count));
	for (int64_t i = 0; i < def_count; i++) {
		buf.ReadString();
		const std::string blob = buf.ReadString();
		defs.emplace_back(ReadDef(buf, blob));
	}
	// Registered before the units are read, as a unit whose reference is 0 looks up its definition
	// by id.
	AdoptUnitDefs(std::move(defs));

	// The forms let go of that units and choices still use: the view hears
	// of each, as their units name them.
	const int64_t retired_def_count = buf.ReadInt();
	CheckCount(retired_def_count, buf, 2, "undefined unit def");
	for (int64_t i = 0; i < retired_def_count; i++) {
		const std::string blob = buf.ReadString();
		Def* def = ReadDef(buf, blob);
		// Handed to the list that the destructor frees, while m_read_defs below only serves the
		// lookup by reference.
		m_retired_defs.push_back(def);
		m_read_defs.push_back(def);
		FrontendRequest fr(FrontendRequest::FR_UNIT_DEFINE);
		fr.data.unit_define.serialized_unitdef = new std::string(blob);
		fr.data.unit_define.form = def->form;
		m_game->AddFrontendRequest(fr);
	}

	const int64_t unit_count = buf.ReadInt();
	CheckCount(unit_count, buf, 1, "unit");
	Log("Unserializing " + std::to_string(unit_count) + " units");
	// The next id must be above every unit's before any unit is built.
	std::vector<std::string> unit_blobs;
	unit_blobs.reserve(static_cast<size_t>(unit_count));
	NextIdCheck next_id("unit");
	// The blobs are collected first because the next id stands behind the last unit in the buffer.
	// A counter that does not fit is refused here, before any tile has changed.
	for (int64_t i = 0; i < unit_count; i++) {
		unit_blobs.push_back(buf.ReadString());
		next_id.Saw(NextIdCheck::PeekId(unit_blobs.back()));
	}
	const size_t next = next_id.Accept(buf.ReadInt());
	// SpawnUnit will only queue the units in this case, so room is made in both queue containers.
	if (!m_game->IsRunning()) {
		m_unprocessed_units.reserve(m_unprocessed_units.size() + static_cast<size_t>(unit_count));
		m_unprocessed_unit_ids.reserve(m_unprocessed_unit_ids.size() + static_cast<size_t>(unit_count));
	}
	for (const std::string& blob : unit_blobs) {
		types::Buffer unit_buf(blob);
		// Built and spawned one by one, so a blob that repeats an id meets the earlier unit in the
		// check of Unit::Unserialize and is refused.
		SpawnUnit(space, ctx, si, ep, Unit::Unserialize(space, ctx, si, ep, unit_buf, this));
	}

	// Set last, because each constructor may have moved the counter. With units up to 9 and a
	// written value of 15, the constructors may leave 10; storing 15 keeps the ids already used up
	// by the writer from coming back.
	Unit::SetNextId(next);
	Log("Restored next unit id: " + std::to_string(Unit::GetNextId()));
}

// Builds the script object. Its methods capture the shared cell and not this manager, since a
// script can keep the object longer. Methods that change something start with writer, the reading
// ones with manager.
osk::Value* UnitManager::Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	using methods::Method;
	typedef std::vector<osk::Value*> args_t;
	const methods::self_t self = m_self;
	const auto manager = [self](osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
		return static_cast<UnitManager*>(methods::Live(self, MANAGER_WHAT, ctx, si, ep));
	};
	// The manager behind a changing method, once the write guard let it pass.
	const auto writer = [manager](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
							osk::ExecutionPointer& ep) {
		UnitManager* um = manager(ctx, si, ep);
		um->m_game->CheckRW(space, ctx, si, ep);
		return um;
	};
	osk::value::Object::properties_t members;
	methods::AddEventMethods(space, ctx, self, MANAGER_WHAT, members);

	members.emplace("define_moraleset",
		Method(space, ctx,
			[writer](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				const args_t& args) -> osk::Value* {
				UnitManager* um = writer(space, ctx, si, ep);
				osk::ExpectArgs(args, 2, ctx, si, ep);
				const std::string& name = methods::StringArg(args, 0, ctx, si, ep);
				const auto* levels =
					static_cast<osk::value::Array*>(osk::ExpectArgType(args, 1, osk::Value::T_ARRAY, ctx, si, ep));
				// DefineMoraleSet drops a duplicate without a word, so the script gets its error
				// from this test.
				if (um->GetMoraleSet(name)) {
					throw osk::Exception(osk::EC_GAME, "Moraleset \"" + name + "\" already exists", ctx, si, ep);
				}
				if (levels->elements.size() != MoraleSet::kLevelCount) {
					throw osk::Exception(osk::EC_INVALID_CALL,
						"Moraleset must have exactly " + std::to_string(MoraleSet::kLevelCount) + " values (found " +
							std::to_string(levels->elements.size()) + ")",
						ctx, si, ep);
				}
				MoraleSet::morale_levels_t names;
				names.reserve(MoraleSet::kLevelCount);
				for (osk::Value* element : levels->elements) {
					// An element may be null, so it is tested before Deref and refused with the
					// same error as a value that is no object.
					const osk::Value* level = element ? element->Deref() : nullptr;
					if (!level || level->type != osk::Value::T_OBJECT) {
						throw osk::Exception(osk::EC_INVALID_CALL, "Moraleset elements must be objects", ctx, si, ep);
					}
					names.push_back(
						methods::Properties(static_cast<const osk::value::Object*>(level), ctx, si, ep).String("name"));
				}
				// Reached after all names were read, so a bad element leaves no half-made set
				// behind.
				um->DefineMoraleSet(new MoraleSet(name, names));
				return new osk::value::Undefined(space);
			}));

	members.emplace("undefine_moraleset",
		Method(space, ctx,
			[writer](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				const args_t& args) -> osk::Value* {
				UnitManager* um = writer(space, ctx, si, ep);
				osk::ExpectArgs(args, 1, ctx, si, ep);
				const std::string name = methods::StringArg(args, 0, ctx, si, ep);
				if (!um->GetMoraleSet(name)) {
					throw osk::Exception(osk::EC_GAME, "Moraleset \"" + name + "\" not found", ctx, si, ep);
				}
				// Definitions that use the set keep it, but define_unit can no longer name it.
				um->UndefineMoraleSet(name);
				return new osk::value::Undefined(space);
			}));

	members.emplace("get_moraleset",
		Method(space, ctx,
			[manager](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				const args_t& args) -> osk::Value* {
				UnitManager* um = manager(ctx, si, ep);
				osk::ExpectArgs(args, 1, ctx, si, ep);
				const std::string& name = methods::StringArg(args, 0, ctx, si, ep);
				const MoraleSet* moraleset = um->GetMoraleSet(name);
				if (!moraleset) {
					throw osk::Exception(osk::EC_GAME, "Moraleset \"" + name + "\" not found", ctx, si, ep);
				}
				// The answer is a new array of plain strings, so a script that changes it does not
				// change the set. Note that define_moraleset takes objects with a "name" instead.
				std::vector<osk::Value*> names;
				names.reserve(moraleset->morales.size());
				for (const auto& level : moraleset->morales) {
					names.push_back(new osk::value::String(space, level));
				}
				return new osk::value::Array(space, std::move(names));
			}));

	members.emplace("define_unit",
		Method(space, ctx,
			[writer](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				const args_t& args) -> osk::Value* {
				UnitManager* um = writer(space, ctx, si, ep);
				osk::ExpectArgs(args, 2, ctx, si, ep);
				const std::string& id = methods::StringArg(args, 0, ctx, si, ep);
				const methods::Properties p(methods::ObjectArg(args, 1, ctx, si, ep), ctx, si, ep);
				const std::string& name = p.String("name");
				const std::string& morale = p.String("morale");
				const std::string& type = p.String("type");
				if (um->GetUnitDef(id)) {
					p.Fail(osk::EC_GAME, "Unit def '" + id + "' already exists");
				}
				// spawn_unit casts each definition to StaticDef to read its movement, so a further
				// type allowed here would need that cast changed too.
				if (type != "static") {
					p.Fail(osk::EC_GAME, "Unsupported unit type: " + type);
				}
				const std::string& movement_name = p.String("movement_type");
				movement_type_t movement_type;
				if (movement_name == "land") {
					movement_type = MT_LAND;
				} else if (movement_name == "water") {
					movement_type = MT_SEA;
				} else if (movement_name == "air") {
					movement_type = MT_AIR;
				} else if (movement_name == "immovable") {
					movement_type = MT_IMMOVABLE;
				} else {
					p.Fail(osk::EC_INVALID_CALL,
						"Invalid movement type: " + movement_name + ". Specify one of: land water air immovable");
				}
				const auto movement_per_turn = static_cast<float>(p.Int("movement_per_turn"));
				const int64_t cost = p.Int("cost");
				const methods::Properties r(p.Object("render"), ctx, si, ep);
				const std::string& render_type = r.String("type");
				if (render_type != "sprite") {
					p.Fail(osk::EC_GAME, "Unsupported render type: " + render_type);
				}
				const std::string& file = r.String("file");
				uint32_t numbers[6];
				// The keys and the numbers go by position: their order must match the arguments
				// given to SpriteRender below.
				const char* const keys[6] = { "x", "y", "w", "h", "cx", "cy" };
				for (size_t i = 0; i < 6; i++) {
					numbers[i] = static_cast<uint32_t>(r.Int(keys[i]));
				}
				const auto xshift = static_cast<uint32_t>(r.OptionalInt("morale_based_xshift", 0));
				// Looked up by name now and kept as a pointer, so a set defined later under the
				// same name does not change this definition.
				MoraleSet* moraleset = um->GetMoraleSet(morale);
				if (!moraleset) {
					p.Fail(osk::EC_INVALID_CALL, "Morale type '" + morale + "' is not defined");
				}
				um->DefineUnit(new StaticDef(id, moraleset, name, movement_type, movement_per_turn, cost,
					new SpriteRender(
						file, numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5], xshift)));
				return new osk::value::Undefined(space);
			}));

	members.emplace("undefine_unit",
		Method(space, ctx,
			[writer](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				const args_t& args) -> osk::Value* {
				UnitManager* um = writer(space, ctx, si, ep);
				osk::ExpectArgs(args, 1, ctx, si, ep);
				const std::string id = methods::StringArg(args, 0, ctx, si, ep);
				if (!um->GetUnitDef(id)) {
					throw osk::Exception(osk::EC_GAME, "Unit def '" + id + "' not found", ctx, si, ep);
				}
				// Units made from it live on with their definition; only new spawns can no longer
				// name it.
				um->UndefineUnit(id);
				return new osk::value::Undefined(space);
			}));

	members.emplace("has_unit",
		Method(space, ctx,
			[manager](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				const args_t& args) -> osk::Value* {
				UnitManager* um = manager(ctx, si, ep);
				osk::ExpectArgs(args, 1, ctx, si, ep);
				const auto id = static_cast<size_t>(methods::IntArg(args, 0, ctx, si, ep));
				// False also for a unit that still waits in the queue, although its id is already
				// taken.
				return new osk::value::Bool(space, um->GetUnit(id) != nullptr);
			}));

	members.emplace("get_unit",
		Method(space, ctx,
			[manager](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				const args_t& args) -> osk::Value* {
				UnitManager* um = manager(ctx, si, ep);
				osk::ExpectArgs(args, 1, ctx, si, ep);
				const int64_t id = methods::IntArg(args, 0, ctx, si, ep);
				Unit* unit = um->GetUnit(static_cast<size_t>(id));
				if (!unit) {
					throw osk::Exception(osk::EC_GAME, "Unit id " + std::to_string(id) + " not found", ctx, si, ep);
				}
				return unit->Wrap(space, ctx, si, ep);
			}));

	members.emplace("spawn_unit",
		Method(space, ctx,
			[writer](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				const args_t& args) -> osk::Value* {
				UnitManager* um = writer(space, ctx, si, ep);
				osk::ExpectArgs(args, 1, ctx, si, ep);
				const methods::Properties p(methods::ObjectArg(args, 0, ctx, si, ep), ctx, si, ep);
				// An id of 0 is the same as leaving it out: the counter then supplies one.
				const int64_t given_id = p.OptionalInt("id", 0);
				const std::string& def_id = p.String("def");
				osk::value::Object* owner_object = p.ObjectOfClass("owner", PLAYER_CLASS);
				osk::value::Object* tile_object = p.ObjectOfClass("tile", map::tile::Tile::CLASS_NAME);
				const int64_t morale = p.Int("morale");
				if (morale < Unit::kMinMorale || morale > Unit::kMaxMorale) {
					p.Fail(osk::EC_INVALID_CALL, MoraleError(morale));
				}
				const float health = p.Float("health");
				Def* def = um->GetUnitDef(def_id);
				if (!def) {
					p.Fail(osk::EC_GAME, "Unit type '" + def_id + "' is not defined");
				}
				// The player must be seated, because a unit stores the index of its owner's slot
				// and not the player.
				const Player* player = Player::Unwrap(owner_object);
				slot::Slot* owner = player ? player->GetSlot() : nullptr;
				if (!owner) {
					p.Fail(osk::EC_GAME, "Unit owner is not seated in a slot");
				}
				map::tile::Tile* tile = map::tile::Tile::Unwrap(tile_object);
				if (!tile) {
					p.Fail(osk::EC_GAME, "Tile no longer exists");
				}
				// A negative id would wrap the counter past every id to 0.
				if (given_id < 0) {
					p.Fail(osk::EC_INVALID_CALL, "Invalid unit id: " + std::to_string(given_id));
				}
				// With the counter at 12, a call without an id makes unit 12 and the constructor
				// moves the counter to 13; a given id of 40 moves it to 41.
				const size_t id = given_id ? static_cast<size_t>(given_id) : Unit::GetNextId();
				// The next id after it must still be a positive Int, or every
				// snapshot of the game is refused by those who join.
				if (id >= static_cast<size_t>(INT64_MAX)) {
					p.Fail(osk::EC_INVALID_CALL, "Invalid unit id: " + std::to_string(id));
				}
				// A second unit under a taken id would displace the first.
				if (um->IsUnitIdTaken(id)) {
					p.Fail(osk::EC_GAME, "Unit id " + std::to_string(id) + " already exists");
				}
				// The constructor already enters the unit in its tile, so it comes after the last
				// check. The unit starts with its full movement for a turn and not yet moved.
				auto* unit =
					new Unit(space, ctx, si, ep, um, id, def, owner, tile, static_cast<const StaticDef*>(def)->movement_per_turn, morale, health, false);
				// Made before the "unit_spawn" handlers run: one that despawns the
				// unit leaves the caller an object of a gone unit, not a freed one.
				osk::Value* object = unit->Wrap(space, ctx, si, ep);
				um->SpawnUnit(space, ctx, si, ep, unit);
				return object;
			}));

	members.emplace("despawn_unit",
		Method(space, ctx,
			[writer](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				const args_t& args) -> osk::Value* {
				UnitManager* um = writer(space, ctx, si, ep);
				osk::ExpectArgs(args, 1, ctx, si, ep);
				// Takes either an id or a unit object. Whatever is not an Int goes on to the class
				// check, which handles wrong types and null arguments.
				const osk::Value* arg = args[0] ? args[0]->Deref() : nullptr;
				size_t id;
				if (arg && arg->type == osk::Value::T_INT) {
					id = static_cast<size_t>(static_cast<const osk::value::Int*>(arg)->value);
				} else {
					osk::value::Object* object = osk::ExpectArgObjectClass(args, 0, Unit::WRAP_CLASS, ctx, si, ep);
					const Unit* unit = Unit::Unwrap(object);
					if (!unit) {
						throw osk::Exception(osk::EC_GAME, "Unit no longer exists", ctx, si, ep);
					}
					// The object is reduced to its id, so both forms take the same path, and a
					// unit that is still queued is refused there as not found.
					id = unit->GetId();
				}
				um->DespawnUnit(space, ctx, si, ep, id);
				return new osk::value::Undefined(space);
			}));

	return new osk::value::Object(space, ctx, si, ep, std::move(members), WRAP_CLASS, this);
}

// Looks among the spawned units first and then among the queued ones, so a unit is found from the
// moment SpawnUnit has taken it, whether or not the game runs.
Unit* UnitManager::FindUnit(size_t id) const {
	if (Unit* unit = GetUnit(id)) {
		return unit;
	}
	const auto it = m_unprocessed_unit_ids.find(id);
	return it == m_unprocessed_unit_ids.end() ? nullptr : it->second;
}

bool UnitManager::IsUnitIdTaken(size_t id) const {
	return FindUnit(id) != nullptr;
}

}  // namespace unit
}  // namespace backend
}  // namespace game
