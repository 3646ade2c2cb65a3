#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <SDL2/SDL_audio.h>

#include "loader/sound/SDL2.h"
#include "loader/sound/WavDecoder.h"
#include "support/ErrorOf.h"
#include "support/InstalledEngine.h"
#include "types/Sound.h"

namespace {

using loader::sound::WavDecoder;
using types::Sound;

constexpr double TONE_HZ = 440.0;
constexpr double TONE_AMPLITUDE = 0.5;
constexpr double TONE_SECONDS = 0.2;

double Tone(double seconds) {
	return TONE_AMPLITUDE * std::sin(2.0 * M_PI * TONE_HZ * seconds);
}

void Put(std::string& out, uint32_t value, int bytes) {
	for (int i = 0; i < bytes; i++) {
		out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
	}
}

struct wav_format_t {
	const char* what;
	uint16_t tag;  // 1 integer PCM, 3 floating point
	uint16_t bits;
	uint16_t channels;
	uint32_t rate;
};

// A RIFF WAVE file of those sample bytes in that format.
std::string Wav(const wav_format_t& format, const std::string& data) {
	const uint16_t frame_bytes = static_cast<uint16_t>(format.channels * format.bits / 8);
	std::string out = "RIFF";
	Put(out, static_cast<uint32_t>(36 + data.size()), 4);
	out += "WAVEfmt ";
	Put(out, 16, 4);
	Put(out, format.tag, 2);
	Put(out, format.channels, 2);
	Put(out, format.rate, 4);
	Put(out, format.rate * frame_bytes, 4);
	Put(out, frame_bytes, 2);
	Put(out, format.bits, 2);
	out += "data";
	Put(out, static_cast<uint32_t>(data.size()), 4);
	return out + data;
}

// A RIFF WAVE file of the tone in that format, every channel alike.
std::string ToneWav(const wav_format_t& format) {
	const size_t frames = static_cast<size_t>(TONE_SECONDS * format.rate);
	std::string data;
	for (size_t i = 0; i < frames; i++) {
		const double value = Tone(static_cast<double>(i) / format.rate);
		for (uint16_t channel = 0; channel < format.channels; channel++) {
			if (format.tag == 3) {
				const float sample = static_cast<float>(value);
				uint32_t bits;
				std::memcpy(&bits, &sample, sizeof(bits));
				Put(data, bits, 4);
			} else if (format.bits == 8) {
				Put(data, static_cast<uint32_t>(128 + std::lround(value * 127.0)), 1);
			} else {
				Put(data, static_cast<uint32_t>(static_cast<int16_t>(std::lround(value * 32767.0))), 2);
			}
		}
	}
	return Wav(format, data);
}

std::vector<int16_t> Samples(const Sound& sound) {
	std::vector<int16_t> samples(sound.m_buffer_size / 2);
	for (size_t i = 0; i < samples.size(); i++) {
		samples[i] = static_cast<int16_t>(sound.m_buffer[2 * i] | (sound.m_buffer[2 * i + 1] << 8));
	}
	return samples;
}

class SoundLoaderTest : public ::testing::Test {
protected:
	// How often a sound was read from that path.
	size_t Loads(const std::string& path) const {
		const std::string line = "<" + m_loader.GetFullName() + "> Loading sound \"" + path + "\"";
		size_t count = 0;
		for (const auto& it : m_installed.Lines()) {
			count += it == line;
		}
		return count;
	}

	// A file of the data directory's default tree, which names resolve to.
	std::string WriteDataFile(const std::string& name, const std::string& content) const {
		return m_installed.GetDataDirectory().WriteFile("default/" + name, content);
	}

