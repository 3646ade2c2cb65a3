#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/Mutex.h"
#include "game/backend/PersistCounter.h"
#include "game/backend/RetiredForms.h"
#include "osk/GCWrappable.h"

namespace types {
class Buffer;
}

namespace game {
namespace backend {

class Game;
namespace map {
class Map;
namespace tile {
class Tile;
}
}  // namespace map
namespace slot {
class Slot;
}

namespace unit {

class Def;
class MoraleSet;
class Unit;

// Everything about units for one game: the morale sets, the unit
// definitions, the units on the map, the units waiting for the game to run,
// and the changes the view has yet to hear of. Scripts see it as "um"; its
// changing methods work only inside event steps. It lives on the game thread;
// only the morale-set and unit look-ups by name and id are safe from the
// view's thread too.
class UnitManager : public osk::GCWrappable {
	TORVIN_CLASS(gc::Object, "UnitManager")

public:
	static const std::string WRAP_CLASS;

	enum unit_update_op_t : uint8_t {
		UUO_NONE = 0,
		UUO_SPAWN = 1,
		UUO_REFRESH = 2,
		UUO_DESPAWN = 4,
	};
	// What the view shows of a unit that a despawn it is still to hear of
	// takes away: a respawn under the id that brings back the same (as a
	// rollback's does) withdraws the despawn, any other is sent after it.
	struct shown_t {
		// The definition's form: another form of the same id is another
		// definition.
		uint64_t def_form = 0;
		size_t owner_index = 0;
		long long morale = 0;
		size_t tile_x = 0;
		size_t tile_y = 0;
		bool operator==(const shown_t&) const = default;
	};
	// UUO_DESPAWN stands with UUO_SPAWN (and UUO_REFRESH) only for another
	// unit under the id of one the view still has; the despawn goes first.
	struct unit_update_t {
		uint8_t ops;
		// The unit the other operations send; a despawned one is not touched.
		Unit* unit;
		// Set with UUO_DESPAWN.
		shown_t shown;
	};

	explicit UnitManager(Game* game);
	~UnitManager() override;

	osk::Value* Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		override;

	Game* GetGame() const { return m_game; }
	// Also asked by definitions read on the view's thread.
	MoraleSet* GetMoraleSet(const std::string& name) const {
		std::lock_guard guard(m_lookup_mutex);
		const auto it = m_moralesets.find(name);
		return it == m_moralesets.end() ? nullptr : it->second;
	}
	Def* GetUnitDef(const std::string& id) const;
	// The form a reference of the last section read names (see
	// RetiredForms): for 0 the registered definition of the id (null when
	// there is none), else one the writer let go of while its units or
	// choices kept it. Any other reference is a std::runtime_error.
	Def* GetDefToRead(int64_t ref, const std::string& id) const;
	// The definitions let go of that units (by id) and seats' production
	// choices (by seat, in their order) still use, numbered as the section
	// and the join's catch-up written with it name them.
	RetiredForms<Def> RetiredInUse() const;
	Unit* GetUnit(size_t id) const;
	// Spawned or waiting in the spawn queue; null otherwise.
	Unit* FindUnit(size_t id) const;
	// Spawned or waiting in the spawn queue.
	bool IsUnitIdTaken(size_t id) const;
	const std::map<size_t, Unit*>& GetUnits() const { return m_units; }
	map::Map* GetMap() const;
	// The map's tile; std::runtime_error without a map, outside it and
	// between two tiles of a row.
	map::tile::Tile* GetTile(size_t x, size_t y) const;
	// std::out_of_range past the last slot and without a game state.
	slot::Slot* GetSlot(size_t index) const;

	// Takes the set; one given for a name that is taken is deleted.
	void DefineMoraleSet(MoraleSet* moraleset);
	// The set stays alive for the definitions that use it.
	void UndefineMoraleSet(const std::string& name);
	// Takes the definition and tells the view; one given for an id that is
	// taken is deleted after the view was told.
	void DefineUnit(Def* def);
	// The definition stays alive for the units that use it.
	void UndefineUnit(const std::string& id);

