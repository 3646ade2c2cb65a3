#include "game/backend/map/Consts.h"

namespace game {
namespace backend {
namespace map {

// Constant-initialised, so it is complete before any code runs.
const map_constants_t map_constants = {
	0.05f,
	0.15f,
	types::Color::rgba_t(0.425f, 0.378f, 0.311f, 1.0f),
	{ 0.7f, 6.0f, 0.35f, 0.15f, 4, 0.3f, 2.0f },
	650,
};

}  // namespace map
}  // namespace backend
}  // namespace game
