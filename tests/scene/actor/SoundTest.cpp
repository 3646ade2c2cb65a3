// The sound actor's playback states and the blocks it hands the audio module.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "scene/actor/Sound.h"
#include "types/Sound.h"
#include "util/Timer.h"

namespace {

typedef std::vector<uint8_t> bytes_t;

int64_t s_now = 0;
int64_t FakeClock() {
	return s_now;
}

class SoundActorTest : public ::testing::Test {
protected:
	void SetUp() override {
		s_now = 1000000;
		util::Timer::SetClock(FakeClock);
		SetData(10);
	}
	void TearDown() override { util::Timer::SetClock(nullptr); }

	// Bytes 1, 2, 3 ...: never zero, so silence is told apart from data.
	void SetData(size_t size) {
		m_sound.m_buffer = std::make_unique<uint8_t[]>(size);
		for (size_t i = 0; i < size; i++) {
			m_sound.m_buffer[i] = static_cast<uint8_t>(i % 255 + 1);
		}
		m_sound.m_buffer_size = size;
	}

	// The next block, asked for as the audio module asks: only when active.
	static bytes_t Block(scene::actor::Sound& actor, size_t length = 4) {
		bytes_t block(length, 0xee);
		if (actor.IsActive()) {
			actor.FillBuffer(block.data(), length);
		}
		else {
			std::fill(block.begin(), block.end(), 0);
		}
		return block;
	}

