#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "game/FrontendRequest.h"
#include "game/backend/RetiredForms.h"
#include "game/backend/base/Base.h"
#include "osk/GCWrappable.h"
#include "types/Buffer.h"

namespace game {
namespace backend {
class Game;
namespace base {

class Base;
class FacilityDef;
class PopDef;

// The game thread's owner of everything about bases: the pop and facility
// definitions, the bases in play, the pending view updates and the queue of
// bases whose "update_base" handlers must run. Scripts reach it as "bm".
class BaseManager : public osk::GCWrappable {
	TORVIN_CLASS(gc::Object, "BaseManager")

public:
	enum base_op_t : uint8_t {
		BO_SPAWN = 1,
		BO_CHANGE = 2,
		BO_DESPAWN = 4,
	};
	struct base_update_t {
		uint8_t ops = 0;
		Base* base = nullptr;
	};
	typedef std::unordered_map<std::string, PopDef*> pop_defs_t;
	typedef std::map<size_t, Base*> bases_t;

	explicit BaseManager(Game* game);
	BaseManager(const BaseManager&) = delete;
	BaseManager& operator=(const BaseManager&) = delete;
	~BaseManager() override;

	Game* GetGame() const { return m_game; }

	const PopDef* GetPopDef(const std::string& id) const;
	// The forms a reference of the last section read names (see
	// RetiredForms): for 0 the registered definition of the id (null when
	// there is none), else one the writer let go of while its bases or
	// choices kept it. Any other reference is a std::runtime_error.
	const PopDef* GetPopDefToRead(int64_t ref, const std::string& id) const;
	FacilityDef* GetFacilityDefToRead(int64_t ref, const std::string& id) const;
	std::shared_ptr<const FacilityDef> ShareFacilityDefToRead(int64_t ref, const std::string& id) const;
	const pop_defs_t& GetPopDefs() const { return m_pop_defs; }
	FacilityDef* GetFacilityDef(const std::string& id) const;
	// The same definition with a share of its ownership, for production
	// choices: the slots keep them past this manager, so a definition lives
	// as long as the last choice that names it.
	std::shared_ptr<const FacilityDef> ShareFacilityDef(const std::string& id) const;
	Base* GetBase(size_t id) const;
	const bases_t& GetBases() const { return m_bases; }

	// Takes the definition over; a second one of the same id is kept aside
	// (pops may not refer to it, but request 21 carries it).
	void DefinePop(PopDef* def);
	void UndefinePop(const std::string& id);
	void DefineFacility(FacilityDef* def);
	void UndefineFacility(const std::string& id);
	typedef std::unordered_map<std::string, std::shared_ptr<FacilityDef>> facility_defs_t;
	const facility_defs_t& GetFacilityDefs() const { return m_facility_defs; }

	void QueueBaseUpdate(Base* base);
	// A copy of the queue of bases whose "update_base" handlers must run.
	std::vector<Base*> GetQueuedUpdates();
	void RefreshBase(Base* base);
	void AddBaseUpdate(Base* base, uint8_t op);
	const std::unordered_map<size_t, base_update_t>& GetPendingUpdates() const { return m_base_updates; }

	void SpawnBase(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		Base* base);
	void DespawnBase(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		size_t base_id);
	// Spawns every queued base even when a "base_spawn" handler throws; the
	// first such error goes on afterwards.
	void SpawnQueuedBases(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep);
	size_t GetQueuedBaseCount() const { return m_unprocessed_bases.size(); }
	// Destroys every base, spawned or queued, with no handler and no view
	// request: the game's reset deletes the map and starts the next game
	// with the same slots long before the collector takes the manager, and a
	// base left in its slot's list would stand in the next game's way.
	void DropBases();
	// While the game runs, hands the requests of TakeUpdates to the game.
	void PushUpdates();
	// Turns every pending entry into its frontend requests and empties the
	// table.
	std::vector<FrontendRequest> TakeUpdates();

	// Runs "update_base" on the game's object for every queued base, then
	// empties the queue; a handler's error leaves the queue as it was.
	void TriggerUpdates(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);

