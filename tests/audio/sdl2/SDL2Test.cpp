// The SDL2 audio module on SDL's dummy and disk drivers: device start and
// failures, the mixing formula, double-sound muting, --nosound, and a WAV
// file loaded by the sound loader and played through a sound actor into the
// disk driver's output file.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "audio/sdl2/SDL2.h"
#include "config/Config.h"
#include "loader/sound/SDL2.h"
#include "scene/actor/Sound.h"
#include "support/IdleScript.h"
#include "support/LogCapture.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"
#include "types/Sound.h"

namespace {

typedef std::vector<int16_t> samples_t;

constexpr int BLOCK_BYTES = 8192;
constexpr size_t BLOCK_SAMPLES = 4096;

void FillSound(types::Sound& sound, const samples_t& samples) {
	sound.m_buffer_size = samples.size() * sizeof(int16_t);
	sound.m_buffer = std::make_unique<uint8_t[]>(sound.m_buffer_size);
	if (!samples.empty()) {
		std::memcpy(sound.m_buffer.get(), samples.data(), sound.m_buffer_size);
	}
}

samples_t ToSamples(const std::vector<uint8_t>& bytes) {
	samples_t samples(bytes.size() / 2);
	std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
	return samples;
}

// An SDL environment variable set for one test.
class ScopedEnv {
public:
	ScopedEnv(const char* name, const std::string& value)
		: m_name(name) {
		const char* old = std::getenv(name);
		if (old) {
			m_old = old;
			m_had_old = true;
		}
		setenv(name, value.c_str(), 1);
	}
	~ScopedEnv() {
		if (m_had_old) {
			setenv(m_name, m_old.c_str(), 1);
		}
		else {
			unsetenv(m_name);
		}
	}

private:
	const char* m_name;
	std::string m_old;
	bool m_had_old = false;
};

class SDL2AudioTest : public ::testing::Test {
protected:
	// Started on the dummy driver, with its own callbacks held back so that
	// the test alone calls Mix.
	void StartHeld() {
		m_audio.Start();
		ASSERT_TRUE(m_audio.IsEnabled());
		SDL_PauseAudio(1);
	}

	samples_t MixBlock(int length = BLOCK_BYTES) {
		std::vector<uint8_t> stream(length, 0xaa);
		m_audio.Mix(stream.data(), length);
		return ToSamples(stream);
	}

	// Lines of the log without the "<object> " part.
	std::vector<std::string> Texts() const {
		std::vector<std::string> texts;
		for (const auto& line : m_log.Lines()) {
			const auto end = line.find("> ");
			texts.push_back(end == std::string::npos ? line : line.substr(end + 2));
		}
		return texts;
	}

	test::LogCapture m_log;
	audio::sdl2::SDL2 m_audio;
};

TEST_F(SDL2AudioTest, StartsAndStopsTheDevice) {
	EXPECT_EQ(m_audio.GetNamespace(), "Audio::SDL2::");
	m_audio.Start();
	EXPECT_TRUE(m_audio.IsEnabled());
	EXPECT_TRUE(SDL_WasInit(SDL_INIT_AUDIO));
	EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PLAYING);
	m_audio.Stop();
	EXPECT_FALSE(m_audio.IsEnabled());
	EXPECT_FALSE(SDL_WasInit(SDL_INIT_AUDIO));
	EXPECT_EQ(Texts(), (std::vector<std::string>{ "Initializing SDL2 Audio", "Deinitializing SDL2" }));
	// A second Stop does nothing.
	m_audio.Stop();
	EXPECT_EQ(m_log.Lines().size(), 2u);
}

TEST_F(SDL2AudioTest, WithoutAudioTheModuleStaysDisabled) {
	{
		ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
		m_audio.Start();
	}
	EXPECT_FALSE(m_audio.IsEnabled());
	EXPECT_EQ(Texts(), (std::vector<std::string>{
						   "Initializing SDL2 Audio", "Failed to enable audio, game will start without sound." }));

	// A device that cannot be opened (the one device is taken).
	m_log.Clear();
	audio::sdl2::SDL2 first;
	first.Start();
	ASSERT_TRUE(first.IsEnabled());
	m_log.Clear();
	audio::sdl2::SDL2 second;
	second.Start();
	EXPECT_FALSE(second.IsEnabled());
	const auto texts = Texts();
	ASSERT_EQ(texts.size(), 3u);
	EXPECT_EQ(texts[0], "Initializing SDL2 Audio");
	EXPECT_EQ(texts[1].rfind("Couldn't open audio: ", 0), 0u) << texts[1];
	EXPECT_GT(texts[1].size(), std::string("Couldn't open audio: ").size());
	EXPECT_EQ(texts[2], "Failed to enable audio, game will start without sound.");
	// The failed module leaves the working one alone.
	EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PLAYING);
	first.Stop();
}

