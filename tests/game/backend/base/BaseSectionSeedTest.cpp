// The seeds of the base section's fuzz target are what the writers write
// today (pop definitions, the facility registry, the forms let go of that
// bases still hold, then bases), so a change of the format shows here first.
// With TORVIN_WRITE_SEEDS=1 in the environment the test writes them instead.
#include <gtest/gtest.h>

#include <string>

#include "game/backend/base/FacilityDef.h"
#include "game/backend/base/PopDef.h"
#include "game/backend/base/SpriteRender.h"
#include "support/Seeds.h"
#include "types/Buffer.h"

namespace {

using game::backend::base::FacilityDef;
using game::backend::base::PopDef;
using game::backend::base::sprite_render_t;

// A section whose one base, owned by seat 0 on the tile at 2, 0, holds a
// headquarters and a worker. With retired, both forms are ones the writer's
// scripts let go of, listed apart and named by reference.
std::string BaseSection(const bool retired) {
	const PopDef worker("WORKER", "Worker", { { "pops.pcx", 1, 2, 38, 48 } }, { { "alien.pcx", 0, 0, 38, 48 } }, 1);
	const FacilityDef hq("HEADQUARTERS", "Headquarters", "Rules the faction.", "Command", 5, { "facs.pcx", 1, 1, 96, 64 });
	const std::string pop_blob = worker.Serialize().ToString();
	const std::string hq_blob = hq.Serialize().ToString();
	types::Buffer buf;
	// Registered pop definitions, then retired ones.
	buf.WriteInt(retired ? 0 : 1);
	if (!retired) {
		buf.WriteString("WORKER");
		buf.WriteString(pop_blob);
	}
	buf.WriteInt(retired ? 1 : 0);
	if (retired) {
		buf.WriteString(pop_blob);
	}
	// The facility registry, then retired facilities.
	buf.WriteInt(retired ? 0 : 1);
	if (!retired) {
		buf.WriteString(hq_blob);
	}
	buf.WriteInt(retired ? 1 : 0);
	if (retired) {
		buf.WriteString(hq_blob);
	}
	const int64_t ref = retired ? 1 : 0;

	types::Buffer base;
	base.WriteInt(1);
	base.WriteInt(0);
	base.WriteString("gaians");
	base.WriteInt(2);
	base.WriteInt(0);
	base.WriteString("Home");
	base.WriteInt(1);
	base.WriteString("HEADQUARTERS");
	base.WriteInt(ref);
	base.WriteInt(1);
	base.WriteInt(1);
	base.WriteInt(1);
	base.WriteString("WORKER");
	base.WriteInt(0);
	base.WriteInt(ref);
	base.WriteInt(2);
	buf.WriteInt(1);
	buf.WriteString(base.ToString());
	buf.WriteInt(2);
	return buf.ToString();
}

TEST(BaseSectionSeedTest, SeedsAreWhatTheWritersWrite) {
	types::Buffer empty;
	for (int i = 0; i < 6; i++) {
		empty.WriteInt(i == 5 ? 1 : 0);
	}
	// A pop definition whose render count claims far more than follows.
	types::Buffer bad_pop;
	bad_pop.WriteString("W");
	bad_pop.WriteString("w");
	bad_pop.WriteInt(int64_t{ 1 } << 40);
	types::Buffer bad;
	bad.WriteInt(1);
	bad.WriteString("W");
	bad.WriteString(bad_pop.ToString());
	for (int i = 0; i < 5; i++) {
		bad.WriteInt(i == 4 ? 1 : 0);
	}
	types::Buffer huge;
	huge.WriteInt(int64_t{ 1 } << 50);
	huge.WriteInt(int64_t{ 1 } << 50);
	const test::seeds_t seeds = {
		{ "empty-file", "" },
		{ "empty-section", empty.ToString() },
		{ "bad-popdef", bad.ToString() },
		{ "huge-counts", huge.ToString() },
		{ "one-base", BaseSection(false) },
		{ "base-of-retired-forms", BaseSection(true) },
	};
	test::ExpectSeeds("BaseSection", seeds);
}

}  // namespace
