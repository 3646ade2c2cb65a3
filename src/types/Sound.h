#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/Class.h"

namespace types {

// One decoded sound: its sample bytes and their audio format as the audio
// library reported them. Filled by the sound loader, unchanged afterwards;
// the audio callback reads the samples of a playing sound.
class Sound : public common::Class {
	TORVIN_CLASS(common::Class, "Sound")

public:
	Sound() = default;
	Sound(const Sound&) = delete;
	Sound& operator=(const Sound&) = delete;

	// The decoded sample bytes.
	std::unique_ptr<uint8_t[]> m_buffer;
	uint64_t m_buffer_size = 0;
	// Samples per second.
	int64_t m_freq = 0;
	// The rest of the sample format, in the audio library's order.
	uint16_t m_format = 0;
	uint8_t m_channels = 0;
	uint8_t m_silence = 0;
	uint16_t m_samples = 0;  // samples per audio buffer
	uint16_t m_padding = 0;
	uint32_t m_size = 0;  // audio buffer size in bytes
	// The resource name the sound was loaded under.
	std::string m_name;
};

}  // namespace types