struct mix_case_t {
	const char* name;
	// One actor per entry; an empty one is registered but never played.
	std::vector<samples_t> actors;
	std::vector<float> volumes;
	samples_t expected;
};

TEST_F(SDL2AudioTest, MixesActorsWithTheLevelFormulaAndClips) {
	const std::vector<mix_case_t> cases = {
		// floor(1000 * 0.75 * 0.92) = 690; small values floor to 0 or -1.
		{ "one actor", { { 1000, -1000, 0, 1, -1 } }, { 1.0f }, { 690, -690, 0, 0, -1 } },
		// A second registered actor lowers the first: 1000 * 0.75 * 0.92^2 = 634.8,
		// and floor goes down, not toward zero.
		{ "one of two registered", { { 1000, -1000 }, {} }, { 1.0f, 1.0f }, { 634, -635 } },
		{ "two actors", { { 1000, 2000 }, { 1000, -3000 } }, { 1.0f, 1.0f }, { 1269, -635 } },
		{ "half volume", { { 1001, -1001 } }, { 0.5f }, { 345, -346 } },
		// Two loud actors sum to about 41601: clipped to the 16-bit range.
		{ "two loud actors", { { 32767, -32768, 30000 }, { 32767, -32768, -30000 } }, { 1.0f, 1.0f },
		  { 32767, -32768, 0 } },
		{ "one very loud actor", { { 20000, -20000 } }, { 4.0f }, { 32767, -32768 } },
	};
	StartHeld();
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		std::vector<std::unique_ptr<types::Sound>> sounds;
		std::vector<std::unique_ptr<scene::actor::Sound>> actors;
		for (size_t i = 0; i < c.actors.size(); i++) {
			sounds.push_back(std::make_unique<types::Sound>());
			FillSound(*sounds.back(), c.actors[i]);
			actors.push_back(std::make_unique<scene::actor::Sound>("actor", sounds.back().get()));
			actors.back()->SetVolume(c.volumes[i]);
			if (!c.actors[i].empty()) {
				actors.back()->Play();
			}
			m_audio.AddActor(actors.back().get());
		}
		const samples_t out = MixBlock();
		ASSERT_EQ(out.size(), BLOCK_SAMPLES);
		for (size_t i = 0; i < out.size(); i++) {
			const int expected = i < c.expected.size() ? c.expected[i] : 0;
			ASSERT_EQ(out[i], expected) << "sample " << i;
		}
		for (auto& actor : actors) {
			m_audio.RemoveActor(actor.get());
		}
	}
	// Nothing registered: silence.
	const samples_t out = MixBlock();
	EXPECT_EQ(out, samples_t(BLOCK_SAMPLES, 0));
}

TEST_F(SDL2AudioTest, MixesExactlyTheLengthAsked) {
	StartHeld();
	types::Sound sound;
	FillSound(sound, samples_t(20000, 1000));
	scene::actor::Sound actor("long", &sound);
	actor.Play();
	m_audio.AddActor(&actor);

	// A short request takes no more from the actor than it asked for.
	samples_t out = MixBlock(100);
	EXPECT_EQ(out, samples_t(50, 690));
	EXPECT_EQ(actor.GetPlayPosition(), 100u);

	// A long one, with an odd byte, is mixed whole; the odd byte is silence.
	const int length = 2 * BLOCK_BYTES + 1;
	std::vector<uint8_t> stream(length, 0xaa);
	m_audio.Mix(stream.data(), length);
	EXPECT_EQ(ToSamples(stream), samples_t(BLOCK_SAMPLES * 2, 690));
	EXPECT_EQ(stream.back(), 0);
	EXPECT_EQ(actor.GetPlayPosition(), 100u + 2 * BLOCK_BYTES);
	m_audio.RemoveActor(&actor);
}

