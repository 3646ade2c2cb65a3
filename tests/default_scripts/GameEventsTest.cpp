// The default game scripts on the game module, headless, on the synthetic
// installation: the game entry installed on a stand-in for the application
// object, a game started on a map of known terrain, and the event handlers
// asked to refuse, apply and roll back.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/BackendRequest.h"
#include "game/FrontendRequest.h"
#include "game/backend/Game.h"
#include "game/backend/Random.h"
#include "game/backend/State.h"
#include "game/backend/Types.h"
#include "game/backend/faction/Faction.h"
#include "game/backend/faction/FactionManager.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/Tiles.h"
#include "game/backend/settings/GlobalSettings.h"
#include "game/backend/slot/Slot.h"
#include "game/backend/slot/Slots.h"
#include "game/backend/unit/UnitManager.h"
#include "gc/Space.h"
#include "loader/sound/SDL2.h"
#include "loader/texture/SDL2.h"
#include "loader/txt/TXTLoaders.h"
#include "osk/ExecutionPointer.h"
#include "osk/Types.h"
#include "osk/Value.h"
#include "osk/value/Array.h"
#include "osk/builtins/Include.h"
#include "osk/builtins/String.h"
#include "resource/ResourceManager.h"
#include "support/Answer.h"
#include "support/SyntheticInstall.h"
#include "support/TempDir.h"
#include "support/TestGame.h"
#include "types/Buffer.h"

namespace {

using game::BackendRequest;
using game::FrontendRequest;
using game::backend::Game;
using game::backend::MT_Response;

constexpr uint16_t RIVER = 1 << 0;
constexpr uint16_t XENOFUNGUS = 1 << 2;

// The map every game here is played on, 20 x 10 tiles: moist flat land but
// for these tiles. Columns 14 and up are ocean, and so is column 13, whose
// tiles have three corners in common with them; (15, 3) is sea fungus.
// (3, 5) and (6, 6) are land fungus, (8, 4) and (9, 3) rocky land, (2, 2)
// and (3, 3) rivers, (3, 3) also rocky.
void WriteMap(const std::string& path) {
	game::backend::map::tile::Tiles tiles(nullptr, 20, 10);
	tiles.Clear();
	for (auto* tile : tiles.GetTilePointers(nullptr)) {
		tile->moisture = 2;
		tile->rockiness = 1;
		if (tile->x >= 14) {
			for (int64_t* corner : { tile->elevation.center, tile->elevation.left, tile->elevation.top,
					 tile->elevation.right, tile->elevation.bottom }) {
				*corner = -500;
			}
		}
	}
	tiles.At(15, 3)->features = XENOFUNGUS;
	tiles.At(3, 5)->features = XENOFUNGUS;
	tiles.At(6, 6)->features = XENOFUNGUS;
	tiles.At(8, 4)->rockiness = 3;
	tiles.At(9, 3)->rockiness = 3;
	tiles.At(2, 2)->features = RIVER;
	tiles.At(3, 3)->features = RIVER;
	tiles.At(3, 3)->rockiness = 3;
	for (auto* tile : tiles.GetTilePointers(nullptr)) {
		tile->Update();
	}
	std::ofstream(path, std::ios::binary) << tiles.Serialize().ToString();
}

// A stand-in for the application object: what the game entry registers on
// it is kept in t.torvin_handlers, the error popups it shows in t.errors,
// and whether it would exit or reset in t.ended.
const char* ENTRY = R"(
t.torvin_handlers = {};
t.errors = [];
t.ended = [];
t.config = {};
let torvin = {};
torvin.game = game;
torvin.config = t.config;
torvin.on = (name, handler) => {
	t.torvin_handlers[name] = handler;
};
torvin.ui = {
	error: (text, on_close) => {
		t.errors :+ text;
		on_close();
	}
};
torvin.exit = () => {
	t.ended :+ 'exit';
};
torvin.reset = () => {
	t.ended :+ 'reset';
};
#include('TORVIN_data/default/game/game')(torvin);
// Test work that needs an event's write access and its game object runs
// in "probe", whose apply calls t.work.
game.register_event('probe', {
	validate: (e) => {},
	apply: (e) => {
		t.g = e.game;
		t.out = t.work(e.game);
	},
	rollback: (e) => {}
});
)";

// A board of known pieces in place of what the world script made. Player 0
// (slot 0, the master) has Mind Worms w0 on flat land at (4, 4), a Sea Lurk
// l0 at (13, 5), a Spore Launcher s0 at (6, 4), a Fungal Tower t0 at (6, 6),
// worms `twin` beside w0, `mover` at (10, 6), `near` at (12, 8), `tired`
// without moves at (2, 8) and `shore` at (12, 4) by the ocean; player 1 has
// worms w1 at (5, 5), `far1` at (0, 8) and a Sea Lurk sea1 at (13, 3). Base
// b0 of player 0 at (8, 8) has a worker on (8, 6) and a doctor; base b1 of
// player 1 at (12, 2) a worker on (11, 3). Units are kept by id in t.
const char* BOARD = R"(
let tm = g.tm;
let y = 0;
while (y < tm.get_map_height()) {
	let x = y % 2;
	while (x < tm.get_map_width()) {
		let tile = tm.get_tile(x, y);
		for (unit of tile.get_units()) {
			g.um.despawn_unit(unit.id);
		}
		let base = tile.get_base();
		if (base != null) {
			g.bm.despawn_base(base.id);
		}
		if (tile.has('working_pop')) {
			tile.unset('working_pop');
		}
		x = x + 2;
	}
	y++;
}
t.ev = (name) => {
	return #include('TORVIN_data/default/game/event/' + name);
};
t.tile = (x, y) => {
	return t.g.tm.get_tile(x, y);
};
t.unit = (id) => {
	return t.g.um.get_unit(id);
};
let spawn = (type, slot, x, y) => {
	return g.um.spawn_unit({ def: type, owner: g.get_player(slot), tile: tm.get_tile(x, y), morale: 1,
		health: 1.0 }).id;
};
t.w0 = spawn('MindWorms', 0, 4, 4);
t.twin = spawn('MindWorms', 0, 4, 4);
t.l0 = spawn('SeaLurk', 0, 13, 5);
t.s0 = spawn('SporeLauncher', 0, 6, 4);
t.t0 = spawn('FungalTower', 0, 6, 6);
t.mover = spawn('MindWorms', 0, 10, 6);
t.near = spawn('MindWorms', 0, 12, 8);
t.tired = spawn('MindWorms', 0, 2, 8);
let tired = g.um.get_unit(t.tired);
tired.movement = 0.0;
t.shore = spawn('MindWorms', 0, 12, 4);
t.w1 = spawn('MindWorms', 1, 5, 5);
t.far1 = spawn('MindWorms', 1, 0, 8);
t.sea1 = spawn('SeaLurk', 1, 13, 3);
let add_pop = t.ev('add_base_pop');
let base = (slot, x, y) => {
	return g.bm.spawn_base(g.get_player(slot), tm.get_tile(x, y), { production: 'STOCKPILE_ENERGY' });
};
let pop = (base, type, tile) => {
	return add_pop.apply({ game: g, caller: 0, data: { base: base, type: type, worked_tile: tile } }).pop;
};
t.b0 = base(0, 8, 8);
t.b1 = base(1, 12, 2);
t.worker = pop(t.b0, 'WORKER', tm.get_tile(8, 6));
t.doctor = pop(t.b0, 'DOCTOR', undefined);
t.worker1 = pop(t.b1, 'WORKER', tm.get_tile(11, 3));
)";

