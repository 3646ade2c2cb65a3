// Feeds arbitrary bytes to the base manager's section of the world snapshot,
// both as a joining player reads it before its game runs (pop definitions
// are defined, base blobs wait unread in the spawn queue) and as a running
// game reads it (each base blob is read onto the map and spawned at once).
// Whatever is refused is refused with std::runtime_error.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "SectionWorld.h"
#include "game/backend/Game.h"
#include "game/backend/State.h"
#include "game/backend/base/Base.h"
#include "game/backend/base/BaseManager.h"
#include "game/backend/map/Map.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/Tiles.h"
#include "game/backend/slot/Slot.h"
#include "game/backend/slot/Slots.h"
#include "gc/Space.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/Types.h"
#include "osk/context/GlobalContext.h"
#include "types/Buffer.h"

using fuzz::Check;

namespace {

void Read(fuzz::section_world_t& world, const std::string& bytes, bool running) {
	gc::Space* space = world.osk->GetGCSpace();
	world.game->SetGameStateForTest(running ? game::backend::Game::GS_RUNNING : game::backend::Game::GS_NONE);
	const size_t next_id = game::backend::base::Base::GetNextId();
	space->Accumulate(world.osk, [&]() {
		auto* bm = new game::backend::base::BaseManager(world.game);
		world.game->SetBM(bm);
		types::Buffer buf(bytes);
		osk::ExecutionPointer ep;
		try {
			bm->Unserialize(space, world.global, osk::si_t(), ep, buf);
		} catch (const std::runtime_error&) {
		}
		for (const auto& it : bm->GetBases()) {
			Check(it.second->GetTile()->base == it.second);
			Check(it.second->m_owner && it.second->m_owner->GetBases().count(it.first));
		}
		types::Buffer out;
		bm->Serialize(out);
		world.game->SetBM(nullptr);
	});
	// The manager goes with the collection and deletes its bases, which
	// leave their seats; their tiles are the despawner's to clear.
	for (auto* tile : world.map->GetTiles()->GetTilePointers(nullptr)) {
		tile->base = nullptr;
	}
	while (space->Collect()) {
	}
	for (uint64_t i = 0; i < world.state->slots->GetCount(); i++) {
		Check(world.state->slots->GetSlot(i)->GetBases().empty());
	}
	game::backend::base::Base::SetNextId(next_id);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	auto& world = fuzz::SectionWorld();
	const std::string bytes(reinterpret_cast<const char*>(data), size);
	Read(world, bytes, false);
	Read(world, bytes, true);
	return 0;
}