TEST_F(SDL2AudioTest, ASoundStartedTwiceAtOnceIsHeardOnce) {
	StartHeld();
	types::Sound click;
	FillSound(click, samples_t(10, 1000));
	scene::actor::Sound first("first", &click);
	scene::actor::Sound second("second", &click);
	first.Play();
	second.Play();
	m_audio.AddActor(&first);
	m_log.Clear();
	m_audio.AddActor(&second);
	EXPECT_TRUE(second.IsMuted());
	EXPECT_FALSE(first.IsMuted());
	EXPECT_EQ(Texts(), (std::vector<std::string>{ "Muting " + second.GetFullName() + " to prevent double-sound" }));
	// Only the first is heard, at the level of two registered actors.
	EXPECT_EQ(MixBlock()[0], 634);
	EXPECT_EQ(second.GetPlayPosition(), 20u);

	// Once the first has moved on, a new actor of the same sound is heard.
	scene::actor::Sound third("third", &click);
	m_audio.AddActor(&third);
	EXPECT_FALSE(third.IsMuted());

	// Registering an actor again keeps one entry and does not mute it.
	scene::actor::Sound other("other", &click);
	m_audio.RemoveActor(&first);
	m_audio.RemoveActor(&second);
	m_audio.RemoveActor(&third);
	m_audio.AddActor(&other);
	m_audio.AddActor(&other);
	EXPECT_FALSE(other.IsMuted());
	other.Play();
	EXPECT_EQ(MixBlock()[0], 690);  // one registered actor
	m_audio.RemoveActor(&other);
	m_audio.RemoveActor(&other);
	EXPECT_EQ(MixBlock()[0], 0);
}

TEST_F(SDL2AudioTest, NoSoundDisablesEverything) {
	test::TempDir prefix;
	config::Config config("torvin");
	const char* argv[] = { "torvin", "--prefix", prefix.Path().c_str(), "--nosound" };
	config.Parse(static_cast<int>(std::size(argv)), argv);
	test::LogCapture log(&config);
	audio::sdl2::SDL2 audio;
	audio.Start();
	EXPECT_FALSE(audio.IsEnabled());
	EXPECT_FALSE(SDL_WasInit(SDL_INIT_AUDIO));
	EXPECT_TRUE(log.Lines().empty());

	types::Sound sound;
	FillSound(sound, samples_t(10, 1000));
	scene::actor::Sound registered("registered", &sound);
	scene::actor::Sound same("same", &sound);
	audio.AddActor(&registered);
	audio.AddActor(&same);
	EXPECT_FALSE(same.IsMuted());
	audio.RemoveActor(&registered);

	// Actors that are not playing, or repeat, still go at once; a playing
	// one waits for the module's end.
	audio.DeleteActorWhenStopped(new scene::actor::Sound("idle", &sound));
	auto* repeating = new scene::actor::Sound("repeating", &sound);
	repeating->SetRepeat(true);
	repeating->Play();
	audio.DeleteActorWhenStopped(repeating);
	auto* playing = new scene::actor::Sound("playing", &sound);
	playing->Play();
	audio.DeleteActorWhenStopped(playing);
	playing->Stop();
	audio.Iterate();
	audio.Stop();
	EXPECT_TRUE(log.Lines().empty());
	// LeakSanitizer checks that the module deletes the one still waiting.
}

// Writes a mono 16-bit PCM WAV file at 22050 Hz.
std::string WriteWav(const test::TempDir& dir, const samples_t& samples) {
	auto u32 = [](std::string& s, uint32_t v) {
		for (int i = 0; i < 4; i++) {
			s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
		}
	};
	auto u16 = [](std::string& s, uint16_t v) {
		s.push_back(static_cast<char>(v & 0xff));
		s.push_back(static_cast<char>(v >> 8));
	};
	const uint32_t data_size = static_cast<uint32_t>(samples.size() * 2);
	std::string wav = "RIFF";
	u32(wav, 36 + data_size);
	wav += "WAVEfmt ";
	u32(wav, 16);
	u16(wav, 1);  // PCM
	u16(wav, 1);  // mono
	u32(wav, 22050);
	u32(wav, 22050 * 2);
	u16(wav, 2);
	u16(wav, 16);
	wav += "data";
	u32(wav, data_size);
	for (const int16_t sample : samples) {
		u16(wav, static_cast<uint16_t>(sample));
	}
	return dir.WriteFile("click.wav", wav);
}

