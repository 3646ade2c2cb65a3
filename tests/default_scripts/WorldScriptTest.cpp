// The world scripts of the default game: the default start on a generated
// map of a synthetic installation (every player's headquarters, production
// choices, unit and energy), its tile search on a scripted stand-in for the
// game and on generated maps of every planet size, and the test world.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/DefaultGame.h"

namespace {

// One line per player: faction, base tile kind and coordinates, facilities,
// production, choices, pops, energy, the base tile's own energy, units on
// the base tile.
const char* const WORLD_SUMMARY = R"(
let text = '';
for (player of game.get_players()) {
	let bases = player.get_bases();
	let line = player.get_faction().id + ': ' + #to_string(#sizeof(bases)) + ' base';
	for (base of bases) {
		let tile = base.get_tile();
		let kind = 'land';
		if (tile.is_water) {
			kind = 'water';
		}
		line += ' on ' + kind + ' ' + #to_string(tile.x) + ' ' + #to_string(tile.y) + ',';
		for (id in base.get_facilities()) {
			line += ' ' + id;
		}
		line += ', makes ' + base.get_production().id + ', from';
		for (choice of base.get_production_choices()) {
			line += ' ' + choice.id;
		}
		line += ', pops';
		for (pop of base.get_pops()) {
			line += ' ' + pop.get_type();
			if (pop.has('worked_tile')) {
				line += '@' + #to_string(pop.get('worked_tile').x) + ',' + #to_string(pop.get('worked_tile').y);
			}
		}
		line += ', energy ' + #to_string(player.get_value('ENERGY')) + ' from ' +
			#to_string(tile.get_resources(player).ENERGY) + ', units';
		for (unit of tile.get_units()) {
			line += ' ' + unit.get_def().id + ' ' + #to_string(unit.health) + ' ' + #to_string(unit.morale);
		}
	}
	text += line + '\n';
}
return text;
)";

struct StartedWorld {
	std::string error;
	std::string summary;
};

// A default start of three players (the second one naval) on a 40 x 20 map.
StartedWorld StartDefaultWorld(const uint32_t seed) {
	test::DefaultGame game({ { "GAIANS" }, { "PIRATES", true }, { "HIVE" } }, 40, 20, seed);
	StartedWorld world;
	world.error = game.Start("t.world = 'default';");
	if (world.error.empty()) {
		world.summary = game.Execute(WORLD_SUMMARY);
	}
	return world;
}

// The economy share of a base's energy: what the rounded labs and psych
// shares leave.
int Economy(const int energy) {
	const int labs = static_cast<int>(energy * 0.4 + 0.5);
	const int psych = static_cast<int>(energy * 0.2 + 0.5);
	return energy - labs - psych;
}

// The default world script and the stand-in game's maker, for a script
// that goes on to run one on the other.
const char* const STAND_IN =
	"let world = #include(t.data + '/game/world/default');\n"
	"let stand_in = #include(t.scripts + '/stand_in_game');\n";

// Numbers for a tile draw of column x, in row 0 or 1 as the column's parity
// asks.
std::string Draw(const int x) {
	return "numbers :+ " + std::to_string(x) + "; numbers :+ " + std::to_string(x % 2) + ";";
}

// Draws of the wrong parity are no tries: on a map without land, a land
// faction's search examines 1000 tiles, whatever it drew between them, and
// then fails with its text.
TEST(DefaultWorldScriptTest, ASearchWithoutATileFailsAfterAThousandTiles) {
	test::DefaultGame game({ { "GAIANS" } });
	EXPECT_EQ(game.Fails(std::string(STAND_IN) +
				  "let numbers = []; for (let i = 0; i < 1000; i++) { numbers :+ 1; numbers :+ 0; numbers :+ 2; "
				  "numbers :+ 0; }\n"
				  "t.g = stand_in(30, 10, [false], numbers, (x, y) => { return true; });\n"
				  "world(t.g);"),
		"Failed to find good tile for base (try again, or try larger map or fewer players)");
	EXPECT_EQ(game.Execute("return #to_string(t.g.draws) + ' ' + #to_string(t.g.bounds) + ' ' + "
						   "#to_string(#sizeof(t.g.events));"),
		"4000 [ [ 0, 29 ], [ 0, 9 ] ] 0");
}

