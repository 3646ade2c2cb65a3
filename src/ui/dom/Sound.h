#pragma once

#include <cstdint>
#include <vector>

#include "ui/dom/Object.h"

namespace scene {
namespace actor {
class Sound;
}
}  // namespace scene
namespace types {
class Sound;
}

namespace ui {
namespace dom {

// An invisible element that plays a sound file of the legacy installation.
// Every start makes a fresh sound actor for the audio module to mix; the
// element keeps the actors it started until they finish, then hands them to
// the audio module to delete.
class Sound : public Object {
	TORVIN_CLASS(Object, "Sound")

public:
	Sound(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, UI* ui,
		Container* parent, const properties_t& properties);
	~Sound() override;

	void Play();
	void Stop();
	void Destroy(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		override;

	const std::vector<scene::actor::Sound*>& GetSoundActors() const { return m_actors; }
	const types::Sound* GetSoundData() const { return m_sound; }

private:
	// Per frame: finished actors go to the audio module.
	void HandOverFinished();
	// Every actor stops for good and goes to the audio module.
	void ReleaseAll();

	const types::Sound* m_sound = nullptr;
	float m_volume = 1.0f;
	bool m_is_autoplay = false;
	bool m_is_repeat = false;
	uint64_t m_start_delay = 0;
	std::vector<scene::actor::Sound*> m_actors;
};

}  // namespace dom
}  // namespace ui
