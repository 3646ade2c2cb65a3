#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "game/backend/MapObject.h"
#include "game/backend/ResourceRelated.h"
#include "game/backend/base/Pop.h"
#include "osk/Wrappable.h"

namespace gc {
class Reachable;
}
namespace types {
class Buffer;
}

namespace game {
namespace backend {
class Game;
namespace slot {
class Slot;
}
namespace faction {
class Faction;
}
namespace base {

class FacilityDef;
class PopDef;
namespace production {
class Production;
}

// One base on the map. From construction to destruction it is in its owner
// slot's table; from construction until it is despawned it is its tile's
// base. The base manager owns it once spawned.
class Base : public osk::Wrappable, public MapObject, public ResourceRelated {
public:
	static const std::string CLASS_NAME;

	typedef std::map<std::string, FacilityDef*> facilities_t;
	typedef std::map<size_t, Pop> pops_t;
	// Row by row, as the map lays its tiles out: scripts that take the first
	// or the best of the worked tiles then choose alike in every run and on
	// every peer, whatever order the tiles were worked in.
	struct MapOrder {
		bool operator()(const map::tile::Tile* a, const map::tile::Tile* b) const;
	};
	typedef std::set<map::tile::Tile*, MapOrder> worked_tiles_t;

	Base(Game* game, size_t id, slot::Slot* owner, faction::Faction* faction, map::tile::Tile* tile,
		const std::string& name, const facilities_t& facilities, const pops_t& pops, size_t next_pop_id);
	Base(const Base&) = delete;
	Base& operator=(const Base&) = delete;
	~Base() override;

	osk::Value* Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		override;
	// The base behind a script object of class "Base"; the caller checks the class.
	static Base* Unwrap(osk::Value* value);
	void GetReachableObjects(gc::Reachable& reachable) override;

	static size_t GetNextId();
	static void SetNextId(size_t id);

	// How the writer names the forms of a base's facilities and pops (see
	// RetiredForms).
	struct form_refs_t {
		std::function<int64_t(const FacilityDef* def)> facility;
		std::function<int64_t(const PopDef* def)> pop;
	};
	// Each facility id and each pop is followed by the reference to its
	// definition's form.
	static types::Buffer Serialize(const Base* base, const form_refs_t& refs);
	// As its manager's section writes it.
	static types::Buffer Serialize(const Base* base);
	// A new base, constructed (so registered with its slot and tile) but not
	// spawned, holding the forms the references name among those of the
	// game's base manager (BaseManager::GetFacilityDefToRead and
	// GetPopDefToRead). The blob may come from a peer: every id, index,
	// coordinate and reference is checked, and a failure
	// (std::runtime_error) constructs nothing.
	static Base* Unserialize(types::Buffer& buf, Game* game);

	// The script-side writer and reader of "Base" values, registered once.
	static void RegisterValueSerializer();

	Game* GetGame() const { return m_game; }

	// The native operations the script objects stand on.
	Pop& AddPop(const Pop& pop);
	void RemovePop(size_t pop_id);
	void SetPopType(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		size_t pop_id, const std::string& type);
	void AddFacility(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const std::string& facility_id);
	void SetProduction(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const std::string& choice_id);
	const PopDef* GetPopDef(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep, const std::string& type) const;

	// The script hooks on the base manager's object.
	osk::Value* GetWorkableTiles(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep);
	osk::Value* GetIntake(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);
	osk::Value* GetConsumption(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);

	const size_t m_id;
	slot::Slot* m_owner;
	faction::Faction* m_faction;
	std::string m_name;
	facilities_t m_facilities;
	pops_t m_pops;
	production::Production* m_production = nullptr;
	Game* const m_game;
	worked_tiles_t m_worked_tiles;
	size_t m_next_pop_id;
	// The keys of the custom values the scripts have set, so that they can
	// be sent to a joining player.
	std::set<std::string> m_custom_keys;
	// Set while its despawn handlers run: the base is gone for them, and
	// what they change of it is ignored.
	bool m_despawning = false;

private:
	static size_t next_id;

	// The tile at x, y of the game's map; outside it, or without a map, the
	// protocol error (std::runtime_error) that the snapshot reader catches.
	static map::tile::Tile* TileAt(Game* game, size_t x, size_t y);

	// The argument object of the hooks that also name the owner.
	osk::Value* TriggerResources(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep, const std::string& event);

	// The script members reach the base through this, so a member kept by a
	// script after the base is gone fails cleanly.
	std::shared_ptr<Base*> m_self;
};

}  // namespace base
}  // namespace backend
}  // namespace game