class EventsGame {
public:
	explicit EventsGame(const std::string& config = "")
		: m_install(synthinstall::Layout::GOG_STEAM)
		, m_resources(m_data.Path())
		, m_loader(std::make_unique<loader::texture::SDL2>()) {
		m_resources.Init({ m_install.GetDirectory() }, resource::IT_AUTO);
		test::ScriptWorld::Modules modules;
		modules.resource_manager = &m_resources;
		modules.texture_loader = m_loader.get();
		modules.txt_loaders = &m_txt_loaders;
		modules.sound_loader = m_sound_loader.get();
		world = std::make_unique<test::TestGame>(2, modules);
		world->Run([&](gc::Space* space, osk::context::Context* ctx, const osk::si_t&, osk::ExecutionPointer& ep) {
			m_include.AddToContext(space, ctx, ep);
			m_strings.AddToContext(space, ctx, ep);
		});
		auto& map = world->GetState()->settings.global.map;
		map.type = game::backend::settings::MapSettings::MAP_MAPFILE;
		map.filename = m_data.Path() + "/known.tvm";
		WriteMap(map.filename);
		game()->GetRandom()->SetState({ 1, 2, 3, 4 });
		world->Seat(0, "Zak");
		world->Seat(1, "Ann");
		world->GetSpace()->SetOwnerThread(std::this_thread::get_id());
		world->Execute(ENTRY);
		if (!config.empty()) {
			world->Execute(config);
		}
		world->Execute("t.torvin_handlers.configure_state({ fm: game.get_fm() });"
					   "t.torvin_handlers.configure_game({ game: game });");
	}
	~EventsGame() {
		// The loaders' textures and sounds go while the engine still exists.
		m_sound_loader.reset();
		m_loader.reset();
		world.reset();
	}

	Game* game() const { return world->GetGame(); }

	osk::Value* Execute(const std::string& source) { return world->Execute(source); }
	std::string Text(const std::string& expression) {
		return Execute("return #to_string(" + expression + ");")->ToString();
	}

	// Game loops until the request is answered.
	MT_Response Answer(Game::mt_id_t id) { return test::Answer(game(), id); }
	// Initialises the game; the text of a failure, or "".
	std::string Start() {
		MT_Response response = Answer(game()->MT_Init());
		game()->DestroyResponse(response);
		response = Answer(game()->MT_GetMapData());
		std::string error;
		if (response.result != game::backend::R_SUCCESS) {
			error = response.data.error_text ? *response.data.error_text : "no answer";
		}
		game()->DestroyResponse(response);
		Settle();
		return error;
	}
	// Loops until the queued events are processed and the view has finished
	// every move and animation it was asked for.
	void Settle() {
		for (int round = 0; round < 20; round++) {
			game()->Iterate();
			game()->Iterate();
			MT_Response response = Answer(game()->MT_GetFrontendRequests());
			std::vector<BackendRequest> finished;
			if (response.data.frontend_requests) {
				for (const auto& request : *response.data.frontend_requests) {
					if (request.type == FrontendRequest::FR_UNIT_MOVE) {
						finished.emplace_back(BackendRequest::BR_ANIMATION_FINISHED);
						finished.back().running_animation_id = request.data.unit_move.running_animation_id;
					}
					else if (request.type == FrontendRequest::FR_ERROR) {
						errors.push_back(request.data.error.stacktrace ? *request.data.error.stacktrace
																	   : *request.data.error.what);
					}
					else if (request.type == FrontendRequest::FR_ANIMATION_SHOW) {
						finished.emplace_back(BackendRequest::BR_ANIMATION_FINISHED);
						finished.back().running_animation_id = request.data.animation_show.running_animation_id;
					}
				}
			}
			game()->DestroyResponse(response);
			if (finished.empty() && game()->GetQueuedEvents().empty()) {
				return;
			}
			for (const auto& request : finished) {
				response = Answer(game()->MT_SendBackendRequests({ request }));
				game()->DestroyResponse(response);
			}
		}
	}
	// Runs the function body with write access and the game object `g`,
	// settles the game, and gives what the body returned.
	osk::Value* Work(const std::string& body) {
		Execute("t.work = (g) => {\n" + body + "\n};\nt.out = undefined;\ngame.event('probe', {});");
		Settle();
		return Execute("return t.out;");
	}

	// A started game with the pieces of BOARD.
	void StartOnBoard() {
		ASSERT_EQ(Start(), "");
		Work(BOARD);
		ASSERT_EQ(Text("t.errors"), "[  ]");
		ASSERT_EQ(errors, std::vector<std::string>{});
	}

	// The same in words, one sorted line each, to tell what differs: units,
	// bases with their pops (by type and tile), worked tiles and stored
	// values, players with their energy and turns.
	std::string Describe() {
		std::istringstream text(Work(R"(
let y = 0;
let text = '';
while (y < g.tm.get_map_height()) {
	let x = y % 2;
	while (x < g.tm.get_map_width()) {
		let tile = g.tm.get_tile(x, y);
		for (u of tile.get_units()) {
			text = text + 'unit ' + #to_string([u.id, u.def, u.owner, x, y, u.movement, u.morale, u.health,
				u.moved_this_turn]) + '\n';
		}
		if (tile.has('working_pop')) {
			text = text + 'tile ' + #to_string([x, y]) + ' worked\n';
		}
		let base = tile.get_base();
		if (base != null) {
			let production = base.get_production();
			text = text + 'base ' + #to_string([base.id, base.get_owner().id, x, y, production.id,
				base.get('accumulated_nutrients')]) + '\n';
			for (pop of base.get_pops()) {
				let worked = pop.get('worked_tile');
				if (#is_defined(worked)) {
					worked = [worked.x, worked.y];
				}
				text = text + 'base ' + #to_string(base.id) + ' pop ' + #to_string([pop.get_type(), worked]) + '\n';
			}
			for (worked of base.get_worked_tiles()) {
				text = text + 'base ' + #to_string(base.id) + ' works ' + #to_string([worked.x, worked.y]) + '\n';
			}
		}
		x = x + 2;
	}
	y++;
}
for (player of g.get_players()) {
	text = text + 'player ' + #to_string([player.id, player.get_value('ENERGY'), g.is_turn_complete(player.id)]) +
		'\n';
}
return text;
)")->ToString());
		std::vector<std::string> lines;
		for (std::string line; std::getline(text, line);) {
			lines.push_back(line);
		}
		std::sort(lines.begin(), lines.end());
		std::string sorted;
		for (const auto& line : lines) {
			sorted += line + "\n";
		}
		return sorted;
	}

	// What the game holds that an event may change: the world snapshot, the
	// slots with their players' values and choices, the global settings.
	std::string StateBytes() {
		return game()->SerializeSnapshot() + world->GetState()->slots->Serialize().ToString() +
			world->GetState()->settings.global.Serialize().ToString();
	}

	std::unique_ptr<test::TestGame> world;
	// The script errors the game reported to the view.
	std::vector<std::string> errors;