// Four players on 16 x 16 start 4 apart; each 250 tries without success
// lower that by one, never below 2. The second player is offered tiles 1
// from the first one (always refused) and, between them, tiles 2 from it.
// A tile refused in all thousand tries leaves the base to the search that
// goes on among the land tiles (the third of which lies in column 4).
TEST(DefaultWorldScriptTest, TheDistanceAskedForShrinksToTwoAtLeast) {
	test::DefaultGame game({ { "GAIANS" } });
	const struct {
		const char* what;
		int offer_at;  // the try at which the tile 2 away is offered
		bool taken;
		const char* columns;
	} cases[] = {
		{ "refused while 4 are asked for", 100, false, "0, 4, 8, 12" },
		{ "refused while 3 are asked for", 400, false, "0, 4, 8, 12" },
		{ "taken once 2 are asked for", 510, true, "0, 2, 8, 12" },
		{ "taken on the last try", 999, true, "0, 2, 8, 12" },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		const std::string offer = std::to_string(c.offer_at);
		// Once taken, the next draws are the next players'.
		const std::string tries = c.taken ? offer + " + 1" : "1000";
		EXPECT_EQ(game.Fails(std::string(STAND_IN) +
					  "let numbers = [0, 0];\n"
					  "for (let i = 0; i < " + tries + "; i++) { if (i == " + offer + ") { numbers :+ 2; numbers :+ 0; } "
					  "else { numbers :+ 1; numbers :+ 1; } }\n" +
					  (c.taken ? "" : "numbers :+ 2;\n") +
					  "numbers :+ 8; numbers :+ 0; numbers :+ 12; numbers :+ 0;\n"
					  "t.g = stand_in(16, 16, [false, false, false, false], numbers, (x, y) => { return false; });\n"
					  "world(t.g);"),
			"");
		EXPECT_EQ(game.Execute("return t.g.columns;"), c.columns);
	}
}

// Two players on 40 x 2 ask for 10, 9 after 500 tries; a thousand tries
// offered column 2 find nothing. The search goes on among the land tiles
// (the second of which lies in column 2, the fourth in column 6), asking
// for one less at a time: of the two it is offered in turn it takes the
// farther one.
TEST(DefaultWorldScriptTest, PastTheThousandTriesTheDistanceShrinksStepByStep) {
	test::DefaultGame game({ { "GAIANS" } });
	EXPECT_EQ(game.Execute(std::string(STAND_IN) +
				  "let numbers = [0, 0];\n"
				  "for (let i = 0; i < 1000; i++) { numbers :+ 2; numbers :+ 0; }\n"
				  "for (let j = 0; j < 500; j++) { numbers :+ 1; numbers :+ 3; }\n"
				  "let g = stand_in(40, 2, [false, false], numbers, (x, y) => { return false; });\n"
				  "world(g);\n"
				  "return g.columns;"),
		"0, 6");
}

// Where no draw finds room, a last look at every tile of the kind does
// (all draws give 0 here: the search only ever meets the first base's tile
// or the first tile of its kind); only a map without room 2 from every base
// fails.
TEST(DefaultWorldScriptTest, EveryTileOfTheKindIsLookedAtBeforeTheSearchFails) {
	test::DefaultGame game({ { "GAIANS" } });
	const struct {
		const char* what;
		int width, height;
		const char* navals;
		const char* error;
		const char* columns;
	} cases[] = {
		{ "room 2 from the first base", 6, 2, "[false, false]", "", "0, 2" },
		{ "no room 2 from the first base", 2, 2, "[false, false]",
			"Failed to find good tile for base (try again, or try larger map or fewer players)", "0" },
		{ "water beyond every draw", 6, 2, "[true]", "", "4" },
		{ "water for one naval base of two", 6, 2, "[true, true]",
			"Failed to find good tile for base (try again, or try larger map or fewer players)", "4" },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		EXPECT_EQ(game.Fails(std::string(STAND_IN) + "t.g = stand_in(" + std::to_string(c.width) + ", " +
					  std::to_string(c.height) + ", " + c.navals +
					  ", [], (x, y) => { return x >= 4; });\n"
					  "world(t.g);"),
			c.error);
		EXPECT_EQ(game.Execute("return t.g.columns;"), c.columns);
	}
}

