#pragma once

#include <cstdint>
#include <unordered_set>

namespace game {
namespace backend {
namespace map {
namespace tile {
class Tile;
}
}  // namespace map

// The tile locks that moves and animations take for the own slot.
namespace tile_locks {

typedef std::unordered_set<map::tile::Tile*> tiles_t;

// The locks are set on the tiles themselves: the game has no tile manager
// yet, so no pending lock request of one is completed here.
void Lock(uint64_t owner, const tiles_t& tiles);
void Unlock(uint64_t owner, const tiles_t& tiles);
// The first locked tile of the set, or null.
map::tile::Tile* FindLocked(const tiles_t& tiles);

}  // namespace tile_locks
}  // namespace backend
}  // namespace game