private:
	test::SyntheticInstall m_install;
	test::TempDir m_data;
	resource::ResourceManager m_resources;
	std::unique_ptr<loader::texture::SDL2> m_loader;
	loader::txt::TXTLoaders m_txt_loaders;
	std::unique_ptr<loader::sound::SDL2> m_sound_loader = std::make_unique<loader::sound::SDL2>();
	osk::builtins::Include m_include;
	osk::builtins::String m_strings;
};

// The game entry on the application object: the factions for the game
// state, the 27 events, and the game's setup through its events.
TEST(GameSetupTest, ConfiguresTheGameThroughItsEvents) {
	EventsGame g;
	ASSERT_EQ(g.Start(), "");
	EXPECT_EQ(g.Text("t.errors"), "[  ]");
	EXPECT_EQ(g.errors, std::vector<std::string>{});
	std::vector<std::string> factions;
	for (const auto* faction : g.world->GetState()->GetFM()->GetAll()) {
		factions.push_back(faction->id);
	}
	EXPECT_EQ(factions, (std::vector<std::string>{ "GAIANS", "HIVE", "UNIVERSITY", "MORGANITES", "SPARTANS",
							"BELIEVERS", "PEACEKEEPERS", "CONSCIOUSNESS", "PIRATES", "DRONES", "ANGELS",
							"PLANETCULT", "CARETAKERS", "USURPERS" }));
	// Every event has its handler: registering one again is refused.
	g.Execute(R"(
t.refused = [];
let again = (name) => {
	try {
		game.register_event(name, { validate: (e) => {}, apply: (e) => {}, rollback: (e) => {} });
	} catch {
		: (e) => {
			t.refused :+ e.reason;
		}
	}
};
for (name of [ 'define_resource', 'define_no_resource', 'define_animation', 'define_moraleset', 'define_unit',
	'game_settings', 'select_faction', 'ready_or_not', 'spawn_unit', 'despawn_unit', 'move_unit', 'attack_unit',
	'unit_skip_turn', 'define_base_pop', 'define_base_facility', 'spawn_base', 'add_base_pop', 'remove_base_pop',
	'complete_turn', 'uncomplete_turn', 'advance_turn', 'chat_message', 'work_base_tile', 'unwork_base_tile',
	'add_production_choice', 'set_base_production', 'add_player_value', 'advance_base' ]) {
	again(name);
}
)");
	EXPECT_EQ(g.Text("#sizeof(t.refused)"), "28");
	EXPECT_EQ(g.Text("t.refused[27]"), "Event already registered: advance_base");
	// The definitions arrived through their events.
	EXPECT_EQ(g.Work("return #to_string([ g.um.get_moraleset('NATIVE') != null, g.um.has_unit(999), "
					 "#sizeof(g.get_players()), #sizeof(g.bm.get_bases()) > 0 ]);")
				  ->ToString(),
		"[ true, false, 2, true ]");
	auto* um = g.game()->GetUM();
	for (const char* id : { "FungalTower", "MindWorms", "SeaLurk", "SporeLauncher" }) {
		EXPECT_NE(um->GetUnitDef(id), nullptr) << id;
	}
}

// The game module forgets every event handler when a game ends; the next
// game the application announces gets them again and starts.
TEST(GameSetupTest, ALaterGameHasTheEventsToo) {
	EventsGame g;
	ASSERT_EQ(g.Start(), "");
	MT_Response response = g.Answer(g.game()->MT_Reset());
	EXPECT_EQ(response.result, game::backend::R_SUCCESS);
	g.game()->DestroyResponse(response);
	g.game()->SetState(g.world->GetState());
	g.world->GetState()->SetGame(g.game());
	g.Execute("t.torvin_handlers.configure_game({ game: game });");
	ASSERT_EQ(g.Start(), "");
	// The world script hands the production choices out again.
	EXPECT_EQ(g.errors, std::vector<std::string>{});
	EXPECT_EQ(g.Text("t.errors"), "[  ]");
	EXPECT_EQ(g.Execute("let bases = game.get_player(0).get_bases(); "
						"return #sizeof(bases[0].get_production_choices());")
				  ->ToString(),
		"3");
	EXPECT_NE(g.game()->GetUM()->GetUnitDef("MindWorms"), nullptr);
}

// A world script that names no file fails the initialisation: the error
// popup says so, and closing it returns to the main menu, or ends a
// quick-started run.
TEST(GameSetupTest, AMissingWorldScriptFailsTheGame) {
	for (const char* quickstart : { "", "t.config.quickstart = true;" }) {
		SCOPED_TRACE(quickstart);
		EventsGame g(std::string("t.config.worldscript = 'nowhere';") + quickstart);
		EXPECT_NE(g.Start(), "");
		EXPECT_EQ(g.Text("t.errors"), "[ Game initialization failed ]");
		EXPECT_EQ(g.Text("t.ended"), *quickstart ? "[ exit ]" : "[ reset ]");
	}
}