// A naval faction searches water and starts with a Sea Lurk, the others land
// with Mind Worms; each player gets its energy, its three choices, its base
// and its unit, in that order.
TEST(DefaultWorldScriptTest, EventsOfEachPlayerAndNavalStarts) {
	test::DefaultGame game({ { "GAIANS" } });
	const std::string events = game.Execute(std::string(STAND_IN) +
		"let numbers = [0, 0, 2, 0, 12, 0];\n"
		"let g = stand_in(20, 10, [false, true], numbers, (x, y) => { return x >= 10; });\n"
		"world(g);\n"
		"let text = ''; for (line of g.events) { text += line + '\\n'; } return text;");
	const std::string choices =
		"add_production_choice P RECYCLING_TANKS { hint: Bonus Resources, id: RECYCLING_TANKS, type: facility }\n"
		"add_production_choice P STOCKPILE_ENERGY { hint: Minerals to Energy, intent: build, name: Stockpile Energy, "
		"render: { file: facs/fac038.pcx, h: 215, type: sprite, w: 215, x: 0, y: 0 }, type: custom }\n"
		"add_production_choice P MIND_WORMS { id: MindWorms, type: unit }\n";
	auto of = [](std::string text, const char* player) {
		for (size_t at = text.find(" P "); at != std::string::npos; at = text.find(" P ", at)) {
			text.replace(at + 1, 1, player);
		}
		return text;
	};
	EXPECT_EQ(events,
		"add_player_value 0 ENERGY 10\n" + of(choices, "0") +
			"spawn_base 0 0 0 [ HEADQUARTERS ]\n"
			"spawn_unit 0 0 0 MindWorms 1.0 1\n"
			"add_player_value 1 ENERGY 10\n" +
			of(choices, "1") +
			"spawn_base 1 12 0 [ HEADQUARTERS ]\n"
			"spawn_unit 1 12 0 SeaLurk 1.0 1\n");
}

// The first player takes column 0, the second refuses a tile one short of
// the optimal distance and takes one at it, the others follow at multiples
// of it: the bases show the distance.
TEST(DefaultWorldScriptTest, OptimalBaseDistanceByMapSizeAndPlayers) {
	const struct {
		int width, height, players, distance;
	} cases[] = {
		{ 40, 20, 2, 15 },
		{ 40, 20, 8, 3 },
		{ 40, 20, 16, 2 },
		{ 80, 40, 4, 15 },
		{ 80, 40, 3, 20 },
		{ 12, 6, 5, 2 },
	};
	test::DefaultGame game({ { "GAIANS" } });
	for (const auto& c : cases) {
		const std::string name = std::to_string(c.width) + " x " + std::to_string(c.height) + ", " +
			std::to_string(c.players) + " players";
		SCOPED_TRACE(name);
		std::string setup = "let numbers = [];" + Draw(0) + Draw(c.distance - 1);
		std::string expected = "0";
		for (int k = 1; k < c.players; k++) {
			setup += Draw(k * c.distance);
			expected += ", " + std::to_string(k * c.distance);
		}
		setup += "let navals = []; for (let i = 0; i < " + std::to_string(c.players) +
			"; i++) { navals :+ false; }\n"
			"let g = stand_in(" + std::to_string(c.width) + ", " + std::to_string(c.height) +
			", navals, numbers, (x, y) => { return false; });";
		EXPECT_EQ(game.Execute(STAND_IN + setup + "\nworld(g);\nreturn g.columns;"), expected);
	}
}

TEST(DefaultWorldScriptTest, GivesEveryPlayerAHeadquartersBaseWithChoicesAndAUnit) {
	const StartedWorld world = StartDefaultWorld(11);
	ASSERT_EQ(world.error, "");
	// One line per player, in slot order.
	std::vector<std::string> lines;
	std::istringstream in(world.summary);
	for (std::string line; std::getline(in, line);) {
		lines.push_back(line);
	}
	ASSERT_EQ(lines.size(), 3u) << world.summary;
	const char* const factions[] = { "GAIANS", "PIRATES", "HIVE" };
	for (size_t i = 0; i < lines.size(); i++) {
		SCOPED_TRACE(lines[i]);
		const std::string& line = lines[i];
		const bool naval = i == 1;
		EXPECT_EQ(line.rfind(std::string(factions[i]) + ": 1 base on " + (naval ? "water " : "land "), 0), 0u);
		EXPECT_NE(line.find(", HEADQUARTERS, makes STOCKPILE_ENERGY, from"), std::string::npos);
		// The three starting choices, whatever order the base lists them in.
		for (const char* choice : { " RECYCLING_TANKS", " STOCKPILE_ENERGY", " MIND_WORMS" }) {
			EXPECT_NE(line.find(choice, line.find(", from")), std::string::npos) << choice;
		}
		// The first turn grew the new base to one worker on a tile.
		EXPECT_NE(line.find(", pops WORKER@"), std::string::npos);
		EXPECT_EQ(line.find(" WORKER@", line.find(", pops WORKER@") + 10), std::string::npos);
		// Ten to start with, and the first turn's economy share of the base
		// tile's energy (the worker came after it was counted).
		const size_t energy_at = line.find(", energy ");
		ASSERT_NE(energy_at, std::string::npos);
		const size_t from_at = line.find(" from ", energy_at);
		const float energy = std::stof(line.substr(energy_at + 9, from_at - energy_at - 9));
		const int base_tile_energy = std::stoi(line.substr(from_at + 6));
		EXPECT_FLOAT_EQ(energy, 10.0f + static_cast<float>(Economy(base_tile_energy)));
		EXPECT_EQ(line.substr(line.find(", units")), naval ? ", units SeaLurk 1.0 1" : ", units MindWorms 1.0 1");
	}
}

