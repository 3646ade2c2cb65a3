/*
 * Plays a definition's sprite frames at one place, together with its sound. The constructor shows
 * frame 0, and each tick in Iterate replaces the shown sprite with the next. The frames stay in
 * the definition, which must therefore outlive the showing.
 */
#include "game/frontend/animation/Animation.h"

#include <algorithm>
#include <string>

#include "audio/Audio.h"
#include "engine/Engine.h"
#include "game/frontend/animation/AnimationDef.h"
#include "game/frontend/sprite/InstancedSprite.h"
#include "scene/actor/Instanced.h"
#include "scene/actor/Sound.h"

namespace game {
namespace frontend {
namespace animation {

Animation::Animation(const size_t id, AnimationDef* def, const types::Vec3& render_coords)
	: m_def(def)
	, m_render_coords(render_coords)
	, m_frames(&def->GetFrames())
	, m_sound(new scene::actor::Sound("Animation_Sound_" + std::to_string(id), def->GetSound())) {
	g_engine->GetAudio()->AddActor(m_sound);
	if (!m_frames->empty()) {
		// At least a millisecond a frame: a zero interval would never end.
		m_frame_timer.SetInterval(std::max<uint64_t>(1, def->GetDurationMs() / m_frames->size()));
	}
	ShowNextFrame();
	m_sound->Play();
}

Animation::~Animation() {
	m_frame_timer.Stop();
	// The counter is one past the shown frame. Once the frames have run out the id is 0, which
	// keeps this index from passing the end.
	if (m_instance_id) {
		(*m_frames)[m_frame_counter - 1]->actor->RemoveInstance(m_instance_id);
	}
	m_sound->Stop();
	g_engine->GetAudio()->DeleteActorWhenStopped(m_sound);
}

void Animation::ShowNextFrame() {
	if (m_frame_counter > 0 && m_instance_id) {
		(*m_frames)[m_frame_counter - 1]->actor->RemoveInstance(m_instance_id);
	}
	// With three frames, ticks one and two show frames 1 and 2, and tick three takes the last one
	// down and stops the timer.
	const uint64_t frame = m_frame_counter++;
	if (frame >= m_frames->size()) {
		m_instance_id = 0;
		m_frame_timer.Stop();
		return;
	}
	m_instance_id = (*m_frames)[frame]->actor->AddInstance(m_render_coords, {});
}

void Animation::Iterate() {
	while (m_frame_timer.HasTicked()) {
		ShowNextFrame();
	}
}

}  // namespace animation
}  // namespace frontend
}  // namespace game