// The refusal texts of every handler, each for its first failing check, and
// acceptance where all checks pass; caller 1 is the other player, a slave.
TEST(GameEventsTest, HandlersRefuseBadInputs) {
	EventsGame g;
	g.StartOnBoard();
	struct Case {
		const char* event;
		int caller;
		const char* data;
		const char* refusal;
	};
	const Case cases[] = {
		{ "define_resource", 1, "{}", "Only master is allowed to define resources" },
		{ "define_no_resource", 1, "{}", "Only master is allowed to define resources" },
		{ "define_animation", 1, "{}", "Only master is allowed to define animations" },
		{ "define_moraleset", 1, "{}", "Only master is allowed to define moraleset" },
		{ "define_unit", 1, "{}", "Only master is allowed to define units" },
		{ "define_base_pop", 1, "{}", "Only master is allowed to define base pop" },
		{ "define_base_facility", 1, "{}", "Only master is allowed to define base facility" },
		{ "spawn_unit", 1, "{}", "Only master is allowed to spawn units" },
		{ "despawn_unit", 1, "{ unit: t.unit(t.w1) }", "Only master is allowed to despawn units" },
		{ "spawn_base", 1, "{}", "Only master is allowed to spawn bases" },
		{ "add_base_pop", 1, "{ base: t.b1 }", "Only master is allowed to add base pop" },
		{ "remove_base_pop", 1, "{ base: t.b1, pop: t.worker1 }", "Only master is allowed to remove base pop" },
		{ "add_production_choice", 1, "{ player: t.g.get_player(1) }",
			"Only master is allowed to add production choices" },
		{ "add_player_value", 1, "{ player: t.g.get_player(1), key: 'ENERGY', value: 100 }",
			"Only master is allowed to change player values" },
		{ "game_settings", 0, "{ changes: [] }", "Game has already started" },
		{ "select_faction", 1, "{ faction: 'RANDOM' }", "Game has already started" },
		{ "ready_or_not", 1, "{ ready: true }", "Game has already started" },

		{ "move_unit", 0, "{ unit: 5, tile: t.tile(6, 4) }", "Invalid unit" },
		{ "move_unit", 0, "{ unit: t.unit(t.w0), tile: 'east' }", "Invalid destination tile" },
		{ "move_unit", 1, "{ unit: t.unit(t.w0), tile: t.tile(6, 4) }", "Unit can only be moved by it's owner" },
		{ "move_unit", 0, "{ unit: t.unit(t.w0), tile: t.tile(4, 4) }", "Source tile is same as destination tile" },
		{ "move_unit", 0, "{ unit: t.unit(t.mover), tile: t.tile(9, 7) }", "Source tile is locked" },
		{ "move_unit", 0, "{ unit: t.unit(t.near), tile: t.tile(11, 7) }", "Destination tile is locked" },
		{ "move_unit", 0, "{ unit: t.unit(t.t0), tile: t.tile(7, 7) }", "Unit is immovable" },
		{ "move_unit", 0, "{ unit: t.unit(t.tired), tile: t.tile(3, 7) }", "Unit is out of moves" },
		{ "move_unit", 0, "{ unit: t.unit(t.w0), tile: t.tile(8, 4) }",
			"Destination tile is not adjactent to source tile" },
		{ "move_unit", 0, "{ unit: t.unit(t.shore), tile: t.tile(13, 5) }", "Land units can't move to water tile" },
		{ "move_unit", 0, "{ unit: t.unit(t.l0), tile: t.tile(12, 6) }", "Water units can't move to land tile" },
		{ "move_unit", 0, "{ unit: t.unit(t.w0), tile: t.tile(5, 5) }",
			"Destination tile contains foreign units (combat not implemented yet)" },
		{ "move_unit", 1, "{ unit: t.unit(t.w1), tile: t.tile(6, 4) }",
			"Destination tile contains foreign units (combat not implemented yet)" },
		{ "move_unit", 0, "{ unit: t.unit(t.w0), tile: t.tile(6, 4) }", "" },
		{ "move_unit", 1, "{ unit: t.unit(t.w1), tile: t.tile(4, 6) }", "" },

		{ "attack_unit", 0, "{ attacker: 'w0', defender: t.unit(t.w1) }", "Invalid attacker" },
		{ "attack_unit", 0, "{ attacker: t.unit(t.w0), defender: 3 }", "Invalid defender" },
		{ "attack_unit", 1, "{ attacker: t.unit(t.w0), defender: t.unit(t.w1) }",
			"Unit can only be ordered to attack by it's owner" },
		{ "attack_unit", 0, "{ attacker: t.unit(t.w0), defender: t.unit(t.twin) }",
			"Attacker tile is same as defender tile" },
		{ "attack_unit", 0, "{ attacker: t.unit(t.mover), defender: t.unit(t.near) }", "Attacker tile is locked" },
		{ "attack_unit", 0, "{ attacker: t.unit(t.near), defender: t.unit(t.mover) }", "Defender tile is locked" },
		{ "attack_unit", 0, "{ attacker: t.unit(t.t0), defender: t.unit(t.w1) }", "Attacker is immovable" },
		{ "attack_unit", 0, "{ attacker: t.unit(t.tired), defender: t.unit(t.w1) }", "Attacker is out of moves" },
		{ "attack_unit", 0, "{ attacker: t.unit(t.w0), defender: t.unit(t.far1) }",
			"Defender tile is not adjactent to attacker tile" },
		{ "attack_unit", 0, "{ attacker: t.unit(t.shore), defender: t.unit(t.sea1) }",
			"Land units can't attack water tiles" },
		{ "attack_unit", 0, "{ attacker: t.unit(t.l0), defender: t.unit(t.shore) }",
			"Water units can't attack land tiles" },
		{ "attack_unit", 0, "{ attacker: t.unit(t.s0), defender: t.unit(t.w1) }",
			"Artillery units can't attack directly" },
		{ "attack_unit", 0, "{ attacker: t.unit(t.w0), defender: t.unit(t.w1) }", "" },
		{ "attack_unit", 1, "{ attacker: t.unit(t.w1), defender: t.unit(t.w0) }", "" },

		{ "unit_skip_turn", 0, "{ unit: 'w0' }", "Invalid unit" },
		{ "unit_skip_turn", 1, "{ unit: t.unit(t.w0) }", "Unit can only be moved by it's owner" },
		{ "unit_skip_turn", 0, "{ unit: t.unit(t.mover) }", "Unit tile is locked" },
		{ "unit_skip_turn", 0, "{ unit: t.unit(t.tired) }", "Unit is out of moves" },
		{ "unit_skip_turn", 0, "{ unit: t.unit(t.w0) }", "" },

		{ "work_base_tile", 0, "{ base: 'b0', pop: t.doctor, tile: t.tile(9, 7) }", "Invalid base" },
		{ "work_base_tile", 0, "{ base: t.b0, pop: 1, tile: t.tile(9, 7) }", "Invalid pop" },
		{ "work_base_tile", 0, "{ base: t.b0, pop: t.doctor }", "Invalid tile" },
		{ "work_base_tile", 1, "{ base: t.b0, pop: t.doctor, tile: t.tile(9, 7) }",
			"Only base owner can control base pops" },
		{ "work_base_tile", 0, "{ base: t.b0, pop: t.doctor, tile: t.tile(8, 6) }", "Tile is already being worked" },
		{ "work_base_tile", 0, "{ base: t.b0, pop: t.worker1, tile: t.tile(9, 7) }",
			"Pop does not belong to this base" },
		{ "work_base_tile", 0, "{ base: t.b0, pop: t.doctor, tile: t.tile(0, 0) }",
			"Tile can not be worked by this base" },
		{ "work_base_tile", 0, "{ base: t.b0, pop: t.doctor, tile: t.tile(9, 7) }", "" },
		{ "unwork_base_tile", 0, "{ base: 'b0', tile: t.tile(8, 6) }", "Invalid base" },
		{ "unwork_base_tile", 0, "{ base: t.b0, tile: 'north' }", "Invalid tile" },
		{ "unwork_base_tile", 1, "{ base: t.b0, tile: t.tile(8, 6) }", "Only base owner can control base pops" },
		{ "unwork_base_tile", 0, "{ base: t.b0, tile: t.tile(9, 7) }", "Tile is not being worked" },
		{ "unwork_base_tile", 0, "{ base: t.b0, tile: t.tile(11, 3) }", "Tile is not worked by this base" },
		{ "unwork_base_tile", 0, "{ base: t.b0, tile: t.tile(8, 6) }", "" },
		{ "unwork_base_tile", 1, "{ base: t.b1, tile: t.tile(11, 3) }", "" },
		{ "set_base_production", 0, "{ base: 2, id: 'STOCKPILE_ENERGY' }", "Invalid base" },
		{ "set_base_production", 1, "{ base: t.b0, id: 'STOCKPILE_ENERGY' }",
			"Only base owner can control base production" },
		{ "set_base_production", 1, "{ base: t.b1, id: 'NO_SUCH_CHOICE' }", "Invalid production choice" },
		{ "set_base_production", 1, "{ base: t.b1, id: 7 }", "Invalid production choice" },
		{ "set_base_production", 1, "{ base: t.b1 }", "Invalid production choice" },
		{ "set_base_production", 1, "{ base: t.b1, id: 'STOCKPILE_ENERGY' }", "" },

		{ "uncomplete_turn", 0, "{}", "Turn not completed by this player" },
		{ "complete_turn", 0, "{}", "" },
		{ "advance_turn", 1, "{ turn_id: 2 }", "Only host can advance turn" },
		{ "advance_turn", 0, "{ turn_id: 2 }", "Can't advance turn because player 0 did not complete it" },
		{ "advance_turn", 0, "{ turn_id: 1 }", "" },
		{ "chat_message", 0, "{ text: '' }", "Chat message text can't be empty" },
		{ "chat_message", 1, "{}", "Chat message text can't be empty" },
		{ "chat_message", 1, "{ text: 'hello' }", "" },
		{ "chat_message", 1, "{ text: #pad('', 'right', 200, 'x') }", "" },
		{ "chat_message", 1, "{ text: #pad('', 'right', 201, 'x') }",
			"Chat message is too long (at most 200 bytes)" },
		{ "advance_base", 1, "{ base: t.b1, values: {} }", "Only master is allowed to advance bases" },
		{ "advance_base", 0, "{ base: 3, values: {} }", "Invalid base" },
		{ "advance_base", 0, "{ base: t.b1, values: { accumulated_minerals: 2 } }", "" },
	};
	// One pass over all cases, with `mover` under way to (11, 7): both its
	// tiles are locked meanwhile.
	std::string script = "t.unit(t.mover).move_to_tile(t.tile(11, 7), () => {});\nlet texts = [];\n";
	for (const auto& c : cases) {
		script += std::string("texts :+ #to_string(t.ev('") + c.event + "').validate({ game: g, caller: " +
			std::to_string(c.caller) + ", data: " + c.data + " }));\n";
	}
	script += "return texts;";
	osk::Value* texts = g.Work(script);
	ASSERT_EQ(g.errors, std::vector<std::string>{});
	ASSERT_NE(texts, nullptr);
	ASSERT_EQ(texts->Deref()->type, osk::Value::T_ARRAY);
	const auto& elements = static_cast<const osk::value::Array*>(texts->Deref())->elements;
	ASSERT_EQ(elements.size(), std::size(cases));
	for (size_t i = 0; i < elements.size(); i++) {
		SCOPED_TRACE(std::string(cases[i].event) + " " + cases[i].data);
		const std::string text = elements[i]->ToString();
		EXPECT_EQ(text == "undefined" ? "" : text, cases[i].refusal);
	}

	// A base whose seat its player has left is nobody's: orders for it are
	// refused, not failed.
	auto* seat = g.world->GetState()->slots->GetSlot(1);
	const int32_t cid = seat->GetCid();
	auto* ann = seat->UnsetPlayer();
	EXPECT_EQ(g.Work("return #to_string(t.ev('set_base_production').validate({ game: g, caller: 1, "
					 "data: { base: t.b1, id: 'STOCKPILE_ENERGY' } }));")
				  ->ToString(),
		"Only base owner can control base production");
	seat->SetPlayer(ann, cid, "");
	ASSERT_EQ(g.errors, std::vector<std::string>{});

	// Sent as events, refusals are logged and change nothing.
	const std::string before = g.StateBytes();
	g.Execute("game.event('chat_message', { text: '' }); game.event('uncomplete_turn', {});");
	g.Settle();
	EXPECT_TRUE(g.world->Logged("Event rejected: Chat message text can't be empty"));
	EXPECT_TRUE(g.world->Logged("Event rejected: Turn not completed by this player"));
	EXPECT_EQ(g.StateBytes(), before);
}

