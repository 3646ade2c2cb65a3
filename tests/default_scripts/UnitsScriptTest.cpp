// The unit and animation scripts of the default game in a game on a
// synthetic installation: the four native units, their morale names and the
// two fight animations as the managers hold them, and what a turn start does
// to each unit.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "game/backend/Game.h"
#include "game/backend/animation/AnimationManager.h"
#include "game/backend/animation/FramesRow.h"
#include "game/backend/unit/MoraleSet.h"
#include "game/backend/unit/SpriteRender.h"
#include "game/backend/unit/StaticDef.h"
#include "game/backend/unit/Unit.h"
#include "game/backend/unit/UnitManager.h"
#include "support/DefaultGame.h"

namespace {

// A one-player game of the default modules on a 20 x 10 map, without a
// world: t.land and t.water are a land and a water tile of it.
class UnitsScriptTest : public ::testing::Test {
protected:
	UnitsScriptTest()
		: game({ { "GAIANS" } }, 20, 10, 9) {
		started = game.Start();
		game.Execute("let tm = game.get_tm();\n"
					 "for (let y = 0; y < 10; y++) { for (let x = y % 2; x < 20; x += 2) {\n"
					 "	let tile = tm.get_tile(x, y);\n"
					 "	if (tile.is_land && !#is_defined(t.land)) { t.land = tile; }\n"
					 "	if (tile.is_water && !#is_defined(t.water)) { t.water = tile; }\n"
					 "} }");
	}
	void TearDown() override { EXPECT_EQ(game.Errors(), ""); }

	game::backend::unit::UnitManager* um() const { return game.GetGame()->GetUM(); }

	// A unit of the player's on the land or water tile; its id.
	size_t Spawn(const std::string& type, const bool water, const int morale = 1) {
		game.Execute("game.event('spawn_unit', { type: '" + type + "', owner: game.get_player(0), tile: t." +
			(water ? "water" : "land") + ", morale: " + std::to_string(morale) + ", health: 1.0 });");
		game.Settle();
		return um()->GetUnits().empty() ? 0 : std::prev(um()->GetUnits().end())->first;
	}

	test::DefaultGame game;
	std::string started;
};

TEST_F(UnitsScriptTest, DefinitionsOfUnitsMoralesAndAnimations) {
	ASSERT_EQ(started, "");
	using game::backend::unit::StaticDef;
	const struct {
		const char* id;
		const char* name;
		game::backend::unit::movement_type_t movement_type;
		float movement_per_turn;
		uint32_t row;
	} units[] = {
		{ "FungalTower", "Fungal Tower", game::backend::unit::MT_IMMOVABLE, 0.0f, 79 },
		{ "MindWorms", "Mind Worms", game::backend::unit::MT_LAND, 1.0f, 233 },
		{ "SeaLurk", "Sea Lurk", game::backend::unit::MT_SEA, 4.0f, 310 },
		{ "SporeLauncher", "Spore Launcher", game::backend::unit::MT_LAND, 1.0f, 387 },
	};
	for (const auto& expected : units) {
		SCOPED_TRACE(expected.id);
		const auto* def = dynamic_cast<const StaticDef*>(um()->GetUnitDef(expected.id));
		ASSERT_NE(def, nullptr);
		EXPECT_EQ(def->name, expected.name);
		EXPECT_EQ(def->moraleset->name, "NATIVE");
		EXPECT_EQ(def->movement_type, expected.movement_type);
		EXPECT_FLOAT_EQ(def->movement_per_turn, expected.movement_per_turn);
		EXPECT_EQ(def->cost, 24);
		const auto* render = dynamic_cast<const game::backend::unit::SpriteRender*>(def->render);
		ASSERT_NE(render, nullptr);
		EXPECT_EQ(render->file, "units.pcx");
		EXPECT_EQ(render->x, 2u);
		EXPECT_EQ(render->y, expected.row);
		EXPECT_EQ(render->w, 100u);
		EXPECT_EQ(render->h, 75u);
		EXPECT_EQ(render->cx, 53u);
		EXPECT_EQ(render->cy, expected.row + 51);
		EXPECT_EQ(render->morale_based_xshift, 102u);
	}
	const auto* morales = um()->GetMoraleSet("NATIVE");
	ASSERT_NE(morales, nullptr);
	EXPECT_EQ(morales->morales, (game::backend::unit::MoraleSet::morale_levels_t{ "Hatchling", "Larval Mass",
									"Pre-Boil", "Boil", "Mature Boil", "Great Boil", "Demon Boil" }));

	const struct {
		const char* id;
		const char* file;
		uint16_t row_y, frame_width, frame_height, frame_center_x, frame_center_y;
		uint8_t frames_per_row;
		float scale;
		uint16_t duration_ms;
		const char* sound;
	} animations[] = {
		// Centred, as no centre is given; one row of all frames.
		{ "ATTACK_PSI", "xi.pcx", 394, 43, 47, 21, 23, 16, 0.7f, 250, "psi attack.wav" },
		{ "DEATH_PSI", "xf.pcx", 914, 100, 150, 50, 125, 8, 1.0f, 750, "psi blow.wav" },
	};
	for (const auto& expected : animations) {
		SCOPED_TRACE(expected.id);
		const auto* def =
			dynamic_cast<const game::backend::animation::FramesRow*>(game.GetGame()->GetAM()->GetDef(expected.id));
		ASSERT_NE(def, nullptr);
		EXPECT_EQ(def->file, expected.file);
		EXPECT_EQ(def->row_x, 2);
		EXPECT_EQ(def->row_y, expected.row_y);
		EXPECT_EQ(def->frame_width, expected.frame_width);
		EXPECT_EQ(def->frame_height, expected.frame_height);
		EXPECT_EQ(def->frame_center_x, expected.frame_center_x);
		EXPECT_EQ(def->frame_center_y, expected.frame_center_y);
		EXPECT_EQ(def->frame_padding, 2);
		EXPECT_EQ(def->frames_count, 16);
		EXPECT_EQ(def->frames_per_row, expected.frames_per_row);
		EXPECT_FLOAT_EQ(def->scale_x, expected.scale);
		EXPECT_FLOAT_EQ(def->scale_y, expected.scale);
		EXPECT_EQ(def->duration_ms, expected.duration_ms);
		EXPECT_EQ(def->sound_file, expected.sound);
	}
}

TEST_F(UnitsScriptTest, MoraleNames) {
	ASSERT_EQ(started, "");
	const struct {
		int morale;
		const char* name;
	} cases[] = { { 0, "Hatchling" }, { 1, "Larval Mass" }, { 3, "Boil" }, { 6, "Demon Boil" } };
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		const size_t id = Spawn("MindWorms", false, c.morale);
		ASSERT_NE(um()->GetUnit(id), nullptr);
		EXPECT_EQ(um()->GetUnit(id)->GetMoraleString(), c.name);
	}
}

