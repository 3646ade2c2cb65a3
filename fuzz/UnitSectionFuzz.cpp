// Feeds arbitrary bytes to the unit manager's section of the world snapshot,
// as a joining player reads it before its game runs: morale sets and unit
// definitions are defined, units are built on the map and wait in the spawn
// queue. Whatever is refused is refused with std::runtime_error, and what was
// read stays consistent enough to be written again.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "game/backend/Game.h"
#include "game/backend/State.h"
#include "game/backend/map/Map.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/Tiles.h"
#include "game/backend/slot/Slots.h"
#include "game/backend/unit/Unit.h"
#include "game/backend/unit/UnitManager.h"
#include "gc/Space.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/Types.h"
#include "osk/context/GlobalContext.h"
#include "types/Buffer.h"

namespace {

void Check(bool condition) {
	if (!condition) {
		std::abort();
	}
}

// The game state's prefix directory, made once for the whole run.
std::string Prefix() {
	char name[] = "/tmp/torvin-fuzz-unit-section-XXXXXX";
	return std::string(mkdtemp(name) ? name : "/tmp") + "/";
}

struct unit_world_t {
	osk::OSK* osk = nullptr;
	osk::context::GlobalContext* global = nullptr;
	game::backend::State* state = nullptr;
	game::backend::Game* game = nullptr;
	game::backend::map::Map* map = nullptr;
};

// A game with two seats and an 8 by 8 map of tiles (no render data: units
// only wait in the queue), made once for the whole run.
unit_world_t& World() {
	static unit_world_t* world = []() {
		auto* w = new unit_world_t;
		w->osk = new osk::OSK();
		w->game = new game::backend::Game();
		w->osk->GetGCSpace()->Accumulate(w->osk, [w]() {
			w->global = new osk::context::GlobalContext(w->osk, "");
			w->osk->Persist(w->global);
			w->state = new game::backend::State(w->osk->GetGCSpace(), w->global, nullptr, Prefix());
			w->osk->Persist(w->state);
		});
		w->game->SetState(w->state);
		w->state->SetGame(w->game);
		w->state->slots->Resize(2);
		w->map = new game::backend::map::Map(w->game);
		game::backend::map::tile::Tiles tiles(nullptr, 8, 8);
		types::Buffer grid(tiles.Serialize().ToString());
		Check(w->map->UnserializeTiles(&grid) == game::backend::map::MR_OK);
		w->game->SetMapForTest(w->map);
		return w;
	}();
	return *world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	auto& world = World();
	gc::Space* space = world.osk->GetGCSpace();
	const size_t next_id = game::backend::unit::Unit::GetNextId();
	space->Accumulate(world.osk, [&]() {
		auto* um = new game::backend::unit::UnitManager(world.game);
		types::Buffer buf(std::string(reinterpret_cast<const char*>(data), size));
		osk::ExecutionPointer ep;
		try {
			um->Unserialize(space, world.global, osk::si_t(), ep, buf);
		} catch (const std::runtime_error&) {
		}
		types::Buffer out;
		um->Serialize(out);
	});
	// The manager goes with the collection, and its queued units leave
	// their tiles with it.
	while (space->Collect()) {
	}
	for (const auto* tile : world.map->GetTiles()->GetTilePointers(nullptr)) {
		Check(tile->units.empty());
	}
	game::backend::unit::Unit::SetNextId(next_id);
	return 0;
}