// Each event applied and rolled back on the board gives back the state as it
// was, byte for byte: the world snapshot, the slots and the settings. The
// resolved value is the one resolve gives, or one the case fixes.
TEST(GameEventsTest, RollbacksRestoreTheState) {
	EventsGame g;
	g.StartOnBoard();
	// A unit with odd values, a choice to switch to, a player whose turn is
	// done.
	g.Work("let twin = t.unit(t.twin);\n"
		   "twin.movement = 0.5;\n"
		   "twin.moved_this_turn = true;\n"
		   "g.get_player(0).add_production_choice('TEST_WORMS', { type: 'unit', id: 'MindWorms' });");
	ASSERT_EQ(g.errors, std::vector<std::string>{});
	struct Case {
		const char* event;
		int caller;
		const char* data;
		const char* resolved;  // "resolve" to call resolve, "" for none
		// Ids are never handed out twice: a rollback of what made a unit, a
		// base or a pop, or of what played a move or fight on the map, leaves
		// the id counter as the apply left it (a pop made again takes back
		// its id), and a facility a base built stays. The rest stays as it
		// was.
		bool new_ids = false;
		const char* setup = "";
	};
	const Case cases[] = {
		{ "define_resource", 0,
			"{ name: 'SPORES', render: { type: 'sprites', file: 'newicons.pcx', coords: [ [ 184, 314, 201, 331 ], "
			"[ 223, 312, 245, 334 ], [ 262, 310, 288, 336 ], [ 301, 308, 331, 338 ], [ 339, 305, 376, 342 ], "
			"[ 380, 305, 417, 342 ], [ 421, 305, 458, 342 ], [ 462, 305, 499, 342 ] ] } }",
			"" },
		{ "define_animation", 0,
			"{ id: 'TEST_HIT', data: { type: 'frames_row', file: 'xi.pcx', row_x: 2, row_y: 394, frame_width: 43, "
			"frame_height: 47, frame_padding: 2, frames_count: 16, scale_x: 0.7, scale_y: 0.7, duration_ms: 250, "
			"sound: 'psi attack.wav' } }",
			"" },
		{ "define_moraleset", 0,
			"{ id: 'TEST', data: [ { name: 'a' }, { name: 'b' }, { name: 'c' }, { name: 'd' }, { name: 'e' }, "
			"{ name: 'f' }, { name: 'g' } ] }",
			"" },
		{ "define_unit", 0,
			"{ id: 'TestWorms', data: { name: 'Test Worms', morale: 'NATIVE', type: 'static', movement_type: 'land', "
			"movement_per_turn: 1, cost: 24, render: { type: 'sprite', file: 'units.pcx', x: 2, y: 233, w: 100, "
			"h: 75, cx: 53, cy: 284, morale_based_xshift: 102 } } }",
			"" },
		{ "define_base_pop", 0,
			"{ id: 'TESTPOP', def: { name: 'Test', renders_human: [ { type: 'sprite', file: 'newicons.pcx', x: 79, "
			"y: 501, w: 38, h: 48 } ], renders_progenitor: [ { type: 'sprite', file: 'aliencit.pcx', x: 40, y: 41, "
			"w: 38, h: 48 } ] } }",
			"" },
		{ "define_base_facility", 0,
			"{ id: 'TEST_FAC', def: { name: 'Test', description: 'A test.', intent: 'build', hint: 'Test', cost: 10, "
			"render: { type: 'sprite', file: 'facs/fac003.pcx', x: 0, y: 0, w: 215, h: 215 } } }",
			"" },
		{ "spawn_unit", 0,
			"{ type: 'MindWorms', owner: t.g.get_player(1), tile: t.tile(2, 6), morale: 2, health: 0.5 }", "", true },
		{ "despawn_unit", 0, "{ unit: t.unit(t.twin) }", "" },
		{ "move_unit", 0, "{ unit: t.unit(t.w0), tile: t.tile(3, 5) }", "resolve", true },
		{ "move_unit", 0, "{ unit: t.unit(t.twin), tile: t.tile(2, 4) }", "{ is_movement_successful: false }" },
		{ "attack_unit", 0, "{ attacker: t.unit(t.w0), defender: t.unit(t.w1) }", "resolve", true },
		{ "attack_unit", 0, "{ attacker: t.unit(t.w0), defender: t.unit(t.w1) }",
			"{ sequence: [ [ true, 0.3 ], [ false, 0.2 ] ], attacker_dead: false, defender_dead: false }", true },
		{ "attack_unit", 0, "{ attacker: t.unit(t.w0), defender: t.unit(t.w1) }",
			"{ sequence: [ [ false, 0.3 ], [ true, 1.0 ], [ false, 0.7 ] ], attacker_dead: true, "
			"defender_dead: true }", true },
		{ "unit_skip_turn", 0, "{ unit: t.unit(t.w0) }", "" },
		{ "spawn_base", 0, "{ owner: t.g.get_player(1), tile: t.tile(2, 2), facilities: [ 'HEADQUARTERS' ] }", "", true },
		{ "add_base_pop", 0, "{ base: t.b0, type: 'WORKER', worked_tile: t.tile(9, 7) }", "", true },
		{ "add_base_pop", 0, "{ base: t.b0, type: 'DOCTOR' }", "", true },
		{ "remove_base_pop", 0, "{ base: t.b0, pop: t.worker }", "" },
		{ "remove_base_pop", 0, "{ base: t.b0, pop: t.doctor }", "" },
		{ "advance_base", 0,
			"{ base: t.b0, values: { accumulated_nutrients: 4, accumulated_minerals: 9 }, production: 'TEST_WORMS' }",
			"" },
		// A facility built stays.
		{ "advance_base", 0,
			"{ base: t.b0, values: { accumulated_minerals: 0 }, facility: 'RECYCLING_TANKS', "
			"production: 'STOCKPILE_ENERGY' }",
			"", true },
		{ "work_base_tile", 0, "{ base: t.b0, pop: t.doctor, tile: t.tile(9, 7) }", "" },
		{ "work_base_tile", 0, "{ base: t.b0, pop: t.worker, tile: t.tile(9, 7) }", "" },
		{ "unwork_base_tile", 0, "{ base: t.b0, tile: t.tile(8, 6) }", "" },
		{ "set_base_production", 0, "{ base: t.b0, id: 'TEST_WORMS' }", "" },
		{ "add_production_choice", 0,
			"{ player: t.g.get_player(1), id: 'TEST_LURKS', data: { type: 'unit', id: 'SeaLurk' } }", "" },
		{ "add_player_value", 0, "{ player: t.g.get_player(1), key: 'ENERGY', value: 7 }", "" },
		{ "complete_turn", 1, "{}", "" },
		{ "uncomplete_turn", 1, "{}", "", false, "g.complete_turn(1);" },
		{ "chat_message", 0, "{ text: 'hello' }", "" },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::string(c.event) + " " + c.data + " " + c.resolved);
		if (*c.setup) {
			g.Work(c.setup);
		}
		const std::string described = g.Describe();
		const std::string before = g.StateBytes();
		std::string apply = std::string("let h = t.ev('") + c.event + "');\nt.e = { game: g, caller: " +
			std::to_string(c.caller) + ", data: " + c.data + " };\n";
		if (std::string(c.resolved) == "resolve") {
			apply += "t.e.resolved = h.resolve(t.e);\n";
		}
		else if (*c.resolved) {
			apply += std::string("t.e.resolved = ") + c.resolved + ";\n";
		}
		apply += "t.e.applied = h.apply(t.e);";
		g.Work(apply);
		// The apply changed something (a chat message changes nothing the
		// game holds).
		const std::string event = c.event;
		EXPECT_EQ(g.StateBytes() != before || g.Describe() != described, event != "chat_message");
		g.Work(std::string("t.ev('") + c.event + "').rollback(t.e);");
		EXPECT_EQ(g.errors, std::vector<std::string>{});
		g.errors.clear();
		EXPECT_EQ(g.Describe(), described);
		if (!c.new_ids) {
			EXPECT_TRUE(g.StateBytes() == before);

		}
		// A pop that a rollback made again is another object.
		g.Work("t.worker = t.tile(8, 6).get('working_pop');\n"
			   "for (pop of t.b0.get_pops()) {\n"
			   "	if (!pop.has('worked_tile')) {\n"
			   "		t.doctor = pop;\n"
			   "	}\n"
			   "}");
	}
}