	types::Sound m_sound;
};

const bytes_t SILENCE = { 0, 0, 0, 0 };

TEST_F(SoundActorTest, NewActorIsIdleAndRemovable) {
	scene::actor::Sound actor("click", &m_sound);
	EXPECT_EQ(actor.GetType(), scene::actor::Actor::TYPE_SOUND);
	EXPECT_EQ(actor.GetNamespace(), "Entity::Actor::Sound::");
	EXPECT_EQ(actor.GetSound(), &m_sound);
	EXPECT_EQ(actor.GetVolume(), 1.0f);
	EXPECT_FALSE(actor.IsActive());
	EXPECT_FALSE(actor.IsFinished());
	EXPECT_TRUE(actor.CanBeRemoved());
	EXPECT_EQ(Block(actor), SILENCE);
	// FillBuffer writes the whole block even when asked without IsActive.
	bytes_t block(4, 0xee);
	actor.FillBuffer(block.data(), block.size());
	EXPECT_EQ(block, SILENCE);
}

TEST_F(SoundActorTest, PlainSoundPlaysOnceThenFinishes) {
	scene::actor::Sound actor("click", &m_sound);
	actor.Play();
	EXPECT_FALSE(actor.CanBeRemoved());
	EXPECT_EQ(Block(actor), (bytes_t{ 1, 2, 3, 4 }));
	EXPECT_EQ(Block(actor), (bytes_t{ 5, 6, 7, 8 }));
	EXPECT_EQ(Block(actor), (bytes_t{ 9, 10, 0, 0 }));
	EXPECT_TRUE(actor.IsFinished());
	EXPECT_EQ(actor.GetPlayPosition(), 10u);
	EXPECT_TRUE(actor.CanBeRemoved());
	EXPECT_EQ(Block(actor), SILENCE);

	// Play rewinds a finished sound.
	actor.Play();
	EXPECT_FALSE(actor.IsFinished());
	EXPECT_EQ(Block(actor), (bytes_t{ 1, 2, 3, 4 }));
}

TEST_F(SoundActorTest, ABlockEndingExactlyAtTheEndFinishesWithTheNextOne) {
	SetData(8);
	scene::actor::Sound actor("click", &m_sound);
	actor.Play();
	EXPECT_EQ(Block(actor), (bytes_t{ 1, 2, 3, 4 }));
	EXPECT_EQ(Block(actor), (bytes_t{ 5, 6, 7, 8 }));
	EXPECT_FALSE(actor.IsFinished());
	EXPECT_EQ(Block(actor), SILENCE);
	EXPECT_TRUE(actor.IsFinished());
	EXPECT_EQ(actor.GetPlayPosition(), 8u);
}

TEST_F(SoundActorTest, RepeatWithAutoplayLoops) {
	scene::actor::Sound actor("loop", &m_sound);
	actor.SetRepeat(true);
	actor.SetAutoPlay(true);
	EXPECT_TRUE(actor.IsPlaying());
	EXPECT_EQ(Block(actor), (bytes_t{ 1, 2, 3, 4 }));
	EXPECT_EQ(Block(actor), (bytes_t{ 5, 6, 7, 8 }));
	EXPECT_EQ(Block(actor), (bytes_t{ 9, 10, 0, 0 }));
	EXPECT_EQ(Block(actor), (bytes_t{ 1, 2, 3, 4 }));
	EXPECT_FALSE(actor.IsFinished());
	// A repeating actor can always be removed.
	EXPECT_TRUE(actor.CanBeRemoved());
	// Stop loops it too: autoplay starts it again from its beginning.
	actor.Stop();
	EXPECT_EQ(actor.GetPlayPosition(), 0u);
	EXPECT_EQ(Block(actor), (bytes_t{ 1, 2, 3, 4 }));
}

TEST_F(SoundActorTest, RepeatAloneRewindsAndWaitsForPlay) {
	scene::actor::Sound actor("loop", &m_sound);
	actor.SetRepeat(true);
	EXPECT_FALSE(actor.IsPlaying());
	actor.Play();
	Block(actor);
	Block(actor);
	EXPECT_EQ(Block(actor), (bytes_t{ 9, 10, 0, 0 }));
	EXPECT_EQ(actor.GetPlayPosition(), 0u);
	EXPECT_FALSE(actor.IsFinished());
	EXPECT_FALSE(actor.IsPlaying());
	EXPECT_EQ(Block(actor), SILENCE);
	actor.Play();
	EXPECT_EQ(Block(actor), (bytes_t{ 1, 2, 3, 4 }));
}

TEST_F(SoundActorTest, AutoplayStartsAtOnceAndSettersRewind) {
	scene::actor::Sound actor("music", &m_sound);
	actor.SetAutoPlay(true);
	EXPECT_TRUE(actor.IsPlaying());
	EXPECT_FALSE(actor.CanBeRemoved());
	EXPECT_EQ(Block(actor), (bytes_t{ 1, 2, 3, 4 }));
	// A setter moves a playing sound back to its beginning.
	actor.SetRepeat(false);
	EXPECT_EQ(actor.GetPlayPosition(), 0u);
	EXPECT_EQ(Block(actor), (bytes_t{ 1, 2, 3, 4 }));
	// Play while started changes nothing.
	actor.Play();
	EXPECT_EQ(Block(actor), (bytes_t{ 5, 6, 7, 8 }));
}

TEST_F(SoundActorTest, PauseKeepsThePositionAndStopFinishes) {
	scene::actor::Sound actor("voice", &m_sound);
	actor.Play();
	Block(actor);
	actor.Pause();
	EXPECT_TRUE(actor.CanBeRemoved());
	EXPECT_EQ(Block(actor), SILENCE);
	EXPECT_EQ(actor.GetPlayPosition(), 4u);
	actor.Play();
	EXPECT_EQ(Block(actor), (bytes_t{ 5, 6, 7, 8 }));
	actor.Stop();
	EXPECT_TRUE(actor.IsFinished());
	EXPECT_EQ(Block(actor), SILENCE);
	actor.Play();
	EXPECT_EQ(Block(actor), (bytes_t{ 1, 2, 3, 4 }));
}

TEST_F(SoundActorTest, StartDelayHoldsPlaybackUntilTheTimerTicks) {
	scene::actor::Sound actor("delayed", &m_sound);
	actor.SetStartDelay(500);
	actor.Play();
	EXPECT_FALSE(actor.IsPlaying());
	EXPECT_EQ(Block(actor), SILENCE);
	s_now += 499;
	EXPECT_EQ(Block(actor), SILENCE);
	s_now += 1;
	EXPECT_EQ(Block(actor), (bytes_t{ 1, 2, 3, 4 }));
	// Playing after a delay is not started: Pause does nothing, and the actor
	// counts as removable.
	actor.Pause();
	EXPECT_EQ(Block(actor), (bytes_t{ 5, 6, 7, 8 }));
	EXPECT_TRUE(actor.CanBeRemoved());
	// Play waits out the delay again, then goes on from the same position.
	actor.Play();
	EXPECT_EQ(Block(actor), SILENCE);
	s_now += 500;
	EXPECT_EQ(Block(actor), (bytes_t{ 9, 10, 0, 0 }));
	EXPECT_TRUE(actor.IsFinished());
}

TEST_F(SoundActorTest, StartDelayIsThePauseBetweenRepetitions) {
	scene::actor::Sound actor("loop", &m_sound);
	actor.SetRepeat(true);
	actor.SetStartDelay(100);
	actor.SetAutoPlay(true);
	EXPECT_EQ(Block(actor), SILENCE);
	s_now += 100;
	EXPECT_EQ(Block(actor, 10), (bytes_t{ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }));
	EXPECT_EQ(Block(actor), SILENCE);  // the end: the delay begins again
	EXPECT_EQ(Block(actor), SILENCE);
	s_now += 100;
	EXPECT_EQ(Block(actor), (bytes_t{ 1, 2, 3, 4 }));
	// Stop stops the timer too: without autoplay nothing starts again.
	actor.SetAutoPlay(false);
	actor.Stop();
	s_now += 1000;
	EXPECT_EQ(Block(actor), SILENCE);
}

TEST_F(SoundActorTest, MutedActorAdvancesAndFinishesInSilence) {
	scene::actor::Sound actor("click", &m_sound);
	actor.Mute();
	actor.Play();
	EXPECT_TRUE(actor.IsMuted());
	EXPECT_EQ(Block(actor), SILENCE);
	EXPECT_EQ(actor.GetPlayPosition(), 4u);
	EXPECT_EQ(Block(actor), SILENCE);
	EXPECT_EQ(Block(actor), SILENCE);
	EXPECT_TRUE(actor.IsFinished());
	EXPECT_EQ(actor.GetPlayPosition(), 10u);
	// For good.
	actor.Play();
	EXPECT_EQ(Block(actor), SILENCE);
	EXPECT_TRUE(actor.IsMuted());
}

TEST_F(SoundActorTest, AnEmptySoundEndsAtOnce) {
	types::Sound empty;
	scene::actor::Sound actor("empty", &empty);
	actor.Play();
	EXPECT_EQ(Block(actor), SILENCE);
	EXPECT_TRUE(actor.IsFinished());
	EXPECT_EQ(actor.GetPlayPosition(), 0u);
}

// The audio thread fills blocks while the main thread plays, pauses, stops
// and reconfigures: every block is a run of consecutive sample bytes
// followed by silence, or silence alone, and the position stays inside the
// data.
TEST_F(SoundActorTest, BlocksStayWholeWhileTheMainThreadChangesTheActor) {
	util::Timer::SetClock(nullptr);
	SetData(1000);
	scene::actor::Sound actor("busy", &m_sound);
	std::atomic<bool> done{ false };
	std::atomic<int> bad_blocks{ 0 };
	std::thread audio([&] {
		bytes_t block(64);
		while (!done.load()) {
			if (!actor.IsActive()) {
				continue;
			}
			actor.FillBuffer(block.data(), block.size());
			size_t i = 0;
			while (i + 1 < block.size() && block[i] && block[i + 1] == block[i] % 255 + 1) {
				i++;
			}
			if (block[i]) {
				i++;
			}
			for (; i < block.size(); i++) {
				if (block[i]) {
					bad_blocks++;
					break;
				}
			}
			if (actor.GetPlayPosition() > 1000) {
				bad_blocks++;
			}
		}
	});
	for (int i = 0; i < 3000; i++) {
		switch (i % 5) {
			case 0: actor.Play(); break;
			case 1: actor.SetRepeat(i % 2); break;
			case 2: actor.Pause(); break;
			case 3: actor.SetAutoPlay(i % 3); break;
			default: actor.Stop(); break;
		}
	}
	done = true;
	audio.join();
	EXPECT_EQ(bad_blocks.load(), 0);
}

}  // namespace
