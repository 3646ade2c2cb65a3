/*
 * Holds a frontend copy of a faction's colours and turns cells of its base image into sprites.
 * GetBaseSprite maps water, size and row to a key, and on a miss computes the cell's place in the
 * grid and keeps the sprite. Bases with the same picture share one entry and its instance counter.
 */
#include "game/frontend/faction/Faction.h"

#include "engine/Engine.h"
#include "game/backend/faction/Faction.h"
#include "game/frontend/sprite/InstancedSpriteManager.h"
#include "loader/texture/TextureLoader.h"
#include "types/texture/Texture.h"

namespace game {
namespace frontend {
namespace faction {

namespace {

Faction::bases_render_t CopyBasesRender(const backend::faction::Faction::bases_render_t& r) {
	// Values are matched by position and most share one integer type, so reordering the fields of
	// bases_render_t without changing this list would swap them silently.
	return { r.file, r.grid_x, r.grid_y, r.cell_width, r.cell_height, r.cell_cx, r.cell_cy, r.cell_padding,
		r.scale_x, r.scale_y };
}

// Land rows come first in the image, then as many water rows.
constexpr uint8_t kWaterRowOffset = 3;
// Matches the classes 0 to 3 that Base::GetSizeClass returns.
constexpr uint8_t kSizeClasses = 4;

}  // namespace

Faction::Faction(const backend::faction::Faction* def, sprite::InstancedSpriteManager* ism)
	: id(def->id)
	, text_color(def->colors.text)
	, text_shadow_color(def->colors.text_shadow)
	, border_color(def->colors.border)
	, is_progenitor(def->faction_flags & backend::faction::Faction::FF_PROGENITOR)
	, m_ism(ism)
	, m_bases_render(CopyBasesRender(def->bases_render)) {}

base_sprite_t* Faction::GetBaseSprite(const bool is_water, const uint8_t size, const uint8_t row) {
	// Keys stay distinct while size is below 4 and row below 3: land takes 0 to 11 and water 12 to
	// 23. Size 2 in row 1 gives 6 on land and 18 on water.
	const uint8_t key = size + kSizeClasses * row + (is_water ? 3 * kSizeClasses : 0);
	const auto it = m_base_sprites.find(key);
	if (it != m_base_sprites.end()) {
		return &it->second;
	}
	const auto& r = m_bases_render;
	// With cells of 100 and a padding of 1, size 2 starts 202 past grid_x, and water row 0 starts
	// 303 past grid_y.
	const int32_t x = static_cast<int32_t>(r.grid_x + size * (r.cell_width + r.cell_padding));
	const int32_t y =
		static_cast<int32_t>(r.grid_y + (is_water ? row + kWaterRowOffset : row) * (r.cell_height + r.cell_padding));
	if (!m_base_texture) {
		m_base_texture = g_engine->GetTextureLoader()->GetTextureByName(r.file, types::texture::Texture::TF_MIPMAPS);
	}
	// The centre is passed in image coordinates, hence the cell's origin is added to it.
	auto* sprite = m_ism->GetInstancedSprite(
		"Faction_Base_" + id + "_" + (is_water ? "W" : "L") + " " + std::to_string(size) + "_" + std::to_string(row),
		m_base_texture, { static_cast<uint32_t>(x), static_cast<uint32_t>(y) },
		{ static_cast<uint32_t>(r.cell_width), static_cast<uint32_t>(r.cell_height) },
		{ static_cast<uint32_t>(x + r.cell_cx), static_cast<uint32_t>(y + r.cell_cy) }, { r.scale_x, r.scale_y },
		ZL_BASES, 0.0f);
	// Elements of an unordered_map stay in place when it grows, so a base may keep this pointer.
	return &m_base_sprites.emplace(key, base_sprite_t{ sprite, 1 }).first->second;
}

}  // namespace faction
}  // namespace frontend
}  // namespace game