// Each side plays a fight's animations at its own pace, and the master's
// despawn of the unit the fight killed may reach a side before its own
// animations end: the steps left pass over the gone unit and still hit the
// other one, so every side ends the fight with the same healths.
TEST(GameEventsTest, AFightsStepsPassOverAUnitGoneBeforeThem) {
	EventsGame g;
	g.StartOnBoard();
	g.Work("t.e = { game: g, caller: 0, data: { attacker: t.unit(t.w0), defender: t.unit(t.w1) } };\n"
		   "t.e.resolved = { sequence: [ [ true, 0.3 ], [ false, 0.2 ], [ true, 0.7 ], [ false, 0.1 ] ], "
		   "attacker_dead: false, defender_dead: true };\n"
		   "t.e.applied = t.ev('attack_unit').apply(t.e);\n"
		   "g.um.despawn_unit(t.w1);");
	g.Settle();
	EXPECT_EQ(g.errors, std::vector<std::string>{});
	EXPECT_NEAR(std::stod(g.Work("return #to_string(t.unit(t.w0).health);")->ToString()), 0.7, 1e-5);
	EXPECT_EQ(g.Work("return #to_string(g.um.has_unit(t.w1));")->ToString(), "false");
}

// A removed pop that a rollback makes again comes back as it was, picture
// variant, id and all, and the rollback draws nothing from the game's
// generator: a slave that undoes the event stays where the master is.
TEST(GameEventsTest, ARolledBackPopRemovalDrawsNothing) {
	EventsGame g;
	g.StartOnBoard();
	auto* random = g.game()->GetRandom();
	for (const char* pop : { "t.doctor", "t.worker" }) {
		SCOPED_TRACE(pop);
		const std::string before = g.StateBytes();
		g.Work(std::string("t.old = #to_string([ ") + pop + ".get_type(), " + pop + ".variant, " + pop + ".id ]);\n" +
			"t.e = { game: g, caller: 0, data: { base: t.b0, pop: " + pop + " } };\n" +
			"t.e.applied = t.ev('remove_base_pop').apply(t.e);");
		ASSERT_EQ(g.errors, std::vector<std::string>{});
		const auto state = random->GetState();
		g.Work("t.ev('remove_base_pop').rollback(t.e);");
		ASSERT_EQ(g.errors, std::vector<std::string>{});
		EXPECT_EQ(random->GetState(), state);
		EXPECT_TRUE(g.StateBytes() == before);
		EXPECT_EQ(g.Execute("return t.old;")->ToString(),
			g.Work("let found = ''; for (p of t.b0.get_pops()) { if (#to_string(p.id) == #to_string(t.e.applied.old_id)) "
				   "{ found = #to_string([ p.get_type(), p.variant, p.id ]); } } return found;")
				->ToString());
		g.Work("t.worker = t.tile(8, 6).get('working_pop');");
	}
}

