#include "game/backend/animation/TileLocks.h"

#include "game/backend/map/tile/Tile.h"

namespace game {
namespace backend {
namespace tile_locks {

void Lock(uint64_t owner, const tiles_t& tiles) {
	for (auto* tile : tiles) {
		tile->Lock(owner);
	}
}

void Unlock(uint64_t, const tiles_t& tiles) {
	// The owner is not compared: whoever locked a tile, it is released.
	for (auto* tile : tiles) {
		tile->Unlock();
	}
}

map::tile::Tile* FindLocked(const tiles_t& tiles) {
	for (auto* tile : tiles) {
		if (tile->IsLocked()) {
			return tile;
		}
	}
	return nullptr;
}

}  // namespace tile_locks
}  // namespace backend
}  // namespace game
