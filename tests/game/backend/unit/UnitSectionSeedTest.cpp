// The seeds of the unit section's fuzz target are what the writers write
// today (morale set, definition and unit blobs in a section), so a change of
// the format shows here first. With TORVIN_WRITE_SEEDS=1 in the environment
// the test writes them instead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/backend/unit/Def.h"
#include "game/backend/unit/MoraleSet.h"
#include "game/backend/unit/SpriteRender.h"
#include "game/backend/unit/StaticDef.h"
#include "support/Seeds.h"
#include "types/Buffer.h"

namespace {

using game::backend::unit::MoraleSet;
using game::backend::unit::StaticDef;

// A unit section with one morale set, one definition and the given units;
// each unit blob names slot 1 and the tile at x, 1. With retired, the
// definition is one its scripts let go of and the units use it by reference.
std::string UnitSection(const std::vector<int64_t>& tile_xs, const bool retired = false) {
	MoraleSet moraleset("NATIVE", { "a", "b", "c", "d", "e", "f", "g" });
	const StaticDef def("Worm", &moraleset, "Mind Worm", game::backend::unit::MT_LAND, 2.0f, 30,
		new game::backend::unit::SpriteRender("units.pcx", 2, 233, 100, 75, 53, 284, 102));
	const std::string def_blob = game::backend::unit::Def::Serialize(&def).ToString();
	types::Buffer buf;
	buf.WriteInt(1);
	buf.WriteString("NATIVE");
	buf.WriteString(MoraleSet::Serialize(&moraleset).ToString());
	// No undefined set in use.
	buf.WriteInt(0);
	// Registered definitions, then retired ones; the set each names is the
	// registered one (reference 0).
	buf.WriteInt(retired ? 0 : 1);
	if (!retired) {
		buf.WriteString("Worm");
		buf.WriteString(def_blob);
		buf.WriteInt(0);
	}
	buf.WriteInt(retired ? 1 : 0);
	if (retired) {
		buf.WriteString(def_blob);
		buf.WriteInt(0);
	}
	buf.WriteInt(static_cast<int64_t>(tile_xs.size()));
	int64_t id = 3;
	for (const int64_t x : tile_xs) {
		types::Buffer unit;
		unit.WriteInt(id++);
		unit.WriteString(def_blob);
		unit.WriteInt(1);
		unit.WriteInt(x);
		unit.WriteInt(1);
		unit.WriteFloat(1.5f);
		unit.WriteInt(2);
		unit.WriteFloat(0.5f);
		unit.WriteBool(true);
		unit.WriteInt(retired ? 1 : 0);
		buf.WriteString(unit.ToString());
	}
	buf.WriteInt(id);
	return buf.ToString();
}

TEST(UnitSectionSeedTest, SeedsAreWhatTheWritersWrite) {
	types::Buffer empty;
	for (int i = 0; i < 6; i++) {
		empty.WriteInt(i == 5 ? 1 : 0);
	}
	const std::string two = UnitSection({ 3, 5 });
	const test::seeds_t seeds = {
		{ "empty-section", empty.ToString() },
		{ "two-units", two },
		{ "unit-between-tiles", UnitSection({ 4 }) },
		{ "unit-off-the-map", UnitSection({ 9 }) },
		{ "unit-of-a-retired-def", UnitSection({ 3, 7 }, true) },
		{ "cut", two.substr(0, two.size() - 40) },
	};
	test::ExpectSeeds("UnitSection", seeds);
}

}  // namespace