// A pop the master adds looks as the master drew it on every side: the
// draw is its resolve step's, which only the master runs, and the apply step
// makes the pop with the variant the event carries, drawing nothing.
TEST(GameEventsTest, AnAddedPopTakesTheMastersDraw) {
	EventsGame g;
	g.StartOnBoard();
	auto* random = g.game()->GetRandom();
	util::random::Random copy;
	copy.SetState(random->GetState());
	g.Work("t.e = { game: g, caller: 0, data: { base: t.b0, type: 'DOCTOR' } };\n"
		   "t.e.resolved = t.ev('add_base_pop').resolve(t.e);");
	ASSERT_EQ(g.errors, std::vector<std::string>{});
	const std::string drawn = std::to_string(copy.GetUInt(0, 1));
	EXPECT_EQ(g.Execute("return #to_string(t.e.resolved.variant);")->ToString(), drawn);
	EXPECT_EQ(random->GetState(), copy.GetState());
	for (const int variant : { 0, 1 }) {
		g.Work("t.e.resolved = { variant: " + std::to_string(variant) + " };\n"
			   "t.e.applied = t.ev('add_base_pop').apply(t.e);");
		ASSERT_EQ(g.errors, std::vector<std::string>{});
		EXPECT_EQ(random->GetState(), copy.GetState());
		EXPECT_EQ(g.Execute("return #to_string(t.e.applied.pop.variant);")->ToString(), std::to_string(variant));
	}
}

// The lobby's events before the game starts: settings, factions and
// readiness, each applied and rolled back.
TEST(GameEventsTest, LobbyEventsChangeAndRestoreTheSettings) {
	EventsGame g;
	auto* state = g.world->GetState();
	const auto lobby_bytes = [&]() {
		return state->slots->Serialize().ToString() + state->settings.global.Serialize().ToString();
	};
	// Apply and rollback steps with write access, as the game runs them.
	const auto step = [&](const std::string& source) {
		osk::Value* result = nullptr;
		g.game()->WithRW([&]() { result = g.Execute(source); });
		return result ? result->ToString() : std::string();
	};
	g.Execute(R"(
t.ev = (name) => {
	return #include('TORVIN_data/default/game/event/' + name);
};
t.heard = [];
game.on('game_settings', (e) => {
	t.heard :+ e.settings;
});
t.updated = [];
game.on('player_update', (e) => {
	t.updated :+ e.player.name;
});
)");
	EXPECT_EQ(g.Text("t.ev('game_settings').validate({ game: game, caller: 1, data: { changes: [] } })"),
		"Only master is allowed to change game settings");
	EXPECT_EQ(g.Text("t.ev('game_settings').validate({ game: game, caller: 0, data: { changes: [] } })"), "undefined");
	// What a player sends in the lobby: a faction the game knows, or
	// "RANDOM", and a Bool for readiness.
	struct Refusal {
		const char* event;
		const char* data;
		const char* refusal;
	};
	for (const auto& c : std::vector<Refusal>{
			 { "select_faction", "{ faction: 'HIVE' }", "undefined" },
			 { "select_faction", "{ faction: 'RANDOM' }", "undefined" },
			 { "select_faction", "{ faction: 'NOBODY' }", "Invalid faction" },
			 { "select_faction", "{ faction: 3 }", "Invalid faction" },
			 { "select_faction", "{}", "Invalid faction" },
			 { "ready_or_not", "{ ready: false }", "undefined" },
			 { "ready_or_not", "{ ready: 'yes' }", "Invalid ready state" },
			 { "ready_or_not", "{ ready: 1 }", "Invalid ready state" },
			 { "ready_or_not", "{}", "Invalid ready state" },
		 }) {
		SCOPED_TRACE(std::string(c.event) + " " + c.data);
		EXPECT_EQ(g.Text(std::string("t.ev('") + c.event + "').validate({ game: game, caller: 1, data: " + c.data +
					  " })"),
			c.refusal);
	}

	// A planet size stands for both sizes; an unknown key is ignored; every
	// player has to confirm again, and the rollback gives back who had.
	step("game.get_player(0).set_ready(true);");
	const std::string before = lobby_bytes();
	EXPECT_EQ(step("t.e = { game: game, caller: 0, data: { changes: [ [ 'planet_size', '80x40' ], "
				   "[ 'ocean_coverage', 0.75 ], [ 'no_such_key', 1 ] ] } };\n"
				   "t.e.applied = t.ev('game_settings').apply(t.e);\n"
				   "let map = game.get_settings().global.map;\n"
				   "return #to_string([ map.size_x + 0, map.size_y + 0, map.ocean_coverage + 0.0, "
				   "game.get_player(0).is_ready(), "
				   "t.e.applied.old_settings ]);"),
		"[ 80, 40, 0.75, false, [ [ size_x, 112 ], [ size_y, 56 ], [ ocean_coverage, 0.4 ] ] ]");
	step("t.ev('game_settings').rollback(t.e);");
	EXPECT_EQ(lobby_bytes(), before);
	EXPECT_EQ(g.Text("game.get_player(0).is_ready()"), "true");
	EXPECT_EQ(g.Text("t.heard"),
		"[ [ [ planet_size, 80x40 ], [ ocean_coverage, 0.75 ], [ no_such_key, 1 ] ], "
		"[ [ size_x, 112 ], [ size_y, 56 ], [ ocean_coverage, 0.4 ] ] ]");

	// A faction picked and rolled back; "RANDOM" leaves the player without
	// one, and its rollback gives the old one back.
	step("t.updated = [];");
	EXPECT_EQ(step("t.f = { game: game, caller: 1, data: { faction: 'HIVE' } };\n"
				   "t.f.applied = t.ev('select_faction').apply(t.f);\n"
				   "return #to_string([ t.f.applied.faction, game.get_player(1).get_faction().id ]);"),
		"[ RANDOM, HIVE ]");
	const std::string hive = lobby_bytes();
	EXPECT_EQ(step("t.r = { game: game, caller: 1, data: { faction: 'RANDOM' } };\n"
				   "t.r.applied = t.ev('select_faction').apply(t.r);\n"
				   "return #to_string([ t.r.applied.faction, #is_defined(game.get_player(1).get_faction()) ]);"),
		"[ HIVE, false ]");
	step("t.ev('select_faction').rollback(t.r);");
	EXPECT_EQ(lobby_bytes(), hive);
	step("t.ev('select_faction').rollback(t.f);");
	EXPECT_EQ(lobby_bytes(), before);
	EXPECT_EQ(g.Text("t.updated"), "[ Ann, Ann, Ann, Ann ]");

	// Readiness: the same state changes nothing, forth or back.
	EXPECT_EQ(step("t.s = { game: game, caller: 0, data: { ready: true } };\n"
				   "t.s.applied = t.ev('ready_or_not').apply(t.s);\n"
				   "t.ev('ready_or_not').rollback(t.s);\n"
				   "return #to_string(t.s.applied);"),
		"undefined");
	EXPECT_EQ(lobby_bytes(), before);
	EXPECT_EQ(step("t.s = { game: game, caller: 0, data: { ready: false } };\n"
				   "t.s.applied = t.ev('ready_or_not').apply(t.s);\n"
				   "return #to_string([ t.s.applied.was_ready, game.get_player(0).is_ready() ]);"),
		"[ true, false ]");
	step("t.ev('ready_or_not').rollback(t.s);");
	EXPECT_EQ(lobby_bytes(), before);
}