TEST(DefaultWorldScriptTest, TheSameSeedGivesTheSameWorld) {
	const StartedWorld first = StartDefaultWorld(5);
	const StartedWorld again = StartDefaultWorld(5);
	const StartedWorld other = StartDefaultWorld(6);
	ASSERT_EQ(first.error, "");
	ASSERT_EQ(other.error, "");
	EXPECT_EQ(again.summary, first.summary);
	EXPECT_NE(other.summary, first.summary);
}

// The tile of each player's base, "x,y" in slot order.
const char* const BASE_TILES = R"(
let text = '';
for (player of game.get_players()) {
	for (base of player.get_bases()) {
		text += #to_string(base.get_tile().x) + ',' + #to_string(base.get_tile().y) + ' ';
	}
}
return text;
)";

// Players of these kinds, the second one naval from three players on.
std::vector<test::DefaultGame::Seat> Seats(const int players) {
	std::vector<test::DefaultGame::Seat> seats;
	for (int i = 0; i < players; i++) {
		seats.push_back({ "FACTION" + std::to_string(i), players > 2 && i == 1 });
	}
	return seats;
}

// A start that placed its bases within the thousand tries places the same
// ones from the same seed; one that found no tile far enough there gets
// its bases from the search that goes on.
TEST(DefaultWorldOnGeneratedMapsTest, StartsPlaceTheirBases) {
	const struct {
		const char* what;
		int players;
		uint32_t seed;
		const char* bases;
	} cases[] = {
		{ "two players placed within the tries", 2, 1, "7,9 47,33 " },
		{ "four players, one naval, placed within the tries", 4, 1, "7,9 32,14 50,20 46,0 " },
		{ "two players of which the second found no tile far enough", 2, 15, "23,15 66,32 " },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		test::DefaultGame game(Seats(c.players), 68, 34, c.seed);
		ASSERT_EQ(game.Start("t.world = 'default';"), "");
		EXPECT_EQ(game.Execute(BASE_TILES), c.bases);
	}
}

// t.place: the default world script run on the game's map and generator
// for players of the given kinds: "" when every base stands on its kind of
// tile, 2 or more from every other, else what is wrong.
const char* const PLACE_ON_THE_MAP = R"(
let world = #include(t.data + '/game/world/default');
let tm = game.get_tm();
t.place = (navals) => {
	let players = [];
	for (naval of navals) {
		players :+ { faction: { is_naval: naval }, get_faction: () => { return this.faction; } };
	}
	let tiles = [];
	world({
		get_players: () => { return players; },
		get_tm: () => { return tm; },
		random: game.random,
		event: (name, data) => {
			if (name == 'spawn_base') {
				tiles :+ data.tile;
			}
		}
	});
	let wrong = '';
	if (#sizeof(tiles) != #sizeof(navals)) {
		wrong += #to_string(#sizeof(tiles)) + ' bases; ';
	}
	for (let i = 0; i < #sizeof(tiles); i++) {
		if (tiles[i].is_water != navals[i]) {
			wrong += 'base ' + #to_string(i) + ' on the wrong kind; ';
		}
		for (let j = 0; j < i; j++) {
			if (tm.get_distance(tiles[i], tiles[j]) < 2) {
				wrong += 'bases ' + #to_string(j) + ' and ' + #to_string(i) + ' too close; ';
			}
		}
	}
	return wrong;
};
)";

