#include "audio/sdl2/SDL2.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "audio/sdl2/Sound.h"
#include "config/Config.h"
#include "engine/Engine.h"
#include "scene/actor/Sound.h"

namespace audio {
namespace sdl2 {

namespace {

constexpr int FREQUENCY = 22050;
constexpr uint16_t SAMPLES = 4096;
// Every actor is mixed at three quarters of its level, and each registered
// actor lowers all of them a little more, which keeps a few sounds at once
// from getting too loud.
constexpr double MIX_LEVEL = 0.75;
constexpr double MIX_FALLOFF = 0.92;
const std::string FAILED = "Failed to enable audio, game will start without sound.";

// When no part of SDL is up any more, the calling thread's SDL state (its
// error text) is released: nothing may quit SDL as a whole on this thread
// then, and the end of a thread that SDL did not make does not free it.
void ReleaseIdleSDL() {
	if (!SDL_WasInit(0)) {
		SDL_TLSCleanup();
	}
}

void QuitAudio() {
	SDL_QuitSubSystem(SDL_INIT_AUDIO);
	ReleaseIdleSDL();
}

void Callback(void* userdata, Uint8* stream, int length) {
	static_cast<SDL2*>(userdata)->Mix(stream, length);
}

int16_t ToSample(double value) {
	const double v = std::floor(value);
	if (v >= 32767.0) {
		return 32767;
	}
	if (v >= -32768.0) {
		return static_cast<int16_t>(v);
	}
	// Not a number (from an unusable volume) becomes silence.
	return v < 0.0 ? -32768 : 0;
}

}  // namespace

SDL2::SDL2() = default;

SDL2::~SDL2() {
	CloseDevice();
	std::lock_guard guard(m_lock);
	m_actors.clear();
}

void SDL2::Start() {
	const config::Config* config = g_engine ? g_engine->GetConfig() : nullptr;
	if (config && config->HasLaunchFlag(config::Config::LF_NOSOUND)) {
		return;
	}
	Log("Initializing SDL2 Audio");
	if (SDL_Init(SDL_INIT_AUDIO) != 0) {
		Log(FAILED);
		ReleaseIdleSDL();
		return;
	}

	m_samples_per_buffer = SAMPLES;
	m_sample_buffer_size = m_samples_per_buffer * sizeof(int16_t);
	m_mix_buffer_size = m_samples_per_buffer * sizeof(double);
	m_mix_buffer = std::make_unique<double[]>(m_samples_per_buffer);
	m_sample_buffer = std::make_unique<int16_t[]>(m_samples_per_buffer);

	SDL_AudioSpec format_spec = {};
	format_spec.freq = FREQUENCY;
	format_spec.format = AUDIO_S16LSB;
	format_spec.channels = 1;
	format_spec.samples = SAMPLES;
	format_spec.callback = Callback;
	format_spec.userdata = this;
	if (SDL_OpenAudio(&format_spec, nullptr) < 0) {
		Log(std::string("Couldn't open audio: ") + SDL_GetError());
		Log(FAILED);
		m_mix_buffer.reset();
		m_sample_buffer.reset();
		QuitAudio();
		return;
	}
	m_is_enabled = true;
	SDL_PauseAudio(0);
}

void SDL2::Stop() {
	if (m_is_enabled) {
		Log("Deinitializing SDL2");
		CloseDevice();
	}
}

void SDL2::CloseDevice() {
	if (!m_is_enabled) {
		return;
	}
	// No callback runs once the device is closed.
	SDL_CloseAudio();
	QuitAudio();
	m_is_enabled = false;
	std::lock_guard guard(m_lock);
	m_mix_buffer.reset();
	m_sample_buffer.reset();
}

void SDL2::Iterate() {
	if (m_is_enabled) {
		Audio::Iterate();
	}
}

void SDL2::AddActor(scene::actor::Sound* actor) {
	if (!m_is_enabled || !actor) {
		return;
	}
	size_t muted = 0;
	{
		std::lock_guard guard(m_lock);
		for (const auto& it : m_actors) {
			// An actor added again is not its own double.
			if (it.first != actor && it.first->GetSound() == actor->GetSound() && it.first->GetPlayPosition() == 0) {
				actor->Mute();
				muted++;
			}
		}
		m_actors[actor] = std::make_unique<Sound>(actor);
	}
	for (size_t i = 0; i < muted; i++) {
		Log("Muting " + actor->GetFullName() + " to prevent double-sound");
	}
}

void SDL2::RemoveActor(scene::actor::Sound* actor) {
	std::lock_guard guard(m_lock);
	m_actors.erase(actor);
}

void SDL2::Mix(uint8_t* stream, int length) {
	if (length <= 0) {
		return;
	}
	const uint64_t total = static_cast<uint64_t>(length);
	uint64_t done = 0;
	std::lock_guard guard(m_lock);
	if (m_sample_buffer) {
		const double falloff = std::pow(MIX_FALLOFF, static_cast<double>(m_actors.size()));
		auto* const sample_bytes = reinterpret_cast<uint8_t*>(m_sample_buffer.get());
		// SDL asks for one buffer's worth; a longer request is mixed buffer by
		// buffer, so actors are never asked for more than the buffer holds.
		// Only whole samples are mixed.
		for (;;) {
			const uint64_t bytes = std::min(total - done, m_sample_buffer_size) & ~uint64_t(1);
			if (!bytes) {
				break;
			}
			const uint64_t samples = bytes / sizeof(int16_t);
			double* const mix = m_mix_buffer.get();
			const int16_t* const sample = m_sample_buffer.get();
			std::fill(mix, mix + samples, 0.0);
			for (const auto& it : m_actors) {
				Sound& sound = *it.second;
				if (!sound.IsActive()) {
					continue;
				}
				sound.FillBuffer(sample_bytes, bytes);
				const float volume = sound.GetVolume();
				for (uint64_t i = 0; i < samples; i++) {
					mix[i] = mix[i] + static_cast<double>(static_cast<float>(sample[i]) * volume) * MIX_LEVEL * falloff;
				}
			}
			// A sum of loud actors can leave the 16-bit range: it is clipped.
			for (uint64_t i = 0; i < samples; i++) {
				m_sample_buffer[i] = ToSample(mix[i]);
			}
			SDL_memcpy(stream + done, sample_bytes, bytes);
			done += bytes;
		}
	}
	std::memset(stream + done, 0, total - done);
}

}  // namespace sdl2
}  // namespace audio
