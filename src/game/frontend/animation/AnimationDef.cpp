/*
 * Turns a backend animation definition into the sprites and the sound of its showings. The
 * constructor only copies the definition's fields. GetFrames and GetSound load on first use and
 * keep the result, so later showings share it.
 */
#include "game/frontend/animation/AnimationDef.h"

#include <stdexcept>

#include "engine/Engine.h"
#include "game/backend/animation/FramesRow.h"
#include "game/frontend/Types.h"
#include "game/frontend/sprite/InstancedSpriteManager.h"
#include "loader/sound/SoundLoader.h"
#include "loader/texture/TextureLoader.h"
#include "types/texture/Texture.h"

namespace game {
namespace frontend {
namespace animation {

AnimationDef::AnimationDef(sprite::InstancedSpriteManager* ism, const backend::animation::Def* def)
	: m_ism(ism)
	, m_id(def->id)
	, m_type(def->type)
	, m_duration_ms(def->duration_ms)
	, m_sound_file(def->sound_file) {
	// Both the type tag and the actual class must fit, or the throw comes before row is
	// dereferenced.
	const auto* row = dynamic_cast<const backend::animation::FramesRow*>(def);
	if (m_type != backend::animation::AT_FRAMES_ROW || !row) {
		throw std::runtime_error("unknown animation def type: " + std::to_string(m_type));
	}
	m_file = row->file;
	m_row_x = row->row_x;
	m_row_y = row->row_y;
	m_frame_width = row->frame_width;
	m_frame_height = row->frame_height;
	m_frame_padding = row->frame_padding;
	m_frame_center_x = row->frame_center_x;
	m_frame_center_y = row->frame_center_y;
	m_frames_count = row->frames_count;
	m_frames_per_row = row->frames_per_row;
	m_scale_x = row->scale_x;
	m_scale_y = row->scale_y;
}

const AnimationDef::frames_t& AnimationDef::GetFrames() {
	if (!m_frames.empty() || m_frames_count == 0) {
		return m_frames;
	}
	auto* texture = g_engine->GetTextureLoader()->GetTextureByName(m_file, types::texture::Texture::TF_MIPMAPS);
	// Dividing by 0.8 makes the height 1.25 times the given vertical scale.
	const types::Vec2<float> size = { m_scale_x, m_scale_y / kSpriteHeightFactor };
	// A grid without a row width is one row.
	const uint32_t per_row = m_frames_per_row ? m_frames_per_row : m_frames_count;
	m_frames.reserve(m_frames_count);
	for (uint32_t i = 0; i < m_frames_count; i++) {
		// Frames fill the grid row by row: with 4 per row, frame 5 is column 1, row 1. With width
		// 10 and padding 2 it starts 12 pixels right of m_row_x.
		const uint32_t c = i % per_row;
		const uint32_t r = i / per_row;
		const types::Vec2<uint32_t> xy = { m_row_x + c * (m_frame_width + m_frame_padding),
			m_row_y + r * (m_frame_height + m_frame_padding) };
		// The frame's centre is an offset from its own corner, so xy is added to place it in the
		// whole texture.
		m_frames.push_back(m_ism->GetInstancedSprite("Animation_" + m_id, texture, xy,
			{ m_frame_width, m_frame_height }, { xy.x + m_frame_center_x, xy.y + m_frame_center_y }, size,
			ZL_ANIMATIONS, 0.0f));
	}
	return m_frames;
}

types::Sound* AnimationDef::GetSound() {
	if (!m_sound) {
		m_sound = g_engine->GetSoundLoader()->GetSoundByName(m_sound_file);
	}
	return m_sound;
}

}  // namespace animation
}  // namespace frontend
}  // namespace game
