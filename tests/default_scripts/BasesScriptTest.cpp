// The base, pop and facility scripts of the default game: the growth base
// by map size and the energy shares on their own, and, in a game on a
// synthetic installation whose tiles yield what each test sets, the tiles a
// base works, its growth and starvation and its production at turn starts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/backend/Game.h"
#include "game/backend/base/BaseManager.h"
#include "game/backend/base/FacilityDef.h"
#include "game/backend/base/PopDef.h"
#include "support/DefaultGame.h"

namespace {

// The bases module on a stand-in game that notes what the module sets, with
// its "start" handler run for a map of the given size.
std::string GrowthBaseOf(test::DefaultGame& game, const int width, const int height) {
	return game.Execute("let bases = #include(t.data + '/game/bases');\n"
						"let handlers = {}; let values = {};\n"
						"let stand_in = { get_bm: () => { return { on: (name, f) => {} }; }, "
						"event: (name, data) => {}, on: (name, f) => { handlers[name] = f; }, "
						"set: (key, value) => { values[key] = value; }, get_tm: () => { return { "
						"get_map_width: () => { return " +
		std::to_string(width) + "; }, get_map_height: () => { return " + std::to_string(height) +
		"; } }; } };\n"
		"bases(stand_in);\n"
		"handlers.start({ game: stand_in });\n"
		"return #to_string(values.map_growth_base) + ' ' + #to_string(#is_defined(handlers.turn));");
}

TEST(BasesScriptTest, GrowthBaseByMapSize) {
	const struct {
		int width, height;
		const char* growth_base;
	} cases[] = {
		{ 20, 10, "10" },
		{ 40, 25, "10" },
		{ 77, 13, "11" },
		{ 60, 30, "11" },
		{ 1801, 1, "12" },
		{ 60, 50, "12" },
		{ 3001, 1, "13" },
		{ 80, 50, "13" },
		{ 4001, 1, "14" },
		{ 80, 64, "14" },
		{ 110, 50, "14" },
		{ 5501, 1, "15" },
		{ 128, 64, "15" },
	};
	test::DefaultGame game({ { "GAIANS" } });
	for (const auto& c : cases) {
		SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
		// The start also installs the turn handler.
		EXPECT_EQ(GrowthBaseOf(game, c.width, c.height), std::string(c.growth_base) + " true");
	}
}

TEST(BasesScriptTest, PopsAndFacilitiesAreDefined) {
	test::DefaultGame game({ { "GAIANS" } });
	ASSERT_EQ(game.Start(), "");
	auto* bm = game.GetGame()->GetBM();
	const struct {
		const char* id;
		const char* name;
		std::vector<uint16_t> human, progenitor;
		bool tile_worker;
	} pops[] = {
		{ "WORKER", "Worker", { 79, 118 }, { 40 }, true },
		{ "TALENT", "Talent", { 1, 40 }, { 1 }, true },
		{ "DOCTOR", "Doctor", { 352 }, { 196 }, false },
		{ "TECHNICIAN", "Technician", { 313 }, { 157 }, false },
		{ "LIBRARIAN", "Librarian", { 391 }, { 235 }, false },
		{ "ENGINEER", "Engineer", { 430 }, { 274 }, false },
		{ "EMPATH", "Empath", { 469 }, { 313 }, false },
		{ "THINKER", "Thinker", { 508 }, { 352 }, false },
		{ "TRANSCEND", "Transcend", { 547 }, { 391 }, false },
		{ "DRONE", "Drone", { 157, 196 }, { 79 }, false },
		{ "DRONEPLUS", "Drone", { 235, 274 }, { 118 }, false },
	};
	for (const auto& expected : pops) {
		SCOPED_TRACE(expected.id);
		const auto* def = bm->GetPopDef(expected.id);
		ASSERT_NE(def, nullptr);
		EXPECT_EQ(def->name, expected.name);
		EXPECT_EQ(static_cast<bool>(def->flags & game::backend::base::PopDef::PDF_TILE_WORKER), expected.tile_worker);
		ASSERT_EQ(def->renders_human.size(), expected.human.size());
		for (size_t i = 0; i < expected.human.size(); i++) {
			EXPECT_EQ(def->renders_human[i].file, "newicons.pcx");
			EXPECT_EQ(def->renders_human[i].x, expected.human[i]);
			EXPECT_EQ(def->renders_human[i].y, 501);
			EXPECT_EQ(def->renders_human[i].w, 38);
			EXPECT_EQ(def->renders_human[i].h, 48);
		}
		ASSERT_EQ(def->renders_progenitor.size(), expected.progenitor.size());
		for (size_t i = 0; i < expected.progenitor.size(); i++) {
			EXPECT_EQ(def->renders_progenitor[i].file, "aliencit.pcx");
			EXPECT_EQ(def->renders_progenitor[i].x, expected.progenitor[i]);
			EXPECT_EQ(def->renders_progenitor[i].y, 41);
		}
	}
	const struct {
		const char* id;
		const char* name;
		const char* intent;
		size_t cost;
		const char* file;
	} facilities[] = {
		{ "HEADQUARTERS", "Headquarters", "build", 40, "facs/fac001.pcx" },
		{ "RECYCLING_TANKS", "Recycling Tanks", "explore", 32, "facs/fac003.pcx" },
	};
	for (const auto& expected : facilities) {
		SCOPED_TRACE(expected.id);
		const auto* def = bm->GetFacilityDef(expected.id);
		ASSERT_NE(def, nullptr);
		EXPECT_EQ(def->name, expected.name);
		EXPECT_EQ(def->intent, expected.intent);
		EXPECT_EQ(def->cost, expected.cost);
		EXPECT_EQ(def->render.file, expected.file);
		EXPECT_EQ(def->render.w, 215);
		EXPECT_EQ(def->render.h, 215);
	}
	EXPECT_EQ(bm->GetFacilityDef("HEADQUARTERS")->description,
		"Administrative center of your colony. +1 ENERGY. No inefficiency. Enemy probe teams may not attempt mind "
		"control here.");
	EXPECT_EQ(bm->GetFacilityDef("RECYCLING_TANKS")->description,
		"Increases NUTRIENT, MINERALS and ENERGY output of base square.");
}

// One player's game on a 20 x 10 map (growth base 10) whose tiles yield
// nothing unless a test sets their yields; the player has the starting
// choices and a base on (6, 4) that stockpiles energy.
class BaseTurnTest : public ::testing::Test {
protected:
	BaseTurnTest()
		: game({ { "GAIANS" } }, 20, 10, 3) {
		started = game.Start("t.yields = {};");
		game.Execute(
			"let player = game.get_player(0);\n"
			"t.add_choices(game, player);\n"
			"game.event('spawn_base', { owner: player, tile: game.get_tm().get_tile(6, 4) });");
		game.Settle();
		game.Execute("let bases = game.get_player(0).get_bases(); t.base = bases[0];\n"
					 "t.workable = (i) => { let tiles = t.base.get_workable_tiles(); return tiles[i]; };");
	}

