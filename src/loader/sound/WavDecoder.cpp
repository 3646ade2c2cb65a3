#include "loader/sound/WavDecoder.h"

#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include <SDL2/SDL.h>

#include "types/Sound.h"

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

uint64_t Little32(const uint8_t* p) {
	return static_cast<uint64_t>(p[0]) | static_cast<uint64_t>(p[1]) << 8 | static_cast<uint64_t>(p[2]) << 16 |
		static_cast<uint64_t>(p[3]) << 24;
}

// The audio library takes the first "data" chunk as the samples, walking the
// chunks from the first one on (each a four-letter id, a 32-bit length and
// its bytes, padded to an even length), and takes memory for the length it
// declares before it reads what is there, as far as it goes; writers that
// cannot seek back to the header leave that length at 0xFFFFFFFF. Gives the
// offset of the length field when it declares more than follows it.
std::optional<size_t> DataLengthBeyondTheFile(const uint8_t* data, size_t size) {
	uint64_t at = 0;
	if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0) {
		at = 12;
	} else if (size >= 4 && std::memcmp(data, "WAVE", 4) == 0) {
		// No RIFF header: the chunks start right after the form type.
		at = 4;
	} else {
		return std::nullopt;
	}
	while (at <= size && size - at >= 8) {
		const uint64_t length = Little32(data + at + 4);
		if (std::memcmp(data + at, "data", 4) == 0) {
			if (length > size - at - 8) {
				return static_cast<size_t>(at + 4);
			}
			return std::nullopt;
		}
		at += 8 + length + (length & 1);
	}
	return std::nullopt;
}

// The samples in the mixer's format, or false when the audio library cannot
// convert them. The conversion runs over the whole sound at once, so that
// resampling has no seams and keeps every sample.
bool Convert(const SDL_AudioSpec& format_spec, const WavBuffer& wav, types::Sound& sound) {
	// Whole frames only: a data chunk may end in part of one (its block
	// align need not be the frame's size), which the mixer cannot play.
	const uint64_t frame_size = static_cast<uint64_t>(SDL_AUDIO_BITSIZE(format_spec.format) / 8) * format_spec.channels;
	if (frame_size == 0) {
		return false;
	}
	const uint64_t length = wav.m_length - wav.m_length % frame_size;
	// The library gives no buffer for no samples.
	if (length == 0) {
		sound.m_buffer = std::make_unique<uint8_t[]>(0);
		sound.m_buffer_size = 0;
		return true;
	}
	if (format_spec.format == MIXER_FORMAT && format_spec.channels == MIXER_CHANNELS && format_spec.freq == MIXER_FREQ) {
		sound.m_buffer = std::make_unique_for_overwrite<uint8_t[]>(length);
		std::memcpy(sound.m_buffer.get(), wav.m_data, length);
		sound.m_buffer_size = length;
		return true;
	}

	SDL_AudioCVT cvt;
	if (SDL_BuildAudioCVT(&cvt, format_spec.format, format_spec.channels, format_spec.freq, MIXER_FORMAT, MIXER_CHANNELS, MIXER_FREQ) < 0) {
		return false;
	}
	// A work buffer whose size fits the library's lengths.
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

std::unique_ptr<types::Sound> WavDecoder::Decode(const uint8_t* data, const size_t size) {
	if (size > static_cast<size_t>(std::numeric_limits<int>::max())) {
		return nullptr;
	}
	// The library reads the samples the file holds either way; told so, it
	// takes no more memory than that.
	std::vector<uint8_t> copy;
	if (const auto field = DataLengthBeyondTheFile(data, size)) {
		copy.assign(data, data + size);
		const auto held = static_cast<uint32_t>(size - *field - 4);
		for (size_t i = 0; i < 4; i++) {
			copy[*field + i] = static_cast<uint8_t>(held >> (8 * i));
		}
		data = copy.data();
	}
	SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
	if (!rw) {
		return nullptr;
	}
	SDL_AudioSpec format_spec;
	WavBuffer wav;
	if (!SDL_LoadWAV_RW(rw, 1, &format_spec, &wav.m_data, &wav.m_length) || format_spec.freq < MIN_FREQ) {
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
	return sound;
}

}  // namespace sound
}  // namespace loader
