/*
 * Copies a game core unit definition into plain members and turns them into instanced sprites when
 * a unit first asks for one. The constructor takes the numbers over once and keeps no pointer to
 * the definition. GetSprite then serves either one shared record or one record per morale level,
 * each cached, so units of the same look draw through the same sprite and count their instances on
 * the same record.
 */
#include "game/frontend/unit/UnitDef.h"

#include <stdexcept>

#include "engine/Engine.h"
#include "game/backend/unit/Def.h"
#include "game/backend/unit/SpriteRender.h"
#include "game/backend/unit/StaticDef.h"
#include "game/frontend/Types.h"
#include "game/frontend/sprite/InstancedSpriteManager.h"
#include "loader/texture/TextureLoader.h"
#include "types/texture/Texture.h"
#include "util/String.h"

namespace game {
namespace frontend {
namespace unit {

namespace {

// The one kind of definition and of render there is.
constexpr int32_t kStaticDef = 0;
constexpr int32_t kSpriteRender = 0;

types::Vec2<float> SpriteSize() {
	return { TileScale().x, TileScale().y * kSpriteHeightFactor };
}

}  // namespace

UnitDef::UnitDef(sprite::InstancedSpriteManager* ism, const backend::unit::Def* def)
	: m_ism(ism)
	, m_id(def->id)
	, m_name(def->name)
	, m_type(def->type) {
	// Each type number is checked before the cast that relies on it, because the cast's result is
	// dereferenced at once.
	if (m_type != kStaticDef) {
		throw std::runtime_error("unknown unit def type: " + std::to_string(m_type));
	}
	const auto* static_def = dynamic_cast<const backend::unit::StaticDef*>(def);
	if (static_def->render->type != kSpriteRender) {
		throw std::runtime_error("unknown unit render type: " + std::to_string(static_def->render->type));
	}
	const auto* render = dynamic_cast<const backend::unit::SpriteRender*>(static_def->render);
	m_file = render->file;
	m_x = static_cast<int32_t>(render->x);
	m_y = static_cast<int32_t>(render->y);
	m_w = static_cast<int32_t>(render->w);
	m_h = static_cast<int32_t>(render->h);
	m_cx = static_cast<int32_t>(render->cx);
	m_cy = static_cast<int32_t>(render->cy);
	m_morale_based_xshift = static_cast<int32_t>(render->morale_based_xshift);
	m_movement_type = static_def->movement_type;
	m_movement_per_turn = static_def->movement_per_turn;
}

types::texture::Texture* UnitDef::GetTexture() {
	if (!m_texture) {
		m_texture = g_engine->GetTextureLoader()->GetTextureByName(m_file, types::texture::Texture::TF_MIPMAPS);
	}
	return m_texture;
}

unit_sprite_t* UnitDef::GetSprite(const uint64_t morale) {
	if (m_morale_based_xshift == 0) {
		if (!m_sprite.sprite) {
			m_sprite.sprite = m_ism->GetInstancedSprite("Unit_" + m_id, GetTexture(),
				{ static_cast<uint32_t>(m_x), static_cast<uint32_t>(m_y) },
				{ static_cast<uint32_t>(m_w), static_cast<uint32_t>(m_h) },
				{ static_cast<uint32_t>(m_cx), static_cast<uint32_t>(m_cy) }, SpriteSize(), ZL_UNITS, 0.0f);
		}
		return &m_sprite;
	}
	// Records are handed out as pointers into the map; std::unordered_map keeps its elements in
	// place when it grows, so earlier pointers stay valid.
	const auto it = m_morale_sprites.find(morale);
	if (it != m_morale_sprites.end()) {
		return &it->second;
	}
	// With a shift of 50, morale 3 reads the picture 150 pixels to the right of m_x. The centre
	// moves by the same amount, so it keeps its place within the picture.
	const int32_t shift = m_morale_based_xshift * static_cast<int32_t>(morale);
	auto* sprite = m_ism->GetInstancedSprite("Unit_" + m_id + "_" + std::to_string(morale), GetTexture(),
		{ static_cast<uint32_t>(m_x + shift), static_cast<uint32_t>(m_y) },
		{ static_cast<uint32_t>(m_w), static_cast<uint32_t>(m_h) },
		{ static_cast<uint32_t>(m_cx + shift), static_cast<uint32_t>(m_cy) }, SpriteSize(), ZL_UNITS, 0.0f);
	// The counter starts at 1 because units use instance id 0 for "none held".
	return &m_morale_sprites.emplace(morale, unit_sprite_t{ sprite, 1 }).first->second;
}

std::string UnitDef::GetStatsString() const {
	return std::string(m_id == "SporeLauncher" ? "(?)" : "?") + " - ? - " +
		util::String::ApproximateFloat(m_movement_per_turn);
}

}  // namespace unit
}  // namespace frontend
}  // namespace game