	test::InstalledEngine m_installed;
	loader::sound::SDL2 m_loader;
};

TEST_F(SoundLoaderTest, OneObjectPerPath) {
	const std::string path = m_installed.GetResourceManager()->ResolveName("ok.wav");
	Sound* sound = m_loader.GetSoundByName("ok.wav");
	ASSERT_NE(sound, nullptr);
	EXPECT_EQ(m_loader.GetSoundByName("OK.WAV"), sound);
	EXPECT_EQ(m_loader.GetSound(66), sound);
	EXPECT_EQ(Loads(path), 1u);
	EXPECT_EQ(sound->m_name, path);

	// Already in the mixer's format: the samples are the file's own.
	std::ifstream in(path, std::ios::binary);
	const std::string file{ std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
	ASSERT_EQ(sound->m_buffer_size, file.size() - 44);
	EXPECT_EQ(std::memcmp(sound->m_buffer.get(), file.data() + 44, file.size() - 44), 0);
	EXPECT_EQ(sound->m_freq, 22050);
	EXPECT_EQ(sound->m_format, AUDIO_S16LSB);
	EXPECT_EQ(sound->m_channels, 1);
	EXPECT_EQ(sound->m_silence, 0);
}

TEST_F(SoundLoaderTest, ConvertsToTheMixerFormat) {
	const wav_format_t formats[] = {
		{ "16-bit mono 22050 Hz", 1, 16, 1, 22050 },
		{ "8-bit", 1, 8, 1, 22050 },
		{ "stereo", 1, 16, 2, 22050 },
		{ "44100 Hz", 1, 16, 1, 44100 },
		{ "11025 Hz", 1, 16, 1, 11025 },
		{ "8000 Hz", 1, 16, 1, 8000 },
		{ "the lowest rate", 1, 8, 1, 4000 },
		{ "8-bit stereo 44100 Hz", 1, 8, 2, 44100 },
		{ "32-bit float", 3, 32, 1, 22050 },
	};
	for (const auto& format : formats) {
		SCOPED_TRACE(format.what);
		const std::string name = "tone" + std::to_string(&format - formats) + ".wav";
		WriteDataFile(name, ToneWav(format));
		Sound* sound = m_loader.GetSoundByName(name);
		ASSERT_NE(sound, nullptr);
		EXPECT_EQ(sound->m_freq, 22050);
		EXPECT_EQ(sound->m_format, AUDIO_S16LSB);
		EXPECT_EQ(sound->m_channels, 1);
		EXPECT_EQ(sound->m_silence, 0);
		ASSERT_EQ(sound->m_buffer_size % 2, 0u);

		// As long as the file, at the mixer's rate.
		const auto samples = Samples(*sound);
		const double expected_count = TONE_SECONDS * 22050;
		EXPECT_NEAR(static_cast<double>(samples.size()), expected_count, expected_count / 100 + 2);

		// The tone itself, within the precision of the file's format and
		// of resampling; the ends are left out, where a resampler ramps.
		const bool exact = format.rate == 22050 && format.bits >= 16;
		const double tolerance = exact ? 2.0 : format.bits == 8 ? 400.0 : 100.0;
		const size_t margin = exact ? 0 : 64;
		double worst = 0;
		for (size_t i = margin; i + margin < samples.size(); i++) {
			const double expected = Tone(static_cast<double>(i) / 22050) * 32767.0;
			worst = std::max(worst, std::fabs(samples[i] - expected));
		}
		EXPECT_LE(worst, tolerance);
	}
}

TEST_F(SoundLoaderTest, FailuresGiveNullAndAreRetried) {
	const std::string path = WriteDataFile("broken.wav", "RIFF but not a wave file at all");
	EXPECT_EQ(m_loader.GetSoundByName("broken.wav"), nullptr);
	EXPECT_EQ(m_loader.GetSoundByName("broken.wav"), nullptr);
	EXPECT_EQ(Loads(path), 2u);

	// Once the file is fixed, the next request reads it.
	WriteDataFile("broken.wav", ToneWav({ "", 1, 16, 1, 22050 }));
	Sound* sound = m_loader.GetSoundByName("broken.wav");
	ASSERT_NE(sound, nullptr);
	EXPECT_EQ(m_loader.GetSoundByName("broken.wav"), sound);
	EXPECT_EQ(Loads(path), 3u);

	// A path with no file behind it is no sound either.
	const std::string missing = m_installed.GetDataDirectory().Join("nothing.wav");
	EXPECT_EQ(m_loader.LoadSoundImpl(missing), nullptr);
	EXPECT_EQ(m_loader.LoadSoundImpl(missing), nullptr);
	EXPECT_EQ(Loads(missing), 2u);

	EXPECT_EQ(test::ErrorOf([&] { m_loader.GetSoundByName("missing.wav"); }),
		"could not resolve resource (path does not exist or is not a file: missing.wav)");
	EXPECT_THROW(m_loader.GetSound(0), std::out_of_range);
	EXPECT_THROW(m_loader.GetSound(200), std::out_of_range);
}

TEST_F(SoundLoaderTest, FilesWithoutSamples) {
	const wav_format_t formats[] = {
		{ "the mixer's format", 1, 16, 1, 22050 },
		{ "8-bit stereo 44100 Hz", 1, 8, 2, 44100 },
	};
	for (const auto& format : formats) {
		SCOPED_TRACE(format.what);
		const std::string name = "silent" + std::to_string(&format - formats) + ".wav";
		WriteDataFile(name, Wav(format, ""));
		Sound* sound = m_loader.GetSoundByName(name);
		ASSERT_NE(sound, nullptr);
		EXPECT_EQ(sound->m_buffer_size, 0u);
		EXPECT_EQ(sound->m_freq, 22050);
	}
}

// A data chunk may end inside a frame, and a block align of 1 lets it end
// inside a sample: the sound keeps its whole frames, as the mixer plays only
// those.
TEST_F(SoundLoaderTest, AChunkEndingInsideAFrameKeepsItsWholeFrames) {
	const std::string bytes = "\x10\x20\x30\x40\x50\x60\x70";
	const struct {
		std::string what;
		wav_format_t format;
		uint16_t block_align;
		size_t data_size;
		std::vector<int16_t> samples;
	} cases[] = {
		{ "the mixer's format, block align 1", { "", 1, 16, 1, 22050 }, 1, 5, { 0x2010, 0x4030 } },
		{ "the mixer's format, half a sample", { "", 1, 16, 1, 22050 }, 2, 5, { 0x2010, 0x4030 } },
		{ "the mixer's format, one byte", { "", 1, 16, 1, 22050 }, 1, 1, {} },
		{ "stereo, half a frame", { "", 1, 16, 2, 22050 }, 4, 7, { 0x2010 } },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		std::string wav = Wav(c.format, bytes.substr(0, c.data_size));
		std::string field;
		Put(field, c.block_align, 2);
		wav.replace(32, 2, field);
		const std::string name = "partial" + std::to_string(&c - cases) + ".wav";
		WriteDataFile(name, wav);
		Sound* sound = m_loader.GetSoundByName(name);
		ASSERT_NE(sound, nullptr);
		EXPECT_EQ(sound->m_buffer_size % 2, 0u);
		if (c.format.channels == 1) {
			EXPECT_EQ(Samples(*sound), c.samples);
		} else {
			// Both channels mixed down to one sample.
			EXPECT_EQ(Samples(*sound).size(), c.samples.size());
		}
	}
}

// The file with a length field rewritten: by default the data chunk's, after
// the RIFF header and the fmt chunk; the RIFF length is at 4.
std::string Declaring(std::string wav, uint32_t length, size_t at = 40) {
	std::string field;
	Put(field, length, 4);
	return wav.replace(at, 4, field);
}

TEST_F(SoundLoaderTest, FilesThatWouldCostFarMoreThanTheyHoldAreRefused) {
	const std::string samples(1200, '\x80');
	const struct {
		std::string what;
		std::string wav;
		bool loads;
	} cases[] = {
		// 1,244 bytes: 20 minutes at the mixer's rate, 53 MB of samples
		// and a 211 MB work buffer.
		{ "8-bit mono at 1 Hz", Wav({ "", 1, 8, 1, 1 }, samples), false },
		{ "a rate just below the lowest", Wav({ "", 1, 8, 1, WavDecoder::MIN_FREQ - 1 }, samples), false },
		{ "the lowest rate", Wav({ "", 1, 8, 1, WavDecoder::MIN_FREQ }, samples), true },
		{ "1 Hz, of a length left unknown", Declaring(Wav({ "", 1, 8, 1, 1 }, samples), 0xffffffffu), false },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		const std::string name = "costly" + std::to_string(&c - cases) + ".wav";
		WriteDataFile(name, c.wav);
		Sound* sound = m_loader.GetSoundByName(name);
		EXPECT_EQ(sound != nullptr, c.loads);
		if (sound) {
			EXPECT_LE(sound->m_buffer_size, 2 * samples.size() * 22050 / WavDecoder::MIN_FREQ + 64);
		}
	}
}

// Writers that cannot seek back to the header (a recorder writing to a pipe)
// leave the RIFF and data lengths at their largest; the audio library takes
// memory for what the data chunk declares, but reads only what is there.
TEST_F(SoundLoaderTest, SamplesDeclaredPastTheEndAreReadAsFarAsTheFileGoes) {
	const wav_format_t formats[] = {
		{ "the mixer's format", 1, 16, 1, 22050 },
		{ "8-bit stereo 44100 Hz", 1, 8, 2, 44100 },
	};
	for (const auto& format : formats) {
		const std::string plain = ToneWav(format);
		const std::string plain_name = "plain" + std::to_string(&format - formats) + ".wav";
		WriteDataFile(plain_name, plain);
		Sound* expected = m_loader.GetSoundByName(plain_name);
		ASSERT_NE(expected, nullptr);
		const auto data_size = static_cast<uint32_t>(plain.size() - 44);
		const struct {
			std::string what;
			std::string wav;
		} cases[] = {
			{ "a streaming writer's file", Declaring(Declaring(plain, 0xffffffffu, 4), 0xffffffffu) },
			{ "samples of 4 GiB declared", Declaring(plain, 0xfffffff0u) },
			{ "more samples declared than the whole file holds",
				Declaring(plain, static_cast<uint32_t>(plain.size() + 1)) },
			{ "one sample more than the file holds", Declaring(plain, data_size + 2) },
			{ "a file cut short", Declaring(plain, static_cast<uint32_t>(plain.size())) },
		};
		for (const auto& c : cases) {
			SCOPED_TRACE(std::string(format.what) + ": " + c.what);
			const std::string name = "long" + std::to_string(&format - formats) + std::to_string(&c - cases) + ".wav";
			WriteDataFile(name, c.wav);
			Sound* sound = m_loader.GetSoundByName(name);
			EXPECT_NE(sound, nullptr);
			if (!sound) {
				continue;
			}
			EXPECT_EQ(Samples(*sound), Samples(*expected));
			EXPECT_EQ(sound->m_freq, 22050);
		}
	}
}

}  // namespace