	// No event step or handler failed.
	void TearDown() override { EXPECT_EQ(game.Errors(), ""); }

	// Yields of a tile: of the base tile, or of the base's workable tile of
	// that index.
	void Yields(const int workable, const int nutrients, const int minerals, const int energy) {
		const std::string tile = workable < 0 ? "t.base.get_tile()" : "t.workable(" + std::to_string(workable) + ")";
		game.Execute("let key = t.key(" + tile + "); t.yields[key] = { NUTRIENTS: " + std::to_string(nutrients) +
			", MINERALS: " + std::to_string(minerals) + ", ENERGY: " + std::to_string(energy) + " };");
	}
	// A pop on the base's workable tile of that index, or on none.
	void AddPop(const std::string& type, const int workable = -1) {
		std::string tile;
		if (workable >= 0) {
			tile = ", worked_tile: t.workable(" + std::to_string(workable) + ")";
		}
		game.Execute("game.event('add_base_pop', { base: t.base, type: '" + type + "'" + tile + " });");
		game.Settle();
	}
	// Changes the test event makes: its data members after the base.
	void Change(const std::string& members) {
		game.Execute("game.event('test_change', { base: t.base, " + members + " });");
		game.Settle();
	}
	void Turn() {
		game.Execute("game.event('complete_turn', {});");
		game.Settle();
	}
	// Pops (type, and "@x,y" of a worked tile), stored nutrients and
	// minerals, production, facilities, the player's energy.
	std::string Base() {
		return game.Execute(
			"let base = t.base; let text = 'pops';\n"
			"for (pop of base.get_pops()) { text += ' ' + pop.get_type(); if (pop.has('worked_tile')) { "
			"let tile = pop.get('worked_tile'); text += '@' + #to_string(tile.x) + ',' + #to_string(tile.y); "
			"if (tile.get('working_pop').id != pop.id) { text += '(not back)'; } } }\n"
			"text += ', worked ' + #to_string(#sizeof(base.get_worked_tiles()));\n"
			"text += ', nutrients ' + #to_string(base.get('accumulated_nutrients'));\n"
			"text += ', minerals ' + #to_string(base.get('accumulated_minerals'));\n"
			"text += ', makes ' + base.get_production().id + ', has';\n"
			"for (id in base.get_facilities()) { text += ' ' + id; }\n"
			"return text + ', energy ' + #to_string(game.get_player(0).get_value('ENERGY'));");
	}

