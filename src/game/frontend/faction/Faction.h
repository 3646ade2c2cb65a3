#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "types/Color.h"

namespace types {
namespace texture {
class Texture;
}
}  // namespace types

namespace game {
namespace backend {
namespace faction {
class Faction;
}
}  // namespace backend

namespace frontend {
namespace sprite {
class InstancedSpriteManager;
struct InstancedSprite;
}  // namespace sprite
namespace faction {

// A base picture of a faction and the counter its users take instance ids from.
struct base_sprite_t {
	sprite::InstancedSprite* sprite;
	uint64_t next_instance_id;
};

// The frontend's copy of one faction, so that drawing never reads the game
// thread's faction. Cuts its base pictures on demand and keeps them.
class Faction {
public:
	// Where the base pictures lie in the faction's image.
	struct bases_render_t {
		std::string file;
		int64_t grid_x;
		int64_t grid_y;
		int64_t cell_width;
		int64_t cell_height;
		int64_t cell_cx;
		int64_t cell_cy;
		int64_t cell_padding;
		float scale_x;
		float scale_y;
	};

	Faction(const backend::faction::Faction* def, sprite::InstancedSpriteManager* ism);
	Faction(const Faction&) = delete;
	Faction& operator=(const Faction&) = delete;

	// The picture of a size class (column) in a row of the land or the water
	// part of the grid. The image is loaded on first use; a load failure
	// passes on and the next call tries again.
	base_sprite_t* GetBaseSprite(bool is_water, uint8_t size, uint8_t row);

	const std::string id;
	const types::Color text_color;
	const types::Color text_shadow_color;
	const types::Color border_color;
	const bool is_progenitor;

private:
	sprite::InstancedSpriteManager* const m_ism;
	const bases_render_t m_bases_render;
	types::texture::Texture* m_base_texture = nullptr;
	std::unordered_map<uint8_t, base_sprite_t> m_base_sprites;
};

}  // namespace faction
}  // namespace frontend
}  // namespace game