	// The forms let go of that bases (by id: their facilities, then their
	// pops) and seats' production choices (by seat, in their order) still
	// have, numbered as the section and the join's catch-up written with it
	// name them.
	struct retired_t {
		RetiredForms<PopDef> pops;
		RetiredForms<FacilityDef> facilities;
		// References into these, for Base::Serialize; `bm` tells what its
		// registries hold.
		Base::form_refs_t Refs(const BaseManager* bm);
	};
	retired_t RetiredInUse() const;

	// The section of the world snapshot. After the pop definitions come the
	// pop forms let go of that pops still have, the facility definitions in
	// id order and the facility forms let go of that bases or seats'
	// production choices still have; bases and the join's catch-up name
	// forms by reference (see RetiredForms).
	void Serialize(types::Buffer& buf) const;
	// The section comes from a peer: counts are checked against the bytes
	// left; every failure is a std::runtime_error (or the base reader's).
	// Its pop and facility definitions are the writer's whole registries
	// (AdoptListed): a client that replayed the events that defined
	// facilities holds those its host let go of since, and the first forms
	// of those the host defined again.
	void Unserialize(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		types::Buffer& buf);

	osk::Value* Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		override;
	void GetReachableObjects(gc::Reachable& reachable) override;

private:
	void AdoptPopDefs(std::vector<std::unique_ptr<PopDef>> listed);
	void AdoptFacilityDefs(std::vector<std::unique_ptr<FacilityDef>> listed);
	// A retired form the last section read listed; std::runtime_error for a
	// reference it did not list, or one to a form of another id.
	const std::shared_ptr<FacilityDef>& ReadFacilityDef(int64_t ref, const std::string& id) const;
	// The spawned base's script object; Undefined when a "base_spawn"
	// handler despawned it.
	osk::Value* SpawnFromScript(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep, const std::vector<osk::Value*>& args);
	void ChooseName(Base* base);

	Game* const m_game;
	// Guards the pop definitions and the base table, which the view's thread
	// (get_pop_renders, GetBase) and the collector read while the game thread
	// changes them; only the changes and those reads take it.
	mutable std::mutex m_tables_mutex;
	pop_defs_t m_pop_defs;
	// The registered pop definition ids in definition order, which the
	// snapshot follows so that every side writes the same bytes.
	std::vector<std::string> m_pop_def_order;
	// Read and changed only in script work and in exclusive work of the
	// space (a seat's production choices read on the game thread in the
	// connection's poll), which never overlap: no lock.
	facility_defs_t m_facility_defs;
	bases_t m_bases;
	std::vector<types::Buffer> m_unprocessed_bases;
	std::unordered_set<std::string> m_base_names;
	// Per candidate name, the first pass whose try may still be free: every
	// earlier try of it is taken, and names are never given back in a game.
	std::unordered_map<std::string, size_t> m_name_passes;
	std::unordered_map<size_t, base_update_t> m_base_updates;
	std::mutex m_update_queue_mutex;
	std::unordered_set<Base*> m_update_queue;
	// Bases whose "update_base" handlers failed, by id, with the game's
	// handler changes then: each is tried again once it changes (queued) or
	// the handlers do, so one failure is reported once, not every step.
	// Guarded by the queue's mutex.
	std::unordered_map<size_t, uint64_t> m_failed_updates;

	// Definitions that pops, bases or production choices may still point to
	// after they left the registries; freed with the manager.
	std::vector<PopDef*> m_retired_pop_defs;
	std::vector<std::shared_ptr<FacilityDef>> m_retired_facility_defs;
	// Of those, the ones the last section read listed, in its order: its
	// bases' references, and those of the join's catch-up after it, name
	// them. Read on the game thread only.
	std::vector<const PopDef*> m_read_pop_defs;
	std::vector<std::shared_ptr<FacilityDef>> m_read_facility_defs;

	// The script members reach the manager through this, so a member kept by
	// a script after the manager is gone fails cleanly.
	std::shared_ptr<BaseManager*> m_self;
};

}  // namespace base
}  // namespace backend
}  // namespace game
