// The seeds of the animation section's fuzz target are what the writers
// write today, so a change of the format shows here first. With
// TORVIN_WRITE_SEEDS=1 in the environment the test writes them instead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/backend/animation/Def.h"
#include "game/backend/animation/FramesRow.h"
#include "support/Seeds.h"
#include "types/Buffer.h"

namespace {

using game::backend::animation::FramesRow;

std::string AnimationSection(const std::vector<std::string>& ids, int64_t next_id) {
	types::Buffer buf;
	buf.WriteInt(static_cast<int64_t>(ids.size()));
	for (const auto& id : ids) {
		const FramesRow def(id, "fx.pcx", 0, 16, 32, 24, 16, 12, 1, 8, 4, 1.0f, 0.5f, 400, "boom.wav");
		buf.WriteString(id);
		buf.WriteString(game::backend::animation::Def::Serialize(&def).ToString());
	}
	buf.WriteInt(next_id);
	return buf.ToString();
}

TEST(AnimationSectionSeedTest, SeedsAreWhatTheWritersWrite) {
	const std::string three = AnimationSection({ "flash", "boom", "smoke" }, 9);
	const test::seeds_t seeds = {
		{ "empty-section", AnimationSection({}, 1) },
		{ "three-defs", three },
		{ "repeated-id", AnimationSection({ "flash", "flash" }, 2) },
		{ "cut", three.substr(0, three.size() - 30) },
	};
	test::ExpectSeeds("AnimationSection", seeds);
}

}  // namespace
