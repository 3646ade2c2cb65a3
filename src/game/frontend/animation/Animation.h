#pragma once

#include <cstdint>
#include <vector>

#include "types/Vec3.h"
#include "util/Timer.h"

namespace scene {
namespace actor {
class Sound;
}
}  // namespace scene

namespace game {
namespace frontend {
namespace sprite {
struct InstancedSprite;
}
namespace animation {

class AnimationDef;

// One showing of an animation at a place: its frames one after the other,
// one per timer tick, and its sound once.
class Animation {
public:
	// Shows the first frame and starts the sound at once.
	Animation(size_t id, AnimationDef* def, const types::Vec3& render_coords);
	Animation(const Animation&) = delete;
	Animation& operator=(const Animation&) = delete;
	// Takes the frame down and stops the sound, finished or not.
	~Animation();

	// Catches up with every frame due since the last call.
	void Iterate();
	bool IsFinished() const { return !m_frame_timer.IsRunning(); }
	void ShowNextFrame();

	uint64_t GetFrameCounter() const { return m_frame_counter; }
	uint64_t GetInstanceId() const { return m_instance_id; }
	scene::actor::Sound* GetSoundActor() const { return m_sound; }

private:
	util::Timer m_frame_timer;
	AnimationDef* const m_def;
	const types::Vec3 m_render_coords;
	// Loaded before the sound actor is made: a frame image that fails to
	// load leaves no actor behind.
	const std::vector<sprite::InstancedSprite*>* m_frames;
	scene::actor::Sound* m_sound;
	uint64_t m_frame_counter = 0;
	uint64_t m_instance_id = 0;
};

}  // namespace animation
}  // namespace frontend
}  // namespace game