// At a turn start a unit that did not move heals by 0.1 up to 1.0, one that
// moved does not; every unit but the immovable tower gets its full movement.
TEST_F(UnitsScriptTest, WhatATurnStartDoesToUnits) {
	ASSERT_EQ(started, "");
	const struct {
		const char* what;
		const char* type;
		bool water;
		const char* before;  // the unit's values, as a script object's members
		float health, movement;
	} cases[] = {
		{ "worms that stayed", "MindWorms", false, "health: 0.95, movement: 0.0, moved_this_turn: false", 1.0f, 1.0f },
		{ "worms that moved", "MindWorms", false, "health: 0.95, movement: 0.3, moved_this_turn: true", 0.95f, 1.0f },
		{ "hurt worms", "MindWorms", false, "health: 0.5, movement: 0.0, moved_this_turn: false", 0.6f, 1.0f },
		{ "healthy worms", "MindWorms", false, "health: 1.0, movement: 1.0, moved_this_turn: false", 1.0f, 1.0f },
		{ "a lurk", "SeaLurk", true, "health: 0.2, movement: 0.5, moved_this_turn: false", 0.3f, 4.0f },
		{ "a tower", "FungalTower", false, "health: 0.5, moved_this_turn: false", 0.6f, 0.0f },
		{ "a launcher that moved", "SporeLauncher", false, "health: 0.3, movement: 0.0, moved_this_turn: true", 0.3f,
			1.0f },
	};
	std::vector<size_t> ids;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		ids.push_back(Spawn(c.type, c.water));
		ASSERT_NE(um()->GetUnit(ids.back()), nullptr);
		game.Execute("game.event('test_change', { unit: game.get_um().get_unit(" + std::to_string(ids.back()) +
			"), unit_values: { " + c.before + " } });");
		game.Settle();
	}
	game.Execute("game.event('complete_turn', {});");
	game.Settle();
	ASSERT_EQ(game.GetGame()->GetTurnId(), 2u);
	for (size_t i = 0; i < std::size(cases); i++) {
		SCOPED_TRACE(cases[i].what);
		const auto* unit = um()->GetUnit(ids[i]);
		ASSERT_NE(unit, nullptr);
		EXPECT_FLOAT_EQ(unit->GetHealth(), cases[i].health);
		EXPECT_FLOAT_EQ(unit->GetMovement(), cases[i].movement);
		EXPECT_FALSE(unit->HasMovedThisTurn());
	}
}

}  // namespace
