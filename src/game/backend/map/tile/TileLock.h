#pragma once

#include <cstddef>
#include <functional>
#include <unordered_set>

#include "util/Timer.h"

namespace game {
namespace backend {
namespace map {
namespace tile {

class Tile;

// Tiles by address, not owned. Two sets are equal when they hold the same
// tiles, whatever their iteration order.
typedef std::unordered_set<Tile*> tile_set_t;

// A queued lock or unlock request for the tiles of one slot's action.
struct tile_lock_request_t {
	bool is_lock;
	size_t initiator_slot;
	tile_set_t tiles;
};

// A lock the master holds for a slot. The timer is started when the lock is
// recorded; nothing reads it yet, so no held lock expires.
struct tile_lock_t {
	tile_set_t tiles;
	util::Timer timer;
};

// Runs once a set equal to its own has been locked.
struct tile_lock_callback_t {
	tile_set_t tiles;
	std::function<void()> on_complete;
};

}  // namespace tile
}  // namespace map
}  // namespace backend
}  // namespace game
