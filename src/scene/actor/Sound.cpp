/*
 * Tracks playback of one sound and hands out its bytes block by block. Play and the setters change
 * the state, and Begin either plays at once or sets the timer; a delayed sound starts playing only
 * when IsActive is called after the timer ticked, and until then FillBuffer gives silence. The
 * public operations lock and the private helpers do not, because a std::mutex must not be locked
 * twice by one thread.
 */
#include "scene/actor/Sound.h"

#include <cstring>

#include "types/Sound.h"

namespace scene {
namespace actor {

// The audio device's thread locks the actor for every block it mixes; a real
// lock is needed even when every module runs on one thread, so this is a
// std::mutex and not the engine's mode-dependent one.
typedef std::lock_guard<std::mutex> lock_t;

Sound::Sound(const std::string& name, const types::Sound* sound)
	: Actor(TYPE_SOUND, name)
	, m_sound(sound) {}

void Sound::SetRepeat(bool repeat) {
	lock_t guard(m_mutex);
	m_is_repeatable = repeat;
	Rewind();
}

void Sound::SetAutoPlay(bool autoplay) {
	lock_t guard(m_mutex);
	m_is_autoplay = autoplay;
	Rewind();
}

void Sound::SetStartDelay(uint64_t start_delay_ms) {
	lock_t guard(m_mutex);
	m_start_delay = start_delay_ms;
	Rewind();
}

void Sound::SetVolume(float volume) {
	lock_t guard(m_mutex);
	m_volume = volume;
}

float Sound::GetVolume() const {
	lock_t guard(m_mutex);
	return m_volume;
}

void Sound::Play() {
	lock_t guard(m_mutex);
	if (m_is_started) {
		return;
	}
	// A paused sound is not finished, so it skips this and resumes at its kept position.
	if (m_is_finished) {
		m_play_position = 0;
		m_is_finished = false;
	}
	Begin();
}

void Sound::Pause() {
	lock_t guard(m_mutex);
	if (m_is_started) {
		m_is_started = false;
		m_is_playing = false;
	}
}

void Sound::Stop() {
	lock_t guard(m_mutex);
	StopPlayback();
}

void Sound::Mute() {
	lock_t guard(m_mutex);
	m_is_muted = true;
}

bool Sound::IsFinished() const {
	lock_t guard(m_mutex);
	return m_is_finished;
}

bool Sound::IsPlaying() const {
	lock_t guard(m_mutex);
	return m_is_playing;
}

bool Sound::IsMuted() const {
	lock_t guard(m_mutex);
	return m_is_muted;
}

uint64_t Sound::GetPlayPosition() const {
	lock_t guard(m_mutex);
	return m_play_position;
}

bool Sound::IsActive() {
	lock_t guard(m_mutex);
	if (m_is_playing) {
		return true;
	}
	if (m_start_delay_timer.HasTicked()) {
		m_is_playing = true;
		return true;
	}
	return false;
}

void Sound::FillBuffer(uint8_t* buffer, uint64_t length) {
	lock_t guard(m_mutex);
	if (m_is_finished || !m_is_playing) {
		std::memset(buffer, 0, length);
		return;
	}
	const uint64_t size = m_sound ? m_sound->m_buffer_size : 0;
	// Guards the unsigned subtraction. Without a sound the size is 0, so the first block already
	// ends playback.
	const uint64_t left = m_play_position < size ? size - m_play_position : 0;
	const uint64_t count = length < left ? length : left;
	if (count) {
		if (m_is_muted) {
			std::memset(buffer, 0, count);
		}
		else {
			std::memcpy(buffer, m_sound->m_buffer.get() + m_play_position, count);
		}
		m_play_position += count;
	}
	// With 1000 bytes, position 900 and length 256, 100 bytes are copied and 156 are silence. From
	// position 744 the block is filled exactly, and the end is noticed on the next call.
	if (count < length) {
		// The end of the data lies in this block.
		std::memset(buffer + count, 0, length - count);
		StopPlayback();
	}
}

bool Sound::CanBeRemoved() const {
	lock_t guard(m_mutex);
	return m_is_repeatable || !m_is_started;
}

void Sound::Rewind() {
	m_play_position = 0;
	m_is_finished = false;
	// A delayed start leaves m_is_started false, so a setter called during the wait sets the timer
	// afresh.
	if (m_is_autoplay && !m_is_started) {
		Begin();
	}
}

void Sound::StopPlayback() {
	// Must come before Begin, which may set the timer again for the next round.
	m_start_delay_timer.Stop();
	m_is_started = false;
	m_is_playing = false;
	// A repeating sound never ends up finished here: with autoplay it begins again, after the
	// start delay if there is one, otherwise it waits at 0 for Play.
	if (m_is_repeatable) {
		m_play_position = 0;
		m_is_finished = false;
		if (m_is_autoplay) {
			Begin();
		}
	}
	else {
		m_is_finished = true;
	}
}

void Sound::Begin() {
	if (m_start_delay) {
		m_is_playing = false;
		m_start_delay_timer.SetTimeout(m_start_delay);
	}
	else {
		m_is_playing = true;
		m_is_started = true;
	}
}

}  // namespace actor
}  // namespace scene