	test::DefaultGame game;
	std::string started;
};

// The eight neighbours, then the outer ring, from N clockwise; none twice
// and never the base tile, so a base on the map's top row has fewer.
TEST_F(BaseTurnTest, WorkableTiles) {
	ASSERT_EQ(started, "");
	EXPECT_EQ(game.Execute("let text = ''; for (tile of t.base.get_workable_tiles()) { text += ' ' + t.key(tile); } "
						   "return text;"),
		" 6 2 7 3 8 4 7 5 6 6 5 5 4 4 5 3 5 1 7 1 8 2 9 3 9 5 8 6 7 7 5 7 4 6 3 5 3 3 4 2");
	game.Execute("game.event('spawn_base', { owner: game.get_player(0), tile: game.get_tm().get_tile(0, 0) });");
	game.Settle();
	EXPECT_EQ(game.Execute("let bases = game.get_player(0).get_bases(); let text = '';\n"
						   "for (tile of bases[1].get_workable_tiles()) { text += ' ' + t.key(tile); } return text;"),
		" 2 0 1 1 0 2 19 1 18 0 3 1 2 2 1 3 19 3 18 2 17 1");
}

// A new base always grows, onto its best tile by 3 per nutrient, 2 per
// mineral and 1 per energy; of two equal tiles the one listed first.
TEST_F(BaseTurnTest, ANewBaseGrowsOntoItsBestTile) {
	ASSERT_EQ(started, "");
	Yields(3, 2, 0, 0);
	Yields(16, 1, 2, 1);
	Yields(5, 2, 1, 0);
	Yields(12, 2, 0, 1);
	Turn();
	EXPECT_EQ(Base(), "pops WORKER@5,5, worked 1, nutrients 0, minerals 0, makes STOCKPILE_ENERGY, has, energy 0.0");
	// The worker's tile now counts in the base's intake.
	EXPECT_EQ(game.Execute("let intake = t.base.get_intake(); return #to_string(intake.NUTRIENTS) + ' ' + "
						   "#to_string(intake.MINERALS) + ' ' + #to_string(intake.ENERGY) + ' ' + "
						   "#to_string(t.base.get_consumption().NUTRIENTS);"),
		"2 1 0 2");
}

// The tiles picked are the tiles themselves, not places in the list they
// were picked from: the growth sends its pick in an event's data, which
// travels to the other players as plain values only.
TEST_F(BaseTurnTest, PickedTilesDoNotFollowTheirList) {
	ASSERT_EQ(started, "");
	Yields(3, 2, 0, 0);
	Yields(12, 1, 0, 0);
	EXPECT_EQ(game.Execute("let find = game.get('f_base_find_best_or_worst_tiles');\n"
						   "let tiles = t.base.get_unworked_tiles(); let picked = find(t.base, tiles, 2, 1);\n"
						   "for (i in tiles) { tiles[i] = null; }\n"
						   "let text = ''; for (tile of picked) { text += ' ' + t.key(tile); } return text;"),
		" 7 5 9 5");
}

// Size 2 on growth base 10 grows at 30 stored nutrients, which the new pop
// spends.
TEST_F(BaseTurnTest, GrowthNeedsTheGrowthBaseTimesTheNextSize) {
	ASSERT_EQ(started, "");
	Yields(-1, 2, 0, 0);
	Yields(0, 2, 0, 0);
	Yields(1, 2, 0, 0);
	Yields(2, 1, 0, 0);
	AddPop("WORKER", 0);
	AddPop("WORKER", 1);
	// 27 + (6 - 4) stays below 30.
	Change("values: { accumulated_nutrients: 27 }");
	Turn();
	EXPECT_EQ(Base(), "pops WORKER@6,2 WORKER@7,3, worked 2, nutrients 29, minerals 0, makes STOCKPILE_ENERGY, has, "
					  "energy 0.0");
	Turn();
	EXPECT_EQ(Base(), "pops WORKER@6,2 WORKER@7,3 WORKER@8,4, worked 3, nutrients 1, minerals 0, makes "
					  "STOCKPILE_ENERGY, has, energy 0.0");
}

// A starving base loses an idle pop first, then the worker of its worst tile;
// the nutrients it had are spent on the loss.
TEST_F(BaseTurnTest, AStarvingBaseLosesAPop) {
	ASSERT_EQ(started, "");
	Yields(-1, 2, 0, 0);
	Yields(0, 1, 1, 0);
	Yields(1, 1, 0, 0);
	Yields(2, 0, 0, 1);
	AddPop("WORKER", 0);
	AddPop("DOCTOR");
	AddPop("WORKER", 1);
	// Size 3 takes in 4 and eats 6.
	Change("values: { accumulated_nutrients: 1 }");
	Turn();
	EXPECT_EQ(Base(), "pops WORKER@6,2 WORKER@7,3, worked 2, nutrients 0, minerals 0, makes STOCKPILE_ENERGY, has, "
					  "energy 0.0");
	// Three workers on tiles of 5, 1 and 3 points, taking in 3 and eating 6:
	// the one on the 1-point tile goes. Its tile's energy was still paid.
	AddPop("WORKER", 2);
	Yields(-1, 1, 0, 0);
	Yields(2, 1, 0, 0);
	Yields(1, 0, 0, 1);
	Yields(0, 1, 1, 0);
	Turn();
	EXPECT_EQ(Base(), "pops WORKER@6,2 WORKER@8,4, worked 2, nutrients 0, minerals 0, makes STOCKPILE_ENERGY, has, "
					  "energy 1.0");
}

// With every workable tile worked, the base grows a doctor.
TEST_F(BaseTurnTest, ABaseWithEveryTileWorkedGrowsADoctor) {
	ASSERT_EQ(started, "");
	Yields(-1, 2, 0, 0);
	for (int i = 0; i < 20; i++) {
		Yields(i, 2, 0, 0);
		AddPop("WORKER", i);
	}
	Change("values: { accumulated_nutrients: 500 }");
	Turn();
	const std::string base = Base();
	EXPECT_EQ(base.substr(base.find("WORKER@4,2") + 10),
		" DOCTOR, worked 20, nutrients 292, minerals 0, makes STOCKPILE_ENERGY, has, energy 0.0");
}

// A facility is built on the turn the stored minerals reach its cost; the
// base then stockpiles energy and keeps what was left over. (The base grows
// to one worker on its first turn and feeds it from then on.)
TEST_F(BaseTurnTest, AFacilityIsBuiltWhenTheMineralsReachItsCost) {
	ASSERT_EQ(started, "");
	Yields(-1, 2, 8, 0);
	Change("production: 'RECYCLING_TANKS', values: { accumulated_minerals: 16 }");
	Turn();
	EXPECT_EQ(Base(), "pops WORKER@6,2, worked 1, nutrients 0, minerals 24, makes RECYCLING_TANKS, has, energy 0.0");
	Change("values: { accumulated_minerals: 27 }");
	Turn();
	EXPECT_EQ(Base(), "pops WORKER@6,2, worked 1, nutrients 0, minerals 3, makes STOCKPILE_ENERGY, has "
					  "RECYCLING_TANKS, energy 0.0");
}

// A facility the base has already is not built again: the base turns to
// stockpiling and what was stored is lost.
TEST_F(BaseTurnTest, AFacilityTheBaseHasSwitchesToStockpiling) {
	ASSERT_EQ(started, "");
	Yields(-1, 2, 1, 0);
	Change("production: 'RECYCLING_TANKS', facility: 'RECYCLING_TANKS', values: { accumulated_minerals: 20 }");
	Turn();
	EXPECT_EQ(Base(), "pops WORKER@6,2, worked 1, nutrients 0, minerals 0, makes STOCKPILE_ENERGY, has "
					  "RECYCLING_TANKS, energy 0.0");
}

// Stockpiling pays half the turn's minerals, rounded down, as energy, and
// keeps none; the economy share of the base's energy is paid too.
TEST_F(BaseTurnTest, StockpilingAndTheEconomyShareAreThePlayersEnergy) {
	ASSERT_EQ(started, "");
	Yields(-1, 2, 5, 0);
	Change("values: { accumulated_minerals: 9 }");
	Turn();
	EXPECT_EQ(Base(), "pops WORKER@6,2, worked 1, nutrients 0, minerals 0, makes STOCKPILE_ENERGY, has, energy 2.0");
	// Energy 7: labs 3, psych 1, economy 3; and 2 from stockpiling again.
	Yields(-1, 2, 5, 7);
	Turn();
	EXPECT_EQ(Base(), "pops WORKER@6,2, worked 1, nutrients 0, minerals 0, makes STOCKPILE_ENERGY, has, energy 7.0");
}

// A unit is made when the minerals reach its cost, on the base's tile, for
// the base's owner; the base goes on making units.
TEST_F(BaseTurnTest, AUnitIsMadeWhenTheMineralsReachItsCost) {
	ASSERT_EQ(started, "");
	Yields(-1, 2, 5, 0);
	Change("production: 'MIND_WORMS', values: { accumulated_minerals: 18 }");
	Turn();
	EXPECT_EQ(Base(), "pops WORKER@6,2, worked 1, nutrients 0, minerals 23, makes MIND_WORMS, has, energy 0.0");
	EXPECT_EQ(game.Execute("return #sizeof(t.base.get_tile().get_units());"), "0");
	Turn();
	EXPECT_EQ(Base(), "pops WORKER@6,2, worked 1, nutrients 0, minerals 4, makes MIND_WORMS, has, energy 0.0");
	EXPECT_EQ(game.Execute("let text = ''; for (unit of t.base.get_tile().get_units()) { text += unit.get_def().id + "
						   "' ' + #to_string(unit.owner) + ' ' + #to_string(unit.health) + ' ' + "
						   "#to_string(unit.morale); } return text;"),
		"MindWorms 0 1.0 1");
}

// The shares of a base's energy for a table of totals: labs and psych
// rounded to the nearest, economy what they leave.
TEST_F(BaseTurnTest, EnergyAllocation) {
	ASSERT_EQ(started, "");
	const struct {
		int energy;
		const char* shares;
	} cases[] = {
		{ 0, "0 0 0" },
		{ 1, "0 0 1" },
		{ 2, "1 0 1" },
		{ 3, "1 1 1" },
		{ 5, "2 1 2" },
		{ 7, "3 1 3" },
		{ 10, "4 2 4" },
		{ 13, "5 3 5" },
		{ 24, "10 5 9" },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.energy);
		Yields(-1, 0, 0, c.energy);
		EXPECT_EQ(game.Execute("let a = game.get('f_base_get_energy_allocation')(t.base);\n"
							   "return #to_string(a.labs.value) + ' ' + #to_string(a.psych.value) + ' ' + "
							   "#to_string(a.economy.value);"),
			c.shares);
	}
	EXPECT_EQ(game.Execute("let a = game.get('f_base_get_energy_allocation')(t.base);\n"
						   "return #to_string(a.labs.allocation) + ' ' + #to_string(a.psych.allocation) + ' ' + "
						   "#to_string(a.economy.allocation) + ' ' + #to_string(a.labs.bonus + a.psych.bonus + "
						   "a.economy.bonus);"),
		"0.4 0.2 0.4 0");
}

// The first turn grows a new base but produces nothing: the stored minerals
// only start at 0.
TEST(BasesScriptTest, TheFirstTurnProducesNothing) {
	test::DefaultGame game({ { "GAIANS" } });
	ASSERT_EQ(game.Start("t.yields = {}; t.yields['6 4'] = { NUTRIENTS: 0, MINERALS: 5, ENERGY: 0 };\n"
				 "t.create_world = (game) => {\n"
				 "	let player = game.get_player(0);\n"
				 "	t.add_choices(game, player);\n"
				 "	game.event('spawn_base', { owner: player, tile: game.get_tm().get_tile(6, 4) });\n"
				 "};"),
		"");
	EXPECT_EQ(game.Execute("let bases = game.get_player(0).get_bases(); let base = bases[0];\n"
						   "return #to_string(base.get_size()) + ' ' + #to_string(base.get('accumulated_minerals')) + "
						   "' ' + #to_string(game.get_player(0).get_value('ENERGY'));"),
		"1 0 0.0");
}

}  // namespace
