#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace types {
class Sound;
}

namespace game {
namespace backend {
namespace animation {
class Def;
}
}  // namespace backend

namespace frontend {
namespace sprite {
class InstancedSpriteManager;
struct InstancedSprite;
}  // namespace sprite
namespace animation {

// The frontend's copy of an animation definition: frames read row by row
// from a grid of equal cells, and a sound. Frames and sound load on the
// first showing and are kept.
class AnimationDef {
public:
	typedef std::vector<sprite::InstancedSprite*> frames_t;

	// Only frame rows exist; another type is std::runtime_error.
	AnimationDef(sprite::InstancedSpriteManager* ism, const backend::animation::Def* def);
	AnimationDef(const AnimationDef&) = delete;
	AnimationDef& operator=(const AnimationDef&) = delete;

	const std::string& GetId() const { return m_id; }
	const frames_t& GetFrames();
	types::Sound* GetSound();
	uint64_t GetDurationMs() const { return m_duration_ms; }

private:
	sprite::InstancedSpriteManager* const m_ism;
	std::string m_file;
	uint16_t m_row_x = 0;
	uint16_t m_row_y = 0;
	uint16_t m_frame_width = 0;
	uint16_t m_frame_height = 0;
	uint16_t m_frame_padding = 0;
	uint16_t m_frame_center_x = 0;
	uint16_t m_frame_center_y = 0;
	uint8_t m_frames_count = 0;
	uint8_t m_frames_per_row = 0;
	float m_scale_x = 1.0f;
	float m_scale_y = 1.0f;
	const std::string m_id;
	const int32_t m_type;
	types::Sound* m_sound = nullptr;
	frames_t m_frames;
	const uint64_t m_duration_ms;
	const std::string m_sound_file;
};

}  // namespace animation
}  // namespace frontend
}  // namespace game
