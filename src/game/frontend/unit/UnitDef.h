#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "game/frontend/unit/Types.h"

namespace types {
namespace texture {
class Texture;
}
}  // namespace types

namespace game {
namespace backend {
namespace unit {
class Def;
}
}  // namespace backend

namespace frontend {
namespace sprite {
class InstancedSpriteManager;
}
namespace unit {

// The frontend's copy of a unit definition and the sprites its units are
// drawn with: one picture for all, or one per morale level side by side.
class UnitDef {
public:
	// Only static definitions drawn as sprites exist; others are refused with
	// std::runtime_error.
	UnitDef(sprite::InstancedSpriteManager* ism, const backend::unit::Def* def);
	UnitDef(const UnitDef&) = delete;
	UnitDef& operator=(const UnitDef&) = delete;

	// The image loads on first use; its failure passes on.
	unit_sprite_t* GetSprite(uint64_t morale);

	const std::string& GetId() const { return m_id; }
	const std::string& GetName() const { return m_name; }
	bool IsImmovable() const { return m_movement_type == 0; }
	std::string GetStatsString() const;

private:
	types::texture::Texture* GetTexture();

	sprite::InstancedSpriteManager* const m_ism;
	std::string m_file;
	int32_t m_x = 0;
	int32_t m_y = 0;
	int32_t m_w = 0;
	int32_t m_h = 0;
	int32_t m_cx = 0;
	int32_t m_cy = 0;
	int32_t m_morale_based_xshift = 0;
	const std::string m_id;
	const std::string m_name;
	int32_t m_type = 0;
	int32_t m_movement_type = 0;
	float m_movement_per_turn = 0.0f;
	types::texture::Texture* m_texture = nullptr;
	unit_sprite_t m_sprite = { nullptr, 1 };
	std::unordered_map<uint64_t, unit_sprite_t> m_morale_sprites;
};

}  // namespace unit
}  // namespace frontend
}  // namespace game
