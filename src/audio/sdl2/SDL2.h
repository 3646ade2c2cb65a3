#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "audio/Audio.h"

namespace audio {
namespace sdl2 {

class Sound;

// The audio module on SDL2: one device, 16-bit mono at 22050 Hz, whose
// callback mixes every registered sound actor. When sound is turned off or
// cannot be opened the module stays disabled and the program runs silently.
class SDL2 : public Audio {
	TORVIN_CLASS(Audio, "SDL2")

public:
	SDL2();
	// Closes a device still open, then deletes the mixing entries.
	~SDL2() override;

	void Start() override;
	void Stop() override;
	void Iterate() override;

	// An actor whose sound another registered actor is about to start (still
	// at position 0) is muted, so a sound started twice at once is heard once.
	void AddActor(scene::actor::Sound* actor) override;
	void RemoveActor(scene::actor::Sound* actor) override;

	bool IsEnabled() const { return m_is_enabled; }

	// The device's callback, on SDL's audio thread: fills exactly length
	// bytes of 16-bit samples.
	void Mix(uint8_t* stream, int length);

private:
	bool m_is_enabled = false;
	// SDL's audio thread runs also when every module runs on one thread, so
	// this is always a real lock. It guards the entries and the buffers.
	std::mutex m_lock;
	std::unordered_map<scene::actor::Sound*, std::unique_ptr<Sound>> m_actors;
	uint64_t m_samples_per_buffer = 0;
	uint64_t m_sample_buffer_size = 0;
	uint64_t m_mix_buffer_size = 0;
	std::unique_ptr<double[]> m_mix_buffer;
	std::unique_ptr<int16_t[]> m_sample_buffer;

	void CloseDevice();
};

}  // namespace sdl2
}  // namespace audio
