#pragma once

#include <cstdint>

#include "game/backend/map/Consts.h"
#include "types/Vec2.h"

namespace game {
namespace frontend {

// Draw level of an instanced sprite; the sprite manager turns it into the
// base z-index of the sprite's actor.
enum z_level_t : uint8_t {
	ZL_TERRAIN = 0,
	ZL_TEXT = 1,
	ZL_BASES = 2,
	ZL_UNITS = 3,
	ZL_RESOURCES = 4,
	ZL_ANIMATIONS = 5,
};

// World units of one tile in x and y: the map's tile size.
inline const types::Vec2<float>& TileScale() {
	return backend::map::map_constants.tile_size;
}
// Sprites drawn upright on the tilted map are squeezed vertically by this.
constexpr float kSpriteHeightFactor = 0.8f;

}  // namespace frontend
}  // namespace game