// Every offered planet size, from a seed on which two players found no
// tile far enough within the thousand tries (but the standard planet's,
// where none of thirty seeds did): the start places its bases, and the
// world script places two to seven players on the same map, naval ones
// among them.
TEST(DefaultWorldOnGeneratedMapsTest, EveryPlanetSizeHasRoomForTwoToSevenPlayers) {
	const struct {
		int width, height;
		uint32_t seed;
	} sizes[] = {
		{ 68, 34, 20 },
		{ 88, 44, 5 },
		{ 112, 56, 1 },
		{ 140, 70, 16 },
		{ 180, 90, 11 },
	};
	const char* const players[] = {
		"[false, false]",
		"[false, true, false]",
		"[true, false, false, false]",
		"[false, false, true, false, true]",
		"[false, true, false, false, false, false]",
		"[false, false, false, true, false, false, true]",
	};
	for (const auto& size : sizes) {
		SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
		test::DefaultGame game(Seats(2), size.width, size.height, size.seed);
		ASSERT_EQ(game.Start("t.world = 'default';"), "");
		game.Execute(PLACE_ON_THE_MAP);
		for (const char* navals : players) {
			SCOPED_TRACE(navals);
			EXPECT_EQ(game.Execute(std::string("return t.place(") + navals + ");"), "");
		}
	}
}

// The test world of two players on a 20 x 10 map: every unit (kind, owner,
// tile, morale, health) and base (owner, tile, size), whether a base has a
// neighbour with a base or a unit stands on the wrong ground, and the
// world's two messages.
std::string StartTestWorld(const uint32_t seed) {
	test::DefaultGame game({ { "GAIANS" }, { "HIVE" } }, 20, 10, seed);
	const std::string error = game.Start(
		"t.world = 'test'; t.messages = ''; game.on('message', (e) => { t.messages = t.messages + e.text + '\n'; });");
	if (!error.empty()) {
		return error;
	}
	return game.Execute(R"(
let tm = game.get_tm();
let text = '';
let units = 0;
for (let y = 0; y < 10; y++) { for (let x = y % 2; x < 20; x += 2) {
	let tile = tm.get_tile(x, y);
	for (unit of tile.get_units()) {
		units++;
		let def = unit.get_def();
		text += def.id + ' ' + #to_string(unit.owner) + ' ' + t.key(tile) + ' ' + #to_string(unit.morale) + ' ' +
			#to_string(unit.health) + '\n';
		if ((def.is_land || def.is_immovable) != tile.is_land) {
			text += 'on the wrong ground\n';
		}
		if (unit.health < 0.1 || unit.health > 1.0) {
			text += 'health out of range\n';
		}
	}
} }
let bases = game.get_bm().get_bases();
for (base of bases) {
	let tile = base.get_tile();
	text += 'base ' + #to_string(base.get_owner().id) + ' ' + t.key(tile) + ' ' + #to_string(base.get_size()) + '\n';
	// Along the map's edge a tile is its own neighbour.
	for (near of tile.get_surrounding_tiles()) {
		if (t.key(near) != t.key(tile) && near.get_base() != null) {
			text += 'next to another base\n';
		}
	}
}
return text + 'counted ' + #to_string(units) + ' ' + #to_string(#sizeof(bases)) + '\n' + t.messages;
)");
}

TEST(TestWorldScriptTest, FillsTheMapTheSameWayForTheSameSeed) {
	const std::string world = StartTestWorld(21);
	EXPECT_EQ(world.find("wrong ground"), std::string::npos) << world;
	EXPECT_EQ(world.find("out of range"), std::string::npos) << world;
	EXPECT_EQ(world.find("next to another base"), std::string::npos) << world;
	// Its messages give the counts found on the map.
	const size_t counted = world.find("counted ");
	ASSERT_NE(counted, std::string::npos) << world;
	std::istringstream counts(world.substr(counted + 8));
	size_t units = 0, bases = 0;
	counts >> units >> bases;
	EXPECT_GT(units, 0u) << world;
	EXPECT_GT(bases, 0u);
	EXPECT_EQ(world.substr(world.find('\n', counted) + 1), "Total units spawned: " + std::to_string(units) +
			"\nTotal bases spawned: " + std::to_string(bases) + "\n");
	EXPECT_EQ(StartTestWorld(21), world);
	EXPECT_NE(StartTestWorld(22), world);
}

}  // namespace
