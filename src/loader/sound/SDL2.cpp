#include "loader/sound/SDL2.h"

#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include <SDL2/SDL.h>

#include "platform/FileSystem.h"
#include "types/Sound.h"
#include "util/FS.h"

namespace loader {
namespace sound {

namespace {

// What the mixer plays.
constexpr SDL_AudioFormat MIXER_FORMAT = AUDIO_S16LSB;
constexpr uint8_t MIXER_CHANNELS = 1;
constexpr int MIXER_FREQ = 22050;

// The sample buffer the audio library made, released on every way out.
class WavBuffer {
public:
	WavBuffer() = default;
	~WavBuffer() {
		SDL_FreeWAV(m_data);
	}
	WavBuffer(const WavBuffer&) = delete;
	WavBuffer& operator=(const WavBuffer&) = delete;

	Uint8* m_data = nullptr;
	Uint32 m_length = 0;
};

// The samples in the mixer's format, or false when the audio library cannot
// convert them. The conversion runs over the whole sound at once, so that
// resampling has no seams and keeps every sample.
bool Convert(const SDL_AudioSpec& format_spec, const WavBuffer& wav, types::Sound& sound) {
	if (format_spec.format == MIXER_FORMAT && format_spec.channels == MIXER_CHANNELS && format_spec.freq == MIXER_FREQ) {
		sound.m_buffer = std::make_unique_for_overwrite<uint8_t[]>(wav.m_length);
		std::memcpy(sound.m_buffer.get(), wav.m_data, wav.m_length);
		sound.m_buffer_size = wav.m_length;
		return true;
	}

	SDL_AudioCVT cvt;
	if (SDL_BuildAudioCVT(&cvt, format_spec.format, format_spec.channels, format_spec.freq, MIXER_FORMAT, MIXER_CHANNELS, MIXER_FREQ) < 0) {
		return false;
	}
	// Whole frames only, and a work buffer whose size fits the library's
	// lengths.
	const uint64_t frame_size = static_cast<uint64_t>(SDL_AUDIO_BITSIZE(format_spec.format) / 8) * format_spec.channels;
	if (frame_size == 0) {
		return false;
	}
	const uint64_t length = wav.m_length - wav.m_length % frame_size;
	if (length * static_cast<uint64_t>(cvt.len_mult) > static_cast<uint64_t>(std::numeric_limits<int>::max())) {
		return false;
	}
	auto work = std::make_unique_for_overwrite<uint8_t[]>(length * cvt.len_mult);
	std::memcpy(work.get(), wav.m_data, length);
	cvt.buf = work.get();
	cvt.len = static_cast<int>(length);
	if (SDL_ConvertAudio(&cvt) < 0 || cvt.len_cvt < 0) {
		return false;
	}
	sound.m_buffer = std::make_unique_for_overwrite<uint8_t[]>(cvt.len_cvt);
	std::memcpy(sound.m_buffer.get(), work.get(), cvt.len_cvt);
	sound.m_buffer_size = static_cast<uint64_t>(cvt.len_cvt);
	return true;
}

}  // namespace

SDL2::SDL2() = default;

SDL2::~SDL2() = default;

types::Sound* SDL2::LoadSoundImpl(const std::string& path) {
	const auto it = m_sounds.find(path);
	if (it != m_sounds.end()) {
		return it->second.get();
	}
	Log("Loading sound \"" + path + "\"");

	// Read like every other file, so embedded and on-disk files load alike;
	// a file that is missing or unreadable is no sound, as a broken one.
	std::vector<uint8_t> bytes;
	try {
		bytes = util::FS::ReadBinaryFile(path, platform::PATH_SEPARATOR);
	}
	catch (const std::runtime_error&) {
		return nullptr;
	}
	if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
		return nullptr;
	}
	SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
	if (!rw) {
		return nullptr;
	}
	SDL_AudioSpec format_spec;
	WavBuffer wav;
	if (!SDL_LoadWAV_RW(rw, 1, &format_spec, &wav.m_data, &wav.m_length)) {
		return nullptr;
	}

	auto sound = std::make_unique<types::Sound>();
	if (!Convert(format_spec, wav, *sound)) {
		return nullptr;
	}
	sound->m_freq = MIXER_FREQ;
	sound->m_format = MIXER_FORMAT;
	sound->m_channels = MIXER_CHANNELS;
	sound->m_silence = 0;
	sound->m_samples = format_spec.samples;
	sound->m_padding = format_spec.padding;
	sound->m_size = format_spec.size;
	sound->m_name = path;
	return m_sounds.emplace(path, std::move(sound)).first->second.get();
}

}  // namespace sound
}  // namespace loader
