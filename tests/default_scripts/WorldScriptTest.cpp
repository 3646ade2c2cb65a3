// The world scripts of the default game: the default start on a generated
// map of a synthetic installation (every player's headquarters, production
// choices, unit and energy), its tile search on a scripted stand-in for the
// game, and the test world.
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
TEST(DefaultWorldScriptTest, TheDistanceAskedForShrinksToTwoAtLeast) {
	test::DefaultGame game({ { "GAIANS" } });
	const struct {
		const char* what;
		int offer_at;  // the try at which the tile 2 away is offered
		bool taken;
		const char* error;
		const char* columns;
	} cases[] = {
		{ "refused while 4 are asked for", 100, false, "Failed to find good tile for base (try again, or try larger map or "
			"fewer players)", "0" },
		{ "refused while 3 are asked for", 400, false, "Failed to find good tile for base (try again, or try larger map or "
			"fewer players)", "0" },
		{ "taken once 2 are asked for", 510, true, "", "0, 2, 8, 12" },
		{ "taken on the last try", 999, true, "", "0, 2, 8, 12" },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		const std::string offer = std::to_string(c.offer_at);
		// Once taken, the next draws are the next players'.
		const std::string tries = c.taken ? offer + " + 1" : "1000";
		EXPECT_EQ(game.Fails(std::string(STAND_IN) +
					  "let numbers = [0, 0];\n"
					  "for (let i = 0; i < " + tries + "; i++) { if (i == " + offer + ") { numbers :+ 2; numbers :+ 0; } "
					  "else { numbers :+ 1; numbers :+ 1; } }\n"
					  "numbers :+ 8; numbers :+ 0; numbers :+ 12; numbers :+ 0;\n"
					  "t.g = stand_in(16, 16, [false, false, false, false], numbers, (x, y) => { return false; });\n"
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
