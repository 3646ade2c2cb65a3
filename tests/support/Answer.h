#pragma once

#include <cstdint>
#include <functional>

#include "game/backend/Types.h"

namespace game {
namespace backend {
class Game;
}
}  // namespace game

namespace test {

// Runs the game thread's loops, each followed by `between` (the script
// space owner's turn, where the test plays it), until the request is
// answered. A map-data request that is still pending is asked again. After
// 50 loops without an answer the response is empty (R_NONE).
game::backend::MT_Response Answer(
	game::backend::Game* game, uint64_t id, const std::function<void()>& between = {});

}  // namespace test