// Moves sent as events: what each costs, where the unit ends and with how
// many points. A move short of points succeeds by chance, about as often as
// the share of the cost the unit still has.
TEST(GameEventsTest, MovesCostTheirPoints) {
	EventsGame g;
	g.StartOnBoard();
	struct Case {
		const char* what;
		const char* type;
		int x, y, to_x, to_y;
		const char* movement;
		const char* outcome;  // tile, movement, moved this turn
	};
	const Case cases[] = {
		{ "onto land fungus", "MindWorms", 4, 4, 3, 5, "1.0", "[ 3, 5, 0.666667, true ]" },
		{ "along a river onto rocky land", "MindWorms", 2, 2, 3, 3, "1.0", "[ 3, 3, 0.666667, true ]" },
		{ "onto rocky land", "MindWorms", 7, 5, 8, 4, "1.0", "[ 8, 4, 0.0, true ]" },
		{ "onto flat land", "MindWorms", 4, 4, 5, 3, "1.0", "[ 5, 3, 0.0, true ]" },
		{ "onto sea fungus", "SeaLurk", 14, 4, 15, 3, "4.0", "[ 15, 3, 3.0, true ]" },
		{ "over open sea", "SeaLurk", 14, 6, 15, 7, "4.0", "[ 15, 7, 3.0, true ]" },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		g.Work(std::string("let u = g.um.spawn_unit({ def: '") + c.type + "', owner: g.get_player(0), tile: t.tile(" +
			std::to_string(c.x) + ", " + std::to_string(c.y) + "), morale: 1, health: 1.0 });\nu.movement = " +
			c.movement + ";\nt.m = u.id;");
		g.Execute("game.event('move_unit', { unit: t.unit(t.m), tile: t.tile(" + std::to_string(c.to_x) + ", " +
			std::to_string(c.to_y) + ") });");
		g.Settle();
		EXPECT_EQ(g.Work("let u = t.unit(t.m);\n"
						 "let outcome = #to_string([ u.tile.x, u.tile.y, u.movement * 1.0, u.moved_this_turn == true ]);\n"
						 "g.um.despawn_unit(u.id);\n"
						 "return outcome;")
					  ->ToString(),
			c.outcome);
		EXPECT_EQ(g.errors, std::vector<std::string>{});
	}

	// Half a point onto flat land: resolve draws from the game's generator.
	const std::string chances = g.Work(R"(
let u = g.um.spawn_unit({ def: 'MindWorms', owner: g.get_player(0), tile: t.tile(4, 4), morale: 1, health: 1.0 });
u.movement = 0.5;
let e = { game: g, caller: 0, data: { unit: u, tile: t.tile(6, 4) } };
let successes = 0;
let i = 0;
while (i < 400) {
	if (t.ev('move_unit').resolve(e).is_movement_successful) {
		successes++;
	}
	i++;
}
// A failed move still costs the points, and the unit stays.
e.resolved = { is_movement_successful: false };
t.ev('move_unit').apply(e);
// Read afresh: the object given a value keeps it as its own.
let v = g.um.get_unit(u.id);
let failed = [ v.tile.x, v.tile.y, v.movement * 1.0, v.moved_this_turn == true ];
g.um.despawn_unit(u.id);
return #to_string([ successes, failed ]);
)")->ToString();
	const int successes = std::stoi(chances.substr(2));
	EXPECT_GT(successes, 150) << chances;
	EXPECT_LT(successes, 250) << chances;
	EXPECT_EQ(chances.substr(chances.find(',')), ", [ 4, 4, 0.0, true ] ]");
	EXPECT_EQ(g.errors, std::vector<std::string>{});
}

// A fight sent as an event: one side dies and is despawned once the
// animations have played, the attacker has no moves left, and every hit
// took between the two damage bounds (the last one of a side at most what
// was left).
TEST(GameEventsTest, FightsEndWithADeath) {
	EventsGame g;
	g.StartOnBoard();
	const std::string sequences = g.Work(R"(
let e = { game: g, caller: 0, data: { attacker: t.unit(t.w0), defender: t.unit(t.w1) } };
let faults = [];
let i = 0;
while (i < 20) {
	let r = t.ev('attack_unit').resolve(e);
	let a = 1.0;
	let d = 1.0;
	for (step of r.sequence) {
		let damage = step[1];
		let left = d;
		if (!step[0]) {
			left = a;
		}
		if (damage > 0.3 || (damage < 0.1 && damage != left)) {
			faults :+ step;
		}
		if (step[0]) {
			d = d - damage;
		} else {
			a = a - damage;
		}
	}
	if ((a <= 0.0) != r.attacker_dead || (d <= 0.0) != r.defender_dead || !(r.attacker_dead || r.defender_dead)) {
		faults :+ r;
	}
	i++;
}
return #to_string(faults);
)")->ToString();
	EXPECT_EQ(sequences, "[  ]");

	g.Execute("game.event('attack_unit', { attacker: t.unit(t.w0), defender: t.unit(t.w1) });");
	g.Settle();
	EXPECT_EQ(g.errors, std::vector<std::string>{});
	const std::string outcome =
		g.Work("let alive = [ g.um.has_unit(t.w0), g.um.has_unit(t.w1) ];\n"
			   "let moves = -1.0;\n"
			   "if (alive[0]) {\n"
			   "	let w0 = t.unit(t.w0);\n"
			   "	moves = w0.movement * 1.0;\n"
			   "}\n"
			   "return #to_string([ alive, moves ]);")
			->ToString();
	EXPECT_TRUE(outcome == "[ [ true, false ], 0.0 ]" || outcome == "[ [ false, true ], -1.0 ]") << outcome;
	EXPECT_TRUE(g.world->LoggedContaining("Despawning unit #"));

	// Artillery is refused as the event is sent.
	g.Execute("game.event('attack_unit', { attacker: t.unit(t.s0), defender: t.unit(t.twin) });");
	g.Settle();
	EXPECT_TRUE(g.world->Logged("Event rejected: Artillery units can't attack directly"));
}

}  // namespace
