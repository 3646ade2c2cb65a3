#pragma once

#include <cstdint>

#include "common/Class.h"

namespace scene {
namespace actor {
class Sound;
}
}  // namespace scene

namespace audio {
namespace sdl2 {

// The mixing entry of one registered sound actor.
class Sound : public common::Class {
	TORVIN_CLASS(common::Class, "Sound")

public:
	// The actor is not owned.
	explicit Sound(scene::actor::Sound* actor)
		: m_actor(actor) {}

	scene::actor::Sound* GetActor() const { return m_actor; }

	bool IsActive();
	float GetVolume() const;
	void FillBuffer(uint8_t* buffer, uint64_t length);

private:
	scene::actor::Sound* const m_actor;
};

}  // namespace sdl2
}  // namespace audio
