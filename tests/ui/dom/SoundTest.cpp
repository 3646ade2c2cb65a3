// Sound elements on the synthetic installation's sounds and the SDL2 audio
// module: one actor per start, configured from the element, handed back to
// the audio module once finished, all stopped when the element goes.
#include "ElementFixture.h"

#include "scene/actor/Sound.h"
#include "ui/dom/Sound.h"

namespace {

class SoundTest : public test::ElementFixture {
protected:
	const std::vector<scene::actor::Sound*>& Actors(const std::string& expression) {
		return Element<ui::dom::Sound>(expression)->GetSoundActors();
	}
};

TEST_F(SoundTest, MusicMadeAtCreationStartsOnceAndLoops) {
	ASSERT_EQ(Script("s.m = ui.root.sound({sound: 'opening menu.wav', autoplay: true, repeat: true, volume: 0.8});"),
			  "none");
	const auto& actors = Actors("s.m");
	ASSERT_EQ(actors.size(), 1u);
	auto* actor = actors[0];
	EXPECT_EQ(actor->GetLocalName(), "UI::SoundEffect");
	EXPECT_EQ(actor->GetSound(), sounds.GetSoundByName("opening menu.wav"));
	EXPECT_FLOAT_EQ(actor->GetVolume(), 0.8f);
	EXPECT_TRUE(actor->IsPlaying());
	EXPECT_FALSE(actor->IsMuted());
	// Repeating: mixing past its end leaves it playing, never finished.
	std::vector<uint8_t> block(8192);
	for (int i = 0; i < 64; i++) {
		audio.Mix(block.data(), static_cast<int>(block.size()));
	}
	Frame();
	ASSERT_EQ(actors.size(), 1u);
	EXPECT_FALSE(actor->IsFinished());
	// Stop ends a repeating sound; the actor is handed back at the next frame.
	ASSERT_EQ(Script("s.m.stop();"), "none");
	EXPECT_TRUE(actor->IsFinished());
	EXPECT_EQ(actors.size(), 1u);
	Frame();
	EXPECT_TRUE(actors.empty());
}

TEST_F(SoundTest, PlaysAndChanges) {
	ASSERT_EQ(Script("s.a = ui.root.sound(); s.a.play();"), "none");
	const auto& actors = Actors("s.a");
	EXPECT_TRUE(actors.empty());
	ASSERT_EQ(Script("s.a.sound = 'ok.wav'; s.a.play(); s.a.play();"), "none");
	ASSERT_EQ(actors.size(), 2u);
	// Two starts of one sound before it is mixed sound once.
	EXPECT_FALSE(actors[0]->IsMuted());
	EXPECT_TRUE(actors[1]->IsMuted());
	// Settings reach the actors already there and never start one.
	ASSERT_EQ(Script("s.a.volume = 0.25; s.a.autoplay = true; s.a.delay = 100;"), "none");
	ASSERT_EQ(actors.size(), 2u);
	EXPECT_FLOAT_EQ(actors[0]->GetVolume(), 0.25f);
	EXPECT_FLOAT_EQ(actors[1]->GetVolume(), 0.25f);
	// The same sound under autoplay starts one more (an equal text would not
	// reach the setter, so another spelling of the name); another sound stops
	// the old actors first.
	ASSERT_EQ(Script("s.a.sound = 'OK.WAV';"), "none");
	EXPECT_EQ(actors.size(), 3u);
	auto* old = actors[0];
	ASSERT_EQ(Script("s.a.sound = 'menu up.wav';"), "none");
	ASSERT_EQ(actors.size(), 4u);
	EXPECT_TRUE(old->IsFinished());
	EXPECT_EQ(actors[3]->GetSound(), sounds.GetSoundByName("menu up.wav"));
	Frame();
	ASSERT_EQ(actors.size(), 1u);
	// A name that does not resolve leaves the element as it was.
	EXPECT_EQ(Script("s.a.sound = 'nosuch.wav';"),
			  "error (OSKLoaderError): could not resolve resource (path does not exist or is not a file: nosuch.wav)");
	EXPECT_EQ(Element<ui::dom::Sound>("s.a")->GetSoundData(), sounds.GetSoundByName("menu up.wav"));
	ASSERT_EQ(actors.size(), 1u);
	// Unsetting the sound stops what plays; play then does nothing.
	ASSERT_EQ(Script("s.a.sound = undefined; s.a.play();"), "none");
	Frame();
	EXPECT_TRUE(actors.empty());
}

TEST_F(SoundTest, RepeatWithoutAutoplayWaitsRewound) {
	ASSERT_EQ(Script("s.r = ui.root.sound({sound: 'ok.wav', repeat: true}); s.r.play();"), "none");
	const auto& actors = Actors("s.r");
	ASSERT_EQ(actors.size(), 1u);
	std::vector<uint8_t> block(8192);
	for (int i = 0; i < 64; i++) {
		audio.Mix(block.data(), static_cast<int>(block.size()));
	}
	Frame();
	ASSERT_EQ(actors.size(), 1u);
	EXPECT_FALSE(actors[0]->IsFinished());
	EXPECT_FALSE(actors[0]->IsPlaying());
	// A second play is silent while the rewound one stays registered.
	ASSERT_EQ(Script("s.r.play();"), "none");
	ASSERT_EQ(actors.size(), 2u);
	EXPECT_TRUE(actors[1]->IsMuted());
}

TEST_F(SoundTest, RemovingTheElementStopsEverything) {
	ASSERT_EQ(Script("s.w = ui.root.area(); s.m = s.w.sound({sound: 'mmenu.wav', autoplay: true, repeat: true});"),
			  "none");
	auto* element = Element<ui::dom::Sound>("s.m");
	ASSERT_EQ(element->GetSoundActors().size(), 1u);
	ASSERT_EQ(Script("s.w.remove();"), "none");
	EXPECT_TRUE(element->IsDestroyed());
	EXPECT_TRUE(element->GetSoundActors().empty());
	// Nothing starts on a destroyed element.
	ASSERT_EQ(Script("s.m.play();"), "none");
	EXPECT_TRUE(element->GetSoundActors().empty());
}

}  // namespace
