#pragma once

#include <cstdint>
#include <unordered_map>

#include "game/frontend/unit/Types.h"

namespace types {
class Vec3;
namespace texture {
class Texture;
}
}  // namespace types

namespace game {
namespace frontend {
namespace sprite {
class InstancedSpriteManager;
struct InstancedSprite;
}  // namespace sprite
namespace unit {

// What the units of every slot share: the uncoloured morale badges of
// "flags.pcx", the health bars and the stack marker, each made on first use.
class BadgeDefs {
public:
	explicit BadgeDefs(sprite::InstancedSpriteManager* ism);
	BadgeDefs(const BadgeDefs&) = delete;
	BadgeDefs& operator=(const BadgeDefs&) = delete;
	~BadgeDefs();

	// The cell of a morale level in a row: rows 0 and 1 (normal, greyed out)
	// for progenitor factions, 2 and 3 for all others. Levels past the
	// image's last column take that column.
	sprite::InstancedSprite* GetBadgeSprite(uint8_t row, uint64_t morale);
	// The morale level whose cell the badge of a level shows.
	uint64_t ClampMorale(uint64_t morale);
	// One bar per level 0 to 24; a health outside 0 to 1 counts as the
	// nearest end.
	unit_sprite_t* GetHealthBarSprite(float health);
	sprite::InstancedSprite* GetFakeBadgeSprite();

	static types::Vec3 GetBadgePosition(const types::Vec3& coords);
	static types::Vec3 GetHealthBarPosition(const types::Vec3& coords);
	static types::Vec3 GetFakeBadgePosition(const types::Vec3& coords, uint8_t index);
	static constexpr uint64_t GetBlinkInterval() { return 128; }

private:
	types::texture::Texture* GetBadgeTexture();

	sprite::InstancedSpriteManager* const m_ism;
	std::unordered_map<uint8_t, std::unordered_map<uint64_t, sprite::InstancedSprite*>> m_badge_sprites;
	sprite::InstancedSprite* m_fake_badge = nullptr;
	types::texture::Texture* m_badge_texture = nullptr;
	std::unordered_map<uint8_t, types::texture::Texture*> m_healthbar_textures;
	std::unordered_map<uint8_t, unit_sprite_t> m_healthbar_sprites;
};

}  // namespace unit
}  // namespace frontend
}  // namespace game
