/*
 * Makes and caches the sprites that units of all slots draw from. Badges and the stack marker are
 * cut out of one shared image, while health bars are painted into small textures owned here.
 * Morale and health are first reduced to a valid column or level, which then serves as the cache
 * key, so differing inputs can share one sprite. The static position functions place the parts
 * relative to a unit's render position.
 */
#include "game/frontend/unit/BadgeDefs.h"

#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "game/frontend/Types.h"
#include "game/frontend/sprite/InstancedSpriteManager.h"
#include "loader/texture/TextureLoader.h"
#include "types/Color.h"
#include "types/Vec3.h"
#include "types/texture/Texture.h"

namespace game {
namespace frontend {
namespace unit {

namespace {

constexpr resource::resource_id_t kBadgeImage = 7;  // flags.pcx
constexpr uint32_t kBadgeWidth = 23;
constexpr uint32_t kBadgeHeight = 30;
constexpr uint8_t kHealthBarSteps = 25;
constexpr float kBadgeZ = 0.008f;
constexpr float kHealthBarZ = 0.005f;
constexpr float kFakeBadgeZ = 0.002f;

}  // namespace

BadgeDefs::BadgeDefs(sprite::InstancedSpriteManager* ism)
	: m_ism(ism) {}

// Sprites are removed before the health bar textures they draw from are deleted. The badge texture
// came from the texture loader and is not deleted here.
BadgeDefs::~BadgeDefs() {
	for (auto& [row, sprites] : m_badge_sprites) {
		for (auto& [morale, sprite] : sprites) {
			m_ism->RemoveInstancedSpriteByKey(sprite->key);
		}
	}
	if (m_fake_badge) {
		m_ism->RemoveInstancedSpriteByKey(m_fake_badge->key);
	}
	for (auto& [level, record] : m_healthbar_sprites) {
		m_ism->RemoveInstancedSpriteByKey(record.sprite->key);
	}
	for (auto& [level, texture] : m_healthbar_textures) {
		delete texture;
	}
}

types::texture::Texture* BadgeDefs::GetBadgeTexture() {
	if (!m_badge_texture) {
		m_badge_texture = g_engine->GetTextureLoader()->GetTexture(kBadgeImage, types::texture::Texture::TF_MIPMAPS);
	}
	return m_badge_texture;
}

uint64_t BadgeDefs::ClampMorale(const uint64_t morale) {
	// Cells are 24 pixels apart after a border pixel, each 23 wide.
	const uint64_t width = GetBadgeTexture()->GetWidth();
	// A width of 24 fits one column and 48 fits two (1 + 23 + 1 + 23). The test for narrower
	// images keeps the unsigned subtraction from wrapping round, and the result of at least 1
	// keeps columns - 1 valid.
	const uint64_t columns = width >= 24 ? (width - 24) / 24 + 1 : 1;
	return std::min(morale, columns - 1);
}

sprite::InstancedSprite* BadgeDefs::GetBadgeSprite(const uint8_t row, uint64_t morale) {
	// Clamping before the lookup lets levels past the last column share that column's cache entry.
	morale = ClampMorale(morale);
	auto& sprites = m_badge_sprites[row];
	const auto it = sprites.find(morale);
	if (it != sprites.end()) {
		return it->second;
	}
	auto* texture = GetBadgeTexture();
	// Morale 3 in row 2 starts at x = 73, y = 63; the sprite's centre is then 11 and 15 pixels
	// further in.
	const uint32_t x = 1 + 24 * static_cast<uint32_t>(morale);
	const uint32_t y = 1 + 31 * static_cast<uint32_t>(row);
	// The cell's own health bar gives way to the unit's.
	texture->Fill(x + 6, y + 6, x + 7, y + 26, types::Color(0.0f, 0.0f, 0.0f, 0.0f));
	// The edit goes into the shared image itself. It is done once per cell, because later calls
	// return the cached sprite above.
	texture->FullUpdate();
	auto* sprite = m_ism->GetInstancedSprite("UnitBadge_" + std::to_string(row) + "_" + std::to_string(morale),
		texture, { x, y }, { kBadgeWidth, kBadgeHeight }, { x + 11, y + 15 },
		{ 0.25f * TileScale().x, 0.5f * TileScale().y * kSpriteHeightFactor }, ZL_UNITS, kBadgeZ);
	sprites.emplace(morale, sprite);
	return sprite;
}

unit_sprite_t* BadgeDefs::GetHealthBarSprite(const float health) {
	// A health out of range would pick a bar past the texture's rows.
	const float h = std::isnan(health) ? 0.0f : std::clamp(health, 0.0f, 1.0f);
	// Health 0.5 gives level 12, and so does 0.49 (11.76 rounded).
	const auto level = static_cast<uint8_t>(std::lround(24.0f * h));
	const auto it = m_healthbar_sprites.find(level);
	if (it != m_healthbar_sprites.end()) {
		return &it->second;
	}
	auto*& texture = m_healthbar_textures[level];
	if (!texture) {
		texture = new types::texture::Texture(
			"HealthBar_" + std::to_string(level), 1, kHealthBarSteps, types::texture::Texture::TF_MIPMAPS);
	}
	// Rows 0 to level are coloured, both ends included, so level 0 still shows one row. The colour
	// runs from red at 0 to green at 1 and comes from the health that first asked for this level.
	texture->Fill(0, 0, 0, level, types::Color(1.0f - h, h, 0.0f, 1.0f));
	// Level 24 has filled all 25 rows, leaving none to blacken.
	if (level < kHealthBarSteps - 1) {
		texture->Fill(0, level + 1, 0, kHealthBarSteps - 1, types::Color(0.0f, 0.0f, 0.0f, 1.0f));
	}
	texture->FullUpdate();
	auto* sprite = m_ism->GetInstancedSprite("UnitBadge_Healthbar_" + std::to_string(level), texture, { 0, 0 },
		{ 1, kHealthBarSteps }, { 0, 12 }, { 0.04f * TileScale().x, 0.36f * TileScale().y * kSpriteHeightFactor },
		ZL_UNITS, kHealthBarZ);
	// Units keep this pointer, which stays good as the map grows, so entries must not be erased
	// while units live. The counter starts at 1 because units use id 0 for "no instance".
	return &m_healthbar_sprites.emplace(level, unit_sprite_t{ sprite, 1 }).first->second;
}

sprite::InstancedSprite* BadgeDefs::GetFakeBadgeSprite() {
	if (!m_fake_badge) {
		// The marker is a strip 3 pixels wide and 17 high from inside the first badge cell, so it
		// needs no image of its own.
		m_fake_badge = m_ism->GetInstancedSprite("UnitBadge_FAKE", GetBadgeTexture(), { 21, 5 }, { 3, 17 }, { 22, 12 },
			{ 0.0326f * TileScale().x, 0.283f * TileScale().y * kSpriteHeightFactor }, ZL_UNITS, kFakeBadgeZ);
	}
	return m_fake_badge;
}

types::Vec3 BadgeDefs::GetBadgePosition(const types::Vec3& c) {
	return { c.x - 0.25f * TileScale().x, c.y + 0.5f * TileScale().y * kSpriteHeightFactor, c.z };
}

types::Vec3 BadgeDefs::GetHealthBarPosition(const types::Vec3& c) {
	return { c.x - 0.292f * TileScale().x, c.y + 0.476f * TileScale().y * kSpriteHeightFactor, c.z };
}

types::Vec3 BadgeDefs::GetFakeBadgePosition(const types::Vec3& c, const uint8_t index) {
	// The step of 0.032 per index is not scaled by the tile size: index 10 lies 0.32 to the right
	// of index 0.
	return { c.x - 0.11f * TileScale().x + 0.032f * index, c.y + 0.54f * TileScale().y * kSpriteHeightFactor, c.z };
}

}  // namespace unit
}  // namespace frontend
}  // namespace game
