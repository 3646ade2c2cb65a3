#pragma once

#include <cstdint>
#include <mutex>

#include "scene/actor/Actor.h"
#include "util/Timer.h"

namespace types {
class Sound;
}

namespace scene {
namespace actor {

// Plays one loaded sound: its playback state and the next block of samples
// whenever the audio module asks for one. The main thread controls it; the
// audio module reads it on the audio device's thread. Every operation takes
// the actor's own lock, so each sees the playback fields as one consistent
// state whichever thread changed them last.
class Sound : public Actor {
	TORVIN_CLASS(Actor, "Sound")

public:
	// The sound is not owned.
	Sound(const std::string& name, const types::Sound* sound);

	// Each of these stores its value, then rewinds; a playing sound thus goes
	// back to its beginning.
	void SetRepeat(bool repeat);
	void SetAutoPlay(bool autoplay);
	void SetStartDelay(uint64_t start_delay_ms);

	void SetVolume(float volume);
	float GetVolume() const;

	// Nothing while started. A finished sound starts again from its
	// beginning; with a start delay it waits that long first.
	void Play();
	// Keeps the position. Nothing unless started directly.
	void Pause();
	void Stop();
	// For good: the sound then plays silence while its position advances.
	void Mute();

	bool IsFinished() const;
	bool IsPlaying() const;
	bool IsMuted() const;
	// A byte offset into the sample data.
	uint64_t GetPlayPosition() const;
	const types::Sound* GetSound() const { return m_sound; }

	// For the audio module, on the audio device's thread. True while playing,
	// or once the start delay has run out (playback then begins).
	bool IsActive();
	// Writes exactly length bytes: the next samples, or silence where the
	// sound is muted, not playing or has ended.
	void FillBuffer(uint8_t* buffer, uint64_t length);
	// Whether the audio module may unregister and delete the actor now.
	bool CanBeRemoved() const;

private:
	// Each of these expects the lock to be held.
	void Rewind();
	void StopPlayback();
	// Plays at once, or sets the timer when there is a start delay.
	void Begin();

	const types::Sound* const m_sound;
	mutable std::mutex m_mutex;
	bool m_is_repeatable = false;
	bool m_is_muted = false;
	bool m_is_started = false;
	bool m_is_autoplay = false;
	bool m_is_playing = false;
	util::Timer m_start_delay_timer;
	uint64_t m_start_delay = 0;
	float m_volume = 1.0f;
	bool m_is_finished = false;
	uint64_t m_play_position = 0;
};

}  // namespace actor
}  // namespace scene
