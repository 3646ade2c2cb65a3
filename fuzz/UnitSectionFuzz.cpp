// Feeds arbitrary bytes to the unit manager's section of the world snapshot,
// as a joining player reads it before its game runs: morale sets and unit
// definitions are defined, units are built on the map and wait in the spawn
// queue. Whatever is refused is refused with std::runtime_error, and what was
// read stays consistent enough to be written again.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "SectionWorld.h"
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

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	auto& world = fuzz::SectionWorld();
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
