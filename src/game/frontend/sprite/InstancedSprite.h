#pragma once

#include <cstdint>
#include <string>

#include "types/Vec2.h"

namespace scene {
namespace actor {
class Instanced;
}
}  // namespace scene

namespace game {
namespace frontend {
namespace sprite {

// One distinct sprite of the map, shown once per instance of its actor.
// Records stay at one address from creation to removal: users keep pointers.
struct InstancedSprite {
	std::string key;
	// For repainted sprites, the key.
	std::string name;
	// Source rectangle and anchor in texture pixels; the anchor is absolute.
	types::Vec2<uint32_t> xy;
	types::Vec2<uint32_t> wh;
	types::Vec2<uint32_t> cxy;
	// Owned by the sprite manager; owns its inner sprite.
	scene::actor::Instanced* actor;
};

}  // namespace sprite
}  // namespace frontend
}  // namespace game