	void SpawnUnit(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		Unit* unit);
	// Spawns every queued unit even when a "unit_spawn" handler throws; the
	// first such error goes on afterwards.
	void SpawnQueuedUnits(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);
	// "Unit id <id> not found" as an "OSKGameError" for an id not spawned.
	// The unit goes even when a "unit_despawn" handler throws. A move in
	// flight is finished first; when its callback throws too, that error
	// goes on and the handler's is shown.
	void DespawnUnit(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		size_t id);
	// Starts a locked, animated move; the refusal's text when it cannot.
	std::optional<std::string> MoveUnitToTile(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep, Unit* unit, map::tile::Tile* dst, const std::function<void()>& on_complete);
	std::optional<std::string> AttackUnitValidate(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep, Unit* attacker, Unit* defender);
	osk::Value* AttackUnitResolve(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep, Unit* attacker, Unit* defender);
	void AttackUnitApply(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		Unit* attacker, Unit* defender, osk::Value* resolutions);
	// Keeps a move's script callback alive until its move ends or is refused;
	// one callable may wait for several moves.
	void HoldMoveCallback(gc::Object* callback) { m_move_callbacks.Hold(callback); }
	void ReleaseMoveCallback(gc::Object* callback) { m_move_callbacks.Release(callback); }
	void RefreshUnit(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		Unit* unit);
	void QueueUnitUpdate(Unit* unit, uint8_t op);
	const std::unordered_map<size_t, unit_update_t>& GetPendingUpdates() const { return m_unit_updates; }
	void PushUpdates();
	// Destroys every unit, spawned or queued, with no callback and no view
	// request: the game's reset deletes the map, whose tiles the units stand
	// on, long before the collector takes the manager.
	void DropUnits();

	// With the registries come the forms that were let go of while units,
	// seats' production choices or definitions still use them, each named by
	// reference (see RetiredForms), so that a joining player's units and
	// choices keep the very forms the writer's have.
	void Serialize(types::Buffer& buf) const;
	// Refusals are std::runtime_error (buffer and record errors, counts the
	// bytes cannot hold); what was read before them stays in place.
	void Unserialize(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, types::Buffer& buf);


private:
	// A snapshot's registered sets and definitions are the writer's whole
	// registries: what the events replayed before it defined otherwise, or
	// the writer let go of since, goes (AdoptListed).
	void AdoptMoraleSets(std::vector<std::unique_ptr<MoraleSet>> listed);
	void AdoptUnitDefs(std::vector<std::unique_ptr<Def>> listed);
	// A definition from its blob and the reference to its morale set's form
	// that follows in the buffer; the caller owns it.
	Def* ReadDef(types::Buffer& buf, const std::string& blob) const;
	// Fires a script event on the manager through the game state, on the
	// master only when asked.
	osk::Value* TriggerEvent(const std::string& event, const std::map<std::string, Unit*>& units,
		osk::Value* extra_value = nullptr, const std::string& extra_key = {});
	static shown_t Shown(const Unit* unit);
	// The frontend requests of one pending entry.
	void SendUpdate(size_t id, const unit_update_t& update);
	// Sends a despawn or spawn still pending for the id now, ahead of what
	// is about to be told of the unit.
	void SendPendingSpawn(size_t id);

	Game* const m_game;

	// Guards the two name registries and the unit map against the view's
	// look-ups; the game thread alone changes them.
	mutable common::Mutex m_lookup_mutex;
	std::unordered_map<std::string, MoraleSet*> m_moralesets;
	std::unordered_map<std::string, Def*> m_unit_defs;
	// The registered names in definition order, which the snapshot follows so
	// that every side writes the same bytes.
	std::vector<std::string> m_moraleset_order;
	std::vector<std::string> m_unit_def_order;
	std::map<size_t, Unit*> m_units;

	std::vector<Unit*> m_unprocessed_units;
	// The queued units by id, so that reading a section of N units costs N
	// look-ups, not N walks of the queue.
	std::unordered_map<size_t, Unit*> m_unprocessed_unit_ids;
	std::unordered_map<size_t, unit_update_t> m_unit_updates;

	// Records no registry owns any more but something may still use.
	std::vector<std::unique_ptr<MoraleSet>> m_retired_moralesets;
	std::vector<Def*> m_retired_defs;
	// Of those, the ones the last section read listed, in its order: its
	// references, and those of the join's catch-up after it, name them.
	std::vector<MoraleSet*> m_read_moralesets;
	std::vector<Def*> m_read_defs;

	PersistCounter m_move_callbacks{ this };

	std::shared_ptr<osk::Wrappable*> m_self;
};

}  // namespace unit
}  // namespace backend
}  // namespace game
