/*
 * Makes sample data and wraps it as a WAV file. MakeTone computes 16-bit samples at kSampleRate,
 * and EncodeWav puts a 44-byte header with the same rate before them, so the two fit together
 * without conversion. Numbers are written low byte first, as RIFF wants them, whatever the host's
 * byte order.
 */
#include "synthinstall/WavWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace synthinstall {

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t value) {
	for (int i = 0; i < 4; i++) {
		out.push_back(static_cast<uint8_t>((value >> (8 * i)) & 0xff));
	}
}

void Put16(std::vector<uint8_t>& out, uint16_t value) {
	out.push_back(static_cast<uint8_t>(value & 0xff));
	out.push_back(static_cast<uint8_t>(value >> 8));
}

// Byte by byte, as the numbers: GCC 12 takes a range insert into the
// reserved vector for an overflow (-Wstringop-overflow).
void PutTag(std::vector<uint8_t>& out, const char* tag) {
	for (int i = 0; i < 4; i++) {
		out.push_back(static_cast<uint8_t>(tag[i]));
	}
}

}  // namespace

std::vector<uint8_t> EncodeWav(const std::vector<int16_t>& samples) {
	const uint32_t data_size = static_cast<uint32_t>(samples.size() * 2);
	std::vector<uint8_t> out;
	out.reserve(44 + data_size);
	PutTag(out, "RIFF");
	// The RIFF size leaves out its own tag and size field: 44 header bytes less 8 are 36.
	Put32(out, 36 + data_size);
	PutTag(out, "WAVE");
	PutTag(out, "fmt ");
	Put32(out, 16);
	Put16(out, 1);  // PCM
	Put16(out, 1);  // mono
	Put32(out, kSampleRate);
	Put32(out, kSampleRate * 2);  // bytes per second
	Put16(out, 2);  // bytes per frame
	Put16(out, 16);  // bits per sample
	PutTag(out, "data");
	Put32(out, data_size);
	for (const int16_t sample : samples) {
		Put16(out, static_cast<uint16_t>(sample));
	}
	return out;
}

std::vector<int16_t> MakeTone(double seconds, double from_hz, double to_hz, double volume) {
	const size_t count = static_cast<size_t>(seconds * kSampleRate);
	// At most 220 samples, about 10 ms, and no more than a quarter of a short tone at each end.
	const size_t fade = std::min<size_t>(count / 4, kSampleRate / 100);
	std::vector<int16_t> samples(count);
	double phase = 0.0;
	for (size_t i = 0; i < count; i++) {
		const double t = count > 1 ? static_cast<double>(i) / static_cast<double>(count - 1) : 0.0;
		// Adding up the phase step by step keeps the wave continuous while the frequency changes.
		phase += 2.0 * M_PI * (from_hz + (to_hz - from_hz) * t) / kSampleRate;
		double envelope = 1.0;
		if (fade && i < fade) {
			envelope = static_cast<double>(i) / static_cast<double>(fade);
		} else if (fade && count - 1 - i < fade) {
			envelope = static_cast<double>(count - 1 - i) / static_cast<double>(fade);
		}
		// The volume must lie between 0 and 1, or the product can leave the 16-bit range.
		samples[i] = static_cast<int16_t>(std::lround(std::sin(phase) * envelope * volume * 32767.0));
	}
	return samples;
}

}  // namespace synthinstall
