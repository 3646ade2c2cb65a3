// The seeds of the unit-records fuzz target are what the writers write today,
// so a change of a blob's format shows here first. With TORVIN_WRITE_SEEDS=1 in
// the environment the test writes them instead.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/backend/unit/Def.h"
#include "game/backend/unit/MoraleSet.h"
#include "game/backend/unit/Render.h"
#include "game/backend/unit/SpriteRender.h"
#include "game/backend/unit/StaticDef.h"
#include "support/Seeds.h"
#include "types/Buffer.h"

namespace {

using game::backend::unit::MoraleSet;
using game::backend::unit::Render;
using game::backend::unit::SpriteRender;

std::string RenderBlob(const SpriteRender& render) {
	types::Buffer buf;
	Render::Serialize(buf, &render);
	return buf.ToString();
}

TEST(UnitDefsSeedTest, SeedsAreWhatTheWritersWrite) {
	const MoraleSet native("NATIVE", {"Hatchling", "Larval Mass", "Pre-Boil", "Boil", "Mature Boil", "Great Boil",
										 "Demon Boil"});
	const std::string moraleset = MoraleSet::Serialize(&native).ToString();
	const std::string sprite = RenderBlob(SpriteRender("units.pcx", 2, 233, 100, 75, 53, 284, 102));
	const std::string def = game::backend::unit::Def::Serialize(
		&*std::make_unique<game::backend::unit::StaticDef>("MindWorms", const_cast<MoraleSet*>(&native), "Mind Worms",
			game::backend::unit::MT_LAND, 1.0f, 30, new SpriteRender("units.pcx", 2, 233, 100, 75, 53, 284, 102)))
								.ToString();
	// The type item is the fifth: name, set, name, cost come first.
	const size_t type_at = 5 + 9 + 1 + 5 + 6 + 1 + 5 + 10 + 1 + 14;
	std::string def_other_type = def;
	def_other_type[type_at + 5] = 1;
	def_other_type[type_at + 13] = 1;
	types::Buffer other_type;
	other_type.WriteInt(1);
	const test::seeds_t seeds = {
		{"moraleset-native", moraleset},
		{"moraleset-empty-names", MoraleSet::Serialize(&*std::make_unique<MoraleSet>(
									  "", MoraleSet::morale_levels_t(7))).ToString()},
		{"moraleset-six-levels", moraleset.substr(0, moraleset.size() - 16)},
		{"render-sprite", sprite},
		{"render-max", RenderBlob(SpriteRender("", 4294967295u, 4294967295u, 4294967295u, 4294967295u,
						   4294967295u, 4294967295u, 4294967295u))},
		{"render-other-type", other_type.ToString() + sprite.substr(14)},
		{"render-cut", sprite.substr(0, sprite.size() - 4)},
		{"def-static", def},
		{"def-other-type", def_other_type},
		{"def-cut", def.substr(0, def.size() - 20)},
	};
	test::ExpectSeeds("UnitDefs", seeds);
}

}  // namespace
