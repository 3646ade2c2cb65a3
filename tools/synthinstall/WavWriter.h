#pragma once

#include <cstdint>
#include <vector>

namespace synthinstall {

// A RIFF WAVE file of signed 16-bit mono PCM at 22050 Hz, the format the
// engine's mixer plays.
std::vector<uint8_t> EncodeWav(const std::vector<int16_t>& samples);

// Plain tones for synthetic sounds: a sine sweeping from one frequency to
// another, with short fades so it does not click.
std::vector<int16_t> MakeTone(double seconds, double from_hz, double to_hz, double volume);

constexpr uint32_t kSampleRate = 22050;

}  // namespace synthinstall
