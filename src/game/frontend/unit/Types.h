#pragma once

#include <cstdint>

namespace game {
namespace frontend {
namespace sprite {
struct InstancedSprite;
}
namespace unit {

// A sprite shared by many units, with the counter they take instance ids
// from.
struct unit_sprite_t {
	sprite::InstancedSprite* sprite;
	uint64_t next_instance_id;
};

}  // namespace unit
}  // namespace frontend
}  // namespace game
