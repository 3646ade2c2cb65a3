// The audio module's deferred deletion of the sound actors handed to it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/Audio.h"
#include "scene/actor/Sound.h"
#include "types/Sound.h"

namespace {

// Filled by the destructor of CountedSound, so a test can still tell which actors were deleted,
// and in which order, once their pointers dangle. It outlives each test, so SetUp must clear it.
std::vector<std::string> s_deleted;

class CountedSound : public scene::actor::Sound {
public:
	CountedSound(const std::string& name, const types::Sound* sound)
		: scene::actor::Sound(name, sound) {}
	~CountedSound() override { s_deleted.push_back(GetLocalName()); }
};

class RecordingAudio : public audio::Audio {
public:
	std::string GetClassName() const override { return "RecordingAudio"; }
	void AddActor(scene::actor::Sound* actor) override { added.push_back(actor); }
	void RemoveActor(scene::actor::Sound* actor) override { removed.push_back(actor); }

	// Both lists hold bare addresses that are only compared. By the time a test reads them the
	// actors may be deleted, so they must not be dereferenced.
	std::vector<const void*> added;
	std::vector<const void*> removed;
};

class AudioTest : public ::testing::Test {
protected:
	void SetUp() override {
		s_deleted.clear();
		m_sound.m_buffer = std::make_unique<uint8_t[]>(16);
		m_sound.m_buffer_size = 16;
	}

	CountedSound* Playing(const std::string& name) {
		// The test never deletes the actor itself: DeleteActorWhenStopped takes it over, at the
		// latest until the module is destroyed.
		auto* actor = new CountedSound(name, &m_sound);
		actor->Play();
		return actor;
	}

	types::Sound m_sound;
};

TEST_F(AudioTest, RemovableActorsAreUnregisteredAndDeletedAtOnce) {
	RecordingAudio audio;
	auto* idle = new CountedSound("idle", &m_sound);
	auto* looping = Playing("looping");
	looping->SetRepeat(true);
	looping->SetAutoPlay(true);
	auto* delayed = new CountedSound("delayed", &m_sound);
	delayed->SetStartDelay(1000);
	delayed->Play();

	// Three ways to be removable without a Stop: never played, playing but repeating, and played
	// with a start delay of 1000. The null that follows must leave no entry in either list.
	audio.DeleteActorWhenStopped(idle);
	audio.DeleteActorWhenStopped(looping);
	audio.DeleteActorWhenStopped(delayed);
	audio.DeleteActorWhenStopped(nullptr);
	EXPECT_EQ(s_deleted, (std::vector<std::string>{ "idle", "looping", "delayed" }));
	EXPECT_EQ(audio.removed, (std::vector<const void*>{ idle, looping, delayed }));
}

TEST_F(AudioTest, PlayingActorsWaitUntilTheyStopInTheirOrder) {
	auto audio = std::make_unique<RecordingAudio>();
	auto* a = Playing("a");
	auto* b = Playing("b");
	auto* c = Playing("c");
	auto* d = Playing("d");
	for (auto* actor : { a, b, c, d }) {
		audio->DeleteActorWhenStopped(actor);
	}
	audio->Iterate();
	EXPECT_TRUE(s_deleted.empty());
	EXPECT_TRUE(audio->removed.empty());

	b->Stop();
	audio->Iterate();
	EXPECT_EQ(s_deleted, (std::vector<std::string>{ "b" }));
	EXPECT_EQ(audio->removed, (std::vector<const void*>{ b }));

	// c is paused before a is stopped, yet a is deleted first: one pass follows the order of
	// hand-over, not the order of stopping. A paused actor counts as stopped here.
	c->Pause();
	a->Stop();
	audio->Iterate();
	EXPECT_EQ(s_deleted, (std::vector<std::string>{ "b", "a", "c" }));

	// What still waits goes with the module.
	audio.reset();
	EXPECT_EQ(s_deleted, (std::vector<std::string>{ "b", "a", "c", "d" }));
}

}  // namespace
