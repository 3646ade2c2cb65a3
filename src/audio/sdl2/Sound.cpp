/*
 * Forwards each mixing call to the scene actor, so activity, volume and samples stay its own.
 */
#include "audio/sdl2/Sound.h"

#include "scene/actor/Sound.h"

namespace audio {
namespace sdl2 {

bool Sound::IsActive() {
	return m_actor->IsActive();
}

float Sound::GetVolume() const {
	return m_actor->GetVolume();
}

void Sound::FillBuffer(uint8_t* buffer, uint64_t length) {
	m_actor->FillBuffer(buffer, length);
}

}  // namespace sdl2
}  // namespace audio