TEST_F(SDL2AudioTest, PlaysAWavFileThroughASoundActorIntoTheDiskDriver) {
	test::TempDir dir;
	// A ramp that never crosses zero, longer than one buffer.
	samples_t samples(5000);
	for (size_t i = 0; i < samples.size(); i++) {
		const int magnitude = 200 + static_cast<int>(i * 7 % 12000);
		samples[i] = static_cast<int16_t>(i % 2 ? -magnitude : magnitude);
	}
	const std::string wav_path = WriteWav(dir, samples);

	// Read as the game reads its sounds.
	loader::sound::SDL2 loader;
	types::Sound* sound = loader.LoadSoundImpl(wav_path);
	ASSERT_NE(sound, nullptr);
	ASSERT_EQ(sound->m_buffer_size, samples.size() * 2);

	const std::string out_path = dir.Join("out.raw");
	{
		ScopedEnv driver("SDL_AUDIODRIVER", "disk");
		ScopedEnv file("SDL_DISKAUDIOFILE", out_path);
		ScopedEnv delay("SDL_DISKAUDIODELAY", "5");
		m_audio.Start();
		ASSERT_TRUE(m_audio.IsEnabled());
		scene::actor::Sound actor("click", sound);
		m_audio.AddActor(&actor);
		actor.Play();
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
		while (!actor.IsFinished() && std::chrono::steady_clock::now() < deadline) {
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
		EXPECT_TRUE(actor.IsFinished());
		m_audio.RemoveActor(&actor);
		m_audio.Stop();
	}

	std::ifstream in(out_path, std::ios::binary);
	const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	ASSERT_EQ(bytes.size() % BLOCK_BYTES, 0u);
	const samples_t out = ToSamples(bytes);
	size_t start = 0;
	while (start < out.size() && out[start] == 0) {
		start++;
	}
	ASSERT_LT(start, out.size());
	// The sound begins with a callback and goes on without a gap.
	EXPECT_EQ(start % BLOCK_SAMPLES, 0u);
	ASSERT_GE(out.size(), start + 2 * BLOCK_SAMPLES);
	for (size_t i = 0; i < samples.size(); i++) {
		const int expected = static_cast<int>(std::floor(samples[i] * 0.75 * 0.92));
		ASSERT_EQ(out[start + i], expected) << "sample " << i;
	}
	for (size_t i = start + samples.size(); i < out.size(); i++) {
		ASSERT_EQ(out[i], 0) << "sample " << i;
	}
}

// The program entry builds the audio module and runs it on MAIN: on the disk
// driver its output file appears, and with --nosound it does not. The run
// with sound is ended once the driver has written to the file; the one
// without, a while after start-up (the engine starts every module even when
// asked to end before it runs, so an early request hides no device).
TEST(SDL2AudioProgramTest, TheProgramPlaysUnlessToldNotTo) {
	for (const bool nosound : { false, true }) {
		SCOPED_TRACE(nosound ? "--nosound" : "with sound");
		test::TempDir dir;
		test::WriteIdleMainScript(dir);
		const std::string out_path = dir.Join("out.raw");
		std::vector<std::string> args;
		if (nosound) {
			args.push_back("--nosound");
		}
		test::ProgramRun run = { TORVIN_PROGRAM, args,
			{ { "APPDATA", dir.Path() }, { "SDL_AUDIODRIVER", "disk" }, { "SDL_DISKAUDIOFILE", out_path },
				{ "SDL_DISKAUDIODELAY", "5" } },
			dir.Path() };
		if (nosound) {
			run.on_started = test::EndOnceRunning(2000);
		}
		else {
			run.on_started = test::EndOnceReady([out_path] {
				std::error_code error;
				const auto size = std::filesystem::file_size(out_path, error);
				return !error && size > 0;
			});
		}
		test::UseOffscreenVideo(run);
		const auto result = test::RunProgram(run);
		EXPECT_FALSE(result.timed_out);
		EXPECT_EQ(result.exit_code, 0);
		std::ifstream in(out_path, std::ios::binary | std::ios::ate);
		if (nosound) {
			EXPECT_FALSE(in.is_open());
		}
		else {
			ASSERT_TRUE(in.is_open());
			EXPECT_GT(static_cast<long>(in.tellg()), 0);
			EXPECT_EQ(static_cast<long>(in.tellg()) % BLOCK_BYTES, 0);
		}
	}
}

}  // namespace
