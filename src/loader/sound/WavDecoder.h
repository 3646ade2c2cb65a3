#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace types {
class Sound;
}

namespace loader {
namespace sound {

// Reads the bytes of a WAV file with SDL2 and converts its samples to the one
// format the mixer plays: signed 16-bit little-endian, mono, 22050 Hz.
class WavDecoder {
public:
	// Below this rate a byte stands for so long a sound that a small file
	// would fill gigabytes at the mixer's rate: at 1 Hz, 8-bit samples
	// become 44,100 times their bytes, and the conversion's work buffer four
	// times that. Recordings use 8,000 Hz and above, a few 5,512 Hz.
	static constexpr int MIN_FREQ = 4000;

	// Null when the audio library cannot read or convert the samples, or
	// when their rate is below MIN_FREQ. Samples declared past the end of the
	// file are read as far as it goes. The sound has no name.
	static std::unique_ptr<types::Sound> Decode(const uint8_t* data, size_t size);
};

}  // namespace sound
}  // namespace loader
