/*
 * Checks animations that show sprite frames one after another with a sound. An AnimationDef cuts
 * the frames out of an image and can be shared; each Animation puts its own instance on the
 * current frame, moves on when Iterate finds that enough time has passed, and has a sound actor
 * that registers with the audio module. The tests look at both ends of this path: the pixel
 * rectangles of the frames, and the instances and sound actors that remain after a step.
 */
#include <gtest/gtest.h>

#include <memory>

#include "game/backend/animation/FramesRow.h"
#include "game/frontend/FrontendWorld.h"
#include "game/frontend/animation/Animation.h"
#include "game/frontend/animation/AnimationDef.h"
#include "game/frontend/sprite/InstancedSprite.h"
#include "loader/texture/TextureLoader.h"
#include "scene/actor/Instanced.h"
#include "scene/actor/Sound.h"
#include "scene/actor/Sprite.h"

namespace {

using game::backend::animation::FramesRow;
using game::frontend::animation::Animation;
using game::frontend::animation::AnimationDef;

// The default scripts' psi attack: 16 frames of 43 x 47 in one row.
FramesRow AttackPsi(uint8_t per_row = 16, uint16_t center_x = 21, uint16_t center_y = 23) {
	// The margin of 2 goes between frames, so they lie 43 + 2 = 45 pixels apart across and 47 + 2
	// = 49 down.
	return FramesRow("ATTACK_PSI", "xi.pcx", 2, 394, 43, 47, center_x, center_y, 2, 16, per_row, 1.0f, 0.8f, 250,
		"psi attack.wav");
}

class AnimationTest : public ::testing::Test {
protected:
	test::FrontendWorld world;
	const types::Vec3 at = { 1.5f, -2.0f, 0.3f };
};

TEST_F(AnimationTest, FramesAreCutRowByRow) {
	const auto source = AttackPsi();
	AnimationDef def(world.ism.get(), &source);
	EXPECT_EQ(def.GetId(), "ATTACK_PSI");
	EXPECT_EQ(def.GetDurationMs(), 250u);
	const auto& frames = def.GetFrames();
	ASSERT_EQ(frames.size(), 16u);
	EXPECT_EQ(&def.GetFrames(), &frames);
	// 2 + 5 * 45 = 227; the anchor adds 21 and 23 to the corner, giving 248 and 417 below.
	EXPECT_EQ(frames[5]->xy, (types::Vec2<uint32_t>(227, 394)));
	EXPECT_EQ(frames[5]->wh, (types::Vec2<uint32_t>(43, 47)));
	EXPECT_EQ(frames[5]->cxy, (types::Vec2<uint32_t>(248, 417)));
	EXPECT_EQ(frames[5]->name, "Animation_ATTACK_PSI");
	EXPECT_NE(frames[5], frames[6]);
	const auto* inner = frames[0]->actor->GetSpriteActor();
	EXPECT_EQ(inner->GetTexture(), world.TextureLoader()->GetTextureByName("xi.pcx", 1));
	EXPECT_FLOAT_EQ(inner->GetDimensions().x, 1.0f);
	EXPECT_FLOAT_EQ(inner->GetDimensions().y, 1.0f);
	EXPECT_FLOAT_EQ(frames[0]->actor->GetZIndex(), 0.7f);

	const auto rows = AttackPsi(8, 50, 125);
	AnimationDef two_rows(world.ism.get(), &rows);
	// With eight to a row, frame 9 is the second one of the second row.
	EXPECT_EQ(two_rows.GetFrames()[9]->xy, (types::Vec2<uint32_t>(2 + 45, 394 + 49)));
	// The anchor 50 right of and 125 below the corner lands on the position.
	EXPECT_EQ(two_rows.GetFrames()[9]->cxy, (types::Vec2<uint32_t>(2 + 45 + 50, 394 + 49 + 125)));
	// Both definitions name the same sound file and get the same loaded sound.
	EXPECT_EQ(two_rows.GetSound(), def.GetSound());
}

TEST_F(AnimationTest, OneFrameAfterAnotherThenFinished) {
	const auto source = AttackPsi();
	AnimationDef def(world.ism.get(), &source);
	auto animation = std::make_unique<Animation>(7, &def, at);
	const auto& frames = def.GetFrames();
	EXPECT_FALSE(animation->IsFinished());
	EXPECT_EQ(test::InstanceCount(frames[0]), 1u);
	EXPECT_EQ(test::PlacedAt(frames[0], animation->GetInstanceId()), at);
	auto* sound = animation->GetSoundActor();
	EXPECT_EQ(sound->GetLocalName(), "Animation_Sound_7");
	EXPECT_EQ(world.Audio().actors, std::vector<scene::actor::Sound*>{ sound });
	EXPECT_TRUE(sound->IsPlaying());

	// 250 / 16: a frame every 15 ms.
	world.clock.Advance(14);
	animation->Iterate();
	EXPECT_EQ(test::InstanceCount(frames[0]), 1u);
	world.clock.Advance(1);
	animation->Iterate();
	EXPECT_EQ(test::InstanceCount(frames[0]), 0u);
	EXPECT_EQ(test::InstanceCount(frames[1]), 1u);
	world.clock.Advance(15 * 14);
	animation->Iterate();
	// 15 + 210 = 225 ms have passed, which is 15 steps.
	EXPECT_EQ(test::InstanceCount(frames[15]), 1u);
	EXPECT_FALSE(animation->IsFinished());
	// The last frame goes at 240 ms.
	world.clock.Advance(14);
	animation->Iterate();
	EXPECT_FALSE(animation->IsFinished());
	world.clock.Advance(1);
	animation->Iterate();
	// Sixteen frames of 15 ms end at 240, ahead of the defined 250, as the division drops the
	// remainder.
	EXPECT_TRUE(animation->IsFinished());
	for (const auto* frame : frames) {
		EXPECT_EQ(test::InstanceCount(frame), 0u);
	}
	// Stopped, the sound actor is deleted at once: the audio module lets it go.
	animation.reset();
	EXPECT_TRUE(world.Audio().actors.empty());
}

TEST_F(AnimationTest, ALongPauseStepsThroughEveryFrame) {
	const auto source = AttackPsi();
	AnimationDef def(world.ism.get(), &source);
	Animation first(1, &def, at);
	Animation second(2, &def, { 0.0f, 0.0f, 0.0f });
	// Two showings share the frames with instances of their own.
	EXPECT_EQ(test::InstanceCount(def.GetFrames()[0]), 2u);
	EXPECT_NE(first.GetInstanceId(), second.GetInstanceId());
	world.clock.Advance(1000);
	// One call makes up for the whole second. The other animation stays on its first frame until
	// its own Iterate, although the same time has passed for it.
	first.Iterate();
	EXPECT_TRUE(first.IsFinished());
	EXPECT_FALSE(second.IsFinished());
	EXPECT_EQ(test::InstanceCount(def.GetFrames()[0]), 1u);
	second.Iterate();
	EXPECT_TRUE(second.IsFinished());
}

TEST_F(AnimationTest, AnAbortedAnimationTakesItsFrameAndSoundAway) {
	const auto source = AttackPsi();
	AnimationDef def(world.ism.get(), &source);
	auto animation = std::make_unique<Animation>(3, &def, at);
	world.clock.Advance(30);
	animation->Iterate();
	// The sound has to be playing here, or the test would not cover an abort in the middle of it.
	EXPECT_TRUE(animation->GetSoundActor()->IsPlaying());
	EXPECT_EQ(test::InstanceCount(def.GetFrames()[2]), 1u);
	animation.reset();
	EXPECT_EQ(test::InstanceCount(def.GetFrames()[2]), 0u);
	EXPECT_TRUE(world.Audio().actors.empty());
}

TEST_F(AnimationTest, DegenerateDefinitionsEnd) {
	// No frames: finished at once. More frames than milliseconds: a frame a
	// millisecond.
	const FramesRow none("NONE", "xi.pcx", 0, 0, 10, 10, 5, 5, 0, 0, 0, 1.0f, 1.0f, 100, "psi attack.wav");
	AnimationDef empty(world.ism.get(), &none);
	// With no frames there is nothing to place and nothing to divide the duration by.
	Animation at_once(1, &empty, at);
	EXPECT_TRUE(at_once.IsFinished());
	const FramesRow quick("QUICK", "xi.pcx", 0, 0, 10, 10, 5, 5, 0, 20, 0, 1.0f, 1.0f, 5, "psi attack.wav");
	AnimationDef fast(world.ism.get(), &quick);
	// A row length of 0 puts the frames in a single row: 19 * 10 = 190, still at y 0.
	EXPECT_EQ(fast.GetFrames()[19]->xy, (types::Vec2<uint32_t>(190, 0)));
	Animation short_one(2, &fast, at);
	world.clock.Advance(19);
	short_one.Iterate();
	// 5 ms over 20 frames would round down to 0 for each; with the minimum of 1 ms the showing
	// lasts 20 ms, longer than the defined 5.
	EXPECT_FALSE(short_one.IsFinished());
	world.clock.Advance(1);
	short_one.Iterate();
	EXPECT_TRUE(short_one.IsFinished());
}

// A frame image that fails to load fails the showing with the loader's
// error, leaving nothing behind: no sound actor with the audio module and,
// for the sanitizer, none leaked.
TEST_F(AnimationTest, AFrameImageThatFailsToLoadLeavesNothing) {
	const FramesRow missing("MISSING", "nosuch.pcx", 0, 0, 10, 10, 5, 5, 0, 4, 0, 1.0f, 1.0f, 100, "psi attack.wav");
	// The definition is built without an error, as the image is not loaded until a showing asks
	// for the frames.
	AnimationDef def(world.ism.get(), &missing);
	// No destructor runs for an object whose constructor throws, so whatever was made before the
	// error has to be released on the way out.
	EXPECT_THROW(Animation(1, &def, at), std::runtime_error);
	EXPECT_TRUE(world.Audio().actors.empty());
}

}  // namespace
