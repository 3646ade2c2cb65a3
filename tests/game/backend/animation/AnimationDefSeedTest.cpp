// The seeds of the animation-definition fuzz target are what the writer writes
// today, so a change of the blob's format shows here first. With
// TORVIN_WRITE_SEEDS=1 in the environment the test writes them instead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/backend/animation/Def.h"
#include "game/backend/animation/FramesRow.h"
#include "support/Seeds.h"
#include "types/Buffer.h"

namespace {

namespace animation = game::backend::animation;
using game::backend::animation::FramesRow;

std::string Blob(const FramesRow& def) {
	return animation::Def::Serialize(&def).ToString();
}

TEST(AnimationDefSeedTest, SeedsAreWhatTheWriterWrites) {
	const std::string flash = Blob(FramesRow("flash", "fx.pcx", 0, 16, 32, 24, 16, 12, 1, 8, 4, 1.0f, 0.5f, 400,
		"boom.wav"));
	types::Buffer other_head;
	other_head.WriteString("flash");
	other_head.WriteInt(2);
	// The id item (11 bytes) and the type item (14 bytes) are replaced.
	const std::string other_type = other_head.ToString() + flash.substr(25);
	const test::seeds_t seeds = {
		{"frames-row-flash", flash},
		{"frames-row-max", Blob(FramesRow("", "", 65535, 65535, 65535, 65535, 65535, 65535, 65535, 255, 255, -1.0f,
							   3e38f, 65535, ""))},
		{"frames-row-zero-per-row", Blob(FramesRow("z", "z.pcx", 0, 0, 1, 1, 0, 0, 0, 0, 0, 0.0f, 0.0f, 0, "z.wav"))},
		{"other-type", other_type},
		{"cut", flash.substr(0, flash.size() - 20)},
	};
	test::ExpectSeeds("AnimationDef", seeds);
}

}  // namespace
