// A whole single-player game played headless through the game module's
// request protocol: a small generated map from a synthetic installation, the
// small game scripts of scripts/headless_game.trv.js, and the test in the
// roles of the frontend (requests, backend answers) and of the script
// context's owner.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/Engine.h"
#include "game/BackendRequest.h"
#include "game/FrontendRequest.h"
#include "game/backend/Game.h"
#include "game/backend/Player.h"
#include "game/backend/Random.h"
#include "game/backend/State.h"
#include "game/backend/Types.h"
#include "game/backend/animation/AnimationManager.h"
#include "game/backend/map/tile/TileManager.h"
#include "game/backend/resource/ResourceManager.h"
#include "game/backend/base/Base.h"
#include "game/backend/base/BaseManager.h"
#include "game/backend/base/PopDef.h"
#include "game/backend/base/production/Production.h"
#include "game/backend/faction/Faction.h"
#include "game/backend/faction/FactionManager.h"
#include "game/backend/map/Map.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/Tiles.h"
#include "game/backend/settings/MapSettings.h"
#include "game/backend/slot/Slot.h"
#include "game/backend/slot/Slots.h"
#include "game/backend/turn/Types.h"
#include "game/backend/unit/Def.h"
#include "game/backend/unit/Unit.h"
#include "game/backend/unit/UnitManager.h"
#include "gc/Space.h"
#include "loader/texture/SDL2.h"
#include "osk/ExecutionPointer.h"
#include "osk/Value.h"
#include "osk/context/GlobalContext.h"
#include "resource/ResourceManager.h"
#include "support/Answer.h"
#include "support/ReadFile.h"
#include "support/SyntheticInstall.h"
#include "support/TempDir.h"
#include "support/TestGame.h"
#include "support/ViewCheck.h"
#include "types/Buffer.h"

namespace {

using game::BackendRequest;
using game::FrontendRequest;
using game::backend::Game;
using game::backend::MT_Response;
using test::ReadFile;

// What the view would be told, loader texts left out: one kind per request.
std::vector<FrontendRequest::request_type_t> Kinds(const std::vector<FrontendRequest>& requests) {
	std::vector<FrontendRequest::request_type_t> kinds;
	for (const auto& request : requests) {
		if (request.type != FrontendRequest::FR_LOADER_TEXT) {
			kinds.push_back(request.type);
		}
	}
	return kinds;
}

const FrontendRequest* Find(const std::vector<FrontendRequest>& requests, FrontendRequest::request_type_t type) {
	for (const auto& request : requests) {
		if (request.type == type) {
			return &request;
		}
	}
	return nullptr;
}

class HeadlessGameTest : public ::testing::Test {
protected:
	HeadlessGameTest()
		: m_install(synthinstall::Layout::GOG_STEAM)
		, m_resources(m_data.Path())
		, m_loader(std::make_unique<loader::texture::SDL2>()) {
		m_other_thread = std::thread([]() {});
		m_other_thread_id = m_other_thread.get_id();
		m_other_thread.join();
		MakeWorld();
		m_resources.Init({ m_install.GetDirectory() }, resource::IT_AUTO);
	}
	// A new game module and state: two factions, a player in the first of
	// two slots, a 20 x 10 map to generate, a fixed seed.
	void MakeWorld() {
		EndWorld();
		test::ScriptWorld::Modules modules;
		modules.resource_manager = &m_resources;
		modules.texture_loader = m_loader.get();
		world.reset();
		world = std::make_unique<test::TestGame>(2, modules);
		auto* fm = world->GetState()->GetFM();
		for (const char* id : { "gaians", "hive" }) {
			auto* faction = new game::backend::faction::Faction(id, id);
			faction->base_names.land = { "Land" };
			faction->base_names.water = { "Sea" };
			fm->Add(faction);
		}
		auto& map = world->GetState()->settings.global.map;
		map.size_x = 20;
		map.size_y = 10;
		game()->GetRandom()->SetState({ 1, 2, 3, 4 });
		world->Seat(0, "Zak");
	}
	~HeadlessGameTest() override {
		EndWorld();
		// The loader's textures go while the engine still exists.
		m_loader.reset();
		world.reset();
	}
	void EndWorld() {
		if (!world) {
			return;
		}
		EXPECT_EQ(m_view.Fault(), "");
		m_view = test::ViewCheck();
		Queue(false);
		// The bases leave their slots while both still exist; the collector
		// takes the state and the base manager in any order.
		if (auto* bm = game()->GetBM()) {
			world->RunRW([bm](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
							 osk::ExecutionPointer& ep) {
				while (!bm->GetBases().empty()) {
					bm->DespawnBase(space, ctx, si, ep, bm->GetBases().begin()->first);
				}
			});
		}
	}

	Game* game() const { return world->GetGame(); }
	gc::Space* space() const { return world->GetSpace(); }

	// Runs a test script at once, whoever owns the space otherwise.
	osk::Value* Execute(const std::string& source) {
		space()->SetOwnerThread(std::this_thread::get_id());
		osk::Value* result = world->Execute(source);
		Queue(m_queued);
		return result;
	}
	// The game scripts, with more handlers before and after them.
	void LoadScripts(const std::string& extra = "", const std::string& before = "") {
		if (!before.empty()) {
			Execute(before);
		}
		Execute(ReadFile(std::string(TORVIN_SOURCE_DIR) + "/tests/game/backend/scripts/headless_game.trv.js"));
		if (!extra.empty()) {
			Execute(extra);
		}
	}

	// Queued, the script work the game posts waits for Owner(), as it does
	// when the main thread owns the space and the game runs on its own.
	void Queue(const bool queued) {
		if (!world) {
			m_queued = queued;
			return;
		}
		m_queued = queued;
		space()->SetOwnerThread(queued ? m_other_thread_id : std::this_thread::get_id());
	}
	// The space's owner runs what waits for it.
	void Owner() {
		if (!m_queued) {
			return;
		}
		space()->SetOwnerThread(std::this_thread::get_id());
		space()->ProcessPendingAccumulations();
		space()->SetOwnerThread(m_other_thread_id);
	}
	// Game-thread loops with the owner's turns between them until the
	// request is answered (and, for map data, no longer pending).
	MT_Response Answer(Game::mt_id_t id) { return test::Answer(game(), id, [this]() { Owner(); }); }
	// A few loops, then every frontend request queued so far.
	std::vector<FrontendRequest> Fetch() {
		game()->Iterate();
		Owner();
		game()->Iterate();
		Owner();
		MT_Response response = Answer(game()->MT_GetFrontendRequests());
		std::vector<FrontendRequest> requests;
		if (response.data.frontend_requests) {
			requests = *response.data.frontend_requests;
		}
		game()->DestroyResponse(response);
		if (const auto* map = game()->GetMap()) {
			m_view.SetMapSize(map->GetWidth(), map->GetHeight());
		}
		for (const auto& request : requests) {
			m_view.Apply(request);
		}
		return requests;
	}
	std::string Log() { return Execute("return #to_string(t.log);")->ToString(); }

	// Initialises the game and takes its map data.
	void Start() {
		MT_Response response = Answer(game()->MT_Init());
		ASSERT_EQ(response.result, game::backend::R_SUCCESS);
		EXPECT_EQ(response.data.slot_num, 0u);
		game()->DestroyResponse(response);
		response = Answer(game()->MT_GetMapData());
		ASSERT_EQ(response.result, game::backend::R_SUCCESS);
		ASSERT_NE(response.data.map_data, nullptr);
		EXPECT_EQ(response.data.map_data->map_width, 20u);
		EXPECT_EQ(response.data.map_data->map_height, 10u);
		EXPECT_EQ(response.data.map_data->tiles->size(), 200u);
		EXPECT_NE(response.data.map_data->terrain_texture, nullptr);
		// The map's tables, the removals among them.
		EXPECT_EQ(response.data.map_data->sprite_instances, &game()->GetMap()->GetSpriteInstances());
		EXPECT_EQ(response.data.map_data->sprite_instances_to_remove, &game()->GetMap()->GetSpriteInstancesToRemove());
		game()->DestroyResponse(response);
		ASSERT_TRUE(game()->IsRunning());
	}

	test::SyntheticInstall m_install;
	test::TempDir m_data;
	resource::ResourceManager m_resources;
	std::unique_ptr<loader::texture::SDL2> m_loader;
	std::unique_ptr<test::TestGame> world;
	std::thread m_other_thread;
	std::thread::id m_other_thread_id;
	bool m_queued = false;
	// The view the fetched requests build: none may be one it refuses.
	test::ViewCheck m_view;
};

TEST_F(HeadlessGameTest, PlaysASinglePlayerGame) {
	LoadScripts();
	Start();
	auto* fm = world->GetState()->GetFM();
	const auto* faction = world->GetState()->slots->GetSlot(0)->GetPlayer()->GetFaction();
	ASSERT_NE(faction, nullptr);

	// The view learns the factions and the slot, the definitions, the first
	// turn, then the unit and the base.
	auto requests = Fetch();
	using R = FrontendRequest;
	EXPECT_EQ(Kinds(requests),
		(std::vector<R::request_type_t>{ R::FR_FACTION_DEFINE, R::FR_SLOT_DEFINE, R::FR_LOADER_HIDE,
			R::FR_RESOURCE_DEFINE, R::FR_UNIT_DEFINE, R::FR_BASE_POP_DEFINE, R::FR_TURN_ADVANCE, R::FR_TURN_STATUS,
			R::FR_UNIT_SPAWN, R::FR_UNIT_UPDATE, R::FR_BASE_SPAWN, R::FR_BASE_UPDATE }));
	const auto& defined = *Find(requests, R::FR_FACTION_DEFINE)->data.faction_define.factions;
	ASSERT_EQ(defined.size(), fm->GetAll().size());
	for (size_t i = 0; i < defined.size(); i++) {
		EXPECT_EQ(defined[i].Serialize().ToString(), fm->GetAll()[i]->Serialize().ToString());
	}
	const auto& slotdefs = *Find(requests, R::FR_SLOT_DEFINE)->data.slot_define.slotdefs;
	ASSERT_EQ(slotdefs.size(), 1u);
	EXPECT_EQ(slotdefs[0].slot_index, 0u);
	EXPECT_EQ(slotdefs[0].faction_id, faction->id);
	EXPECT_EQ(Find(requests, R::FR_TURN_ADVANCE)->data.turn_advance.turn_id, 1u);
	EXPECT_EQ(Find(requests, R::FR_TURN_STATUS)->data.turn_status.status, game::backend::turn::TS_ACTIVE);
	auto* um = game()->GetUM();
	ASSERT_EQ(um->GetUnits().size(), 1u);
	const size_t unit_id = um->GetUnits().begin()->first;
	const auto& spawn = Find(requests, R::FR_UNIT_SPAWN)->data.unit_spawn;
	EXPECT_EQ(spawn.unit_id, unit_id);
	EXPECT_EQ(*spawn.unitdef_id, "WORM");
	EXPECT_EQ(spawn.slot_index, 0u);
	EXPECT_EQ(spawn.tile_x, 2u);
	EXPECT_EQ(spawn.tile_y, 2u);
	EXPECT_FLOAT_EQ(spawn.movement, 1.0f);
	EXPECT_EQ(*spawn.morale_string, "Larval Mass");
	const auto coords = game()->GetTileRenderCoords(game()->GetMap()->GetTile(2, 2));
	EXPECT_FLOAT_EQ(spawn.render_coords.x, coords.x);
	EXPECT_FLOAT_EQ(spawn.render_coords.y, coords.y);
	const auto& base = Find(requests, R::FR_BASE_SPAWN)->data.base_spawn;
	EXPECT_EQ(base.slot_index, 0u);
	EXPECT_EQ(base.tile_x, 6u);
	EXPECT_EQ(base.tile_y, 4u);
	EXPECT_EQ(*base.name, "Alpha");
	ASSERT_EQ(game()->GetBM()->GetBases().size(), 1u);
	EXPECT_EQ(game()->GetBM()->GetBases().begin()->second->m_production->id, "psi");
	const std::string unit_turn = "unit_turn " + std::to_string(unit_id);
	EXPECT_EQ(Log(), "[ initialize, configure true true, create_world, start, defined, unit spawned, base spawned, " +
						 unit_turn + ", base_turn Alpha, turn 2101 ]");

	// The unit moves one tile east: the view animates it, and the move ends
	// when the view says the animation finished.
	Execute("game.event('move_unit', {});");
	requests = Fetch();
	const auto* move = Find(requests, R::FR_UNIT_MOVE);
	ASSERT_NE(move, nullptr);
	EXPECT_EQ(move->data.unit_move.unit_id, unit_id);
	EXPECT_EQ(move->data.unit_move.dst_tile_x, 4u);
	EXPECT_EQ(move->data.unit_move.dst_tile_y, 2u);
	auto* map = game()->GetMap();
	EXPECT_EQ(um->GetUnit(unit_id)->GetTile(), map->GetTile(2, 2));
	EXPECT_TRUE(map->GetTile(2, 2)->IsLocked());
	EXPECT_TRUE(map->GetTile(4, 2)->IsLocked());
	BackendRequest finished(BackendRequest::BR_ANIMATION_FINISHED);
	finished.running_animation_id = move->data.unit_move.running_animation_id;
	MT_Response response = Answer(game()->MT_SendBackendRequests({ finished }));
	EXPECT_EQ(response.result, game::backend::R_SUCCESS);
	game()->DestroyResponse(response);
	EXPECT_EQ(um->GetUnit(unit_id)->GetTile(), map->GetTile(4, 2));
	EXPECT_FALSE(map->GetTile(2, 2)->IsLocked());
	EXPECT_FALSE(map->GetTile(4, 2)->IsLocked());
	EXPECT_TRUE(Log().find("unit moved") != std::string::npos);

	// Completing the turn starts the next: each unit's and base's turn, then
	// the game's, for the year 2102.
	Execute("t.log = []; game.event('complete_turn', { slot: 0 });");
	requests = Fetch();
	EXPECT_EQ(game()->GetTurnId(), 2u);
	EXPECT_EQ(Log(), "[ " + unit_turn + ", base_turn Alpha, turn 2102 ]");
	EXPECT_EQ(Kinds(requests),
		(std::vector<R::request_type_t>{ R::FR_TURN_STATUS, R::FR_TURN_ADVANCE, R::FR_TURN_STATUS, R::FR_UNIT_UPDATE,
			R::FR_BASE_UPDATE }));
	EXPECT_EQ(requests[0].data.turn_status.status, game::backend::turn::TS_WAITING_FOR_PLAYERS);
	EXPECT_EQ(requests[1].data.turn_advance.turn_id, 2u);
	EXPECT_EQ(requests[2].data.turn_status.status, game::backend::turn::TS_ACTIVE);
	EXPECT_EQ(requests[3].data.unit_update.tile_x, 4u);

	// The world snapshot after that turn, read into a fresh game state and
	// its map processed, as a joining player does, writes the same bytes
	// again (the tiles' validated flag is not read: processing sets it).
	const std::string snapshot = game()->SerializeSnapshot();
	{
		test::ScriptWorld::Modules modules;
		modules.resource_manager = &m_resources;
		modules.texture_loader = m_loader.get();
		test::TestGame copy(2, modules);
		for (const char* id : { "gaians", "hive" }) {
			copy.GetState()->GetFM()->Add(new game::backend::faction::Faction(id, id));
		}
		copy.Seat(0, "Zak");
		Game* fresh = copy.GetGame();
		copy.Run([&](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
			fresh->SetTM(new game::backend::map::tile::TileManager(fresh));
			fresh->SetRM(new game::backend::resource::ResourceManager(fresh));
			fresh->SetUM(new game::backend::unit::UnitManager(fresh));
			fresh->SetBM(new game::backend::base::BaseManager(fresh));
			fresh->SetAM(new game::backend::animation::AnimationManager(fresh));
		});
		copy.Run([&](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
			ASSERT_TRUE(fresh->ReadSnapshot(snapshot, space, ctx, si, ep));
		});
		{
			const std::atomic<bool> cancel{ false };
			const game::backend::Random::Hold hold(fresh->GetRandom());
			ASSERT_EQ(fresh->GetMap()->Initialize(cancel), game::backend::map::MR_OK);
		}
		copy.Run([&](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
			fresh->InitComplete(space, ctx, si, ep);
		});
		ASSERT_TRUE(fresh->IsRunning());
		EXPECT_EQ(fresh->GetTurnId(), 2u);
		EXPECT_EQ(fresh->GetUM()->GetUnits().size(), 1u);
		EXPECT_EQ(fresh->GetBM()->GetBases().size(), 1u);
		const std::string again = fresh->SerializeSnapshot();
		EXPECT_EQ(again.size(), snapshot.size());
		EXPECT_TRUE(again == snapshot) << "the bytes differ from offset "
									   << std::mismatch(again.begin(), again.end(), snapshot.begin(), snapshot.end())
											  .first -
				again.begin();
		copy.Run([&](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
			fresh->WithRW([&]() {
				fresh->GetBM()->DespawnBase(space, ctx, si, ep, fresh->GetBM()->GetBases().begin()->first);
			});
		});
	}

	// The object made before the game had managers reaches them through its
	// getters; the selections go to the view.
	EXPECT_EQ(Execute("return #to_string(#is_defined(game.um)) + ' ' + #classof(game.get_um()) + ' ' + "
					  "#classof(game.get_tm()) + ' ' + #classof(game.get_bm()) + ' ' + #classof(game.get_rm());")
				  ->ToString(),
		"false UnitManager TileManager BaseManager ResourceManager");
	Execute("game.select_unit(t.unit); game.select_base(t.base);");
	requests = Fetch();
	ASSERT_EQ(Kinds(requests), (std::vector<R::request_type_t>{ R::FR_UNIT_SELECT, R::FR_BASE_SELECT }));
	EXPECT_EQ(requests[0].data.unit_select.unit_id, unit_id);
	EXPECT_EQ(requests[1].data.base_select.base_id, game()->GetBM()->GetBases().begin()->first);
	EXPECT_EQ(Execute("try { game.select_unit(t.base); } catch { : (e) => { t.reason = e.reason; } } return t.reason;")
				  ->ToString(),
		"Argument 0 is expected to be object of class Unit, found class: Base");
}

// What the frontend may still ask of a running game once its map data is
// taken: the map data again (an error with the empty initialisation text),
// the map saved (the tiles' bytes in the file, or the map's text for a path
// that cannot be written), and the map data while a reset is on its way
// (cancelled). A player's faction no longer changes.
TEST_F(HeadlessGameTest, RequestsOfARunningGameWhoseMapDataIsTaken) {
	LoadScripts(R"(
game.on('configure', (e) => {
	e.game.register_event('change_faction', { validate: (e) => {}, rollback: (e) => {}, apply: (e) => {
		try {
			e.game.get_player().set_faction_by_id(e.data.id);
			t.log :+ 'changed';
		} catch {
			: (error) => {
				t.log :+ error.type + ': ' + error.reason;
			}
		};
	} });
});
)");
	Start();
	Fetch();

	MT_Response response = Answer(game()->MT_GetMapData());
	ASSERT_EQ(response.result, game::backend::R_ERROR);
	ASSERT_NE(response.data.error_text, nullptr);
	EXPECT_EQ(*response.data.error_text, "");
	game()->DestroyResponse(response);

	const std::string path = m_data.Join("saved.tvm");
	response = Answer(game()->MT_SaveMap(path));
	ASSERT_EQ(response.result, game::backend::R_SUCCESS);
	ASSERT_NE(response.data.path, nullptr);
	EXPECT_EQ(*response.data.path, path);
	game()->DestroyResponse(response);
	EXPECT_TRUE(test::ReadFile(path) == game()->GetMap()->GetTiles()->Serialize().ToString());
	response = Answer(game()->MT_SaveMap(m_data.Join("saved.tvm/inside")));
	ASSERT_EQ(response.result, game::backend::R_ERROR);
	EXPECT_EQ(*response.data.error_text, "Invalid map file format");
	game()->DestroyResponse(response);
	EXPECT_TRUE(test::ReadFile(path) == game()->GetMap()->GetTiles()->Serialize().ToString());

	auto* player = world->GetState()->slots->GetSlot(0)->GetPlayer();
	const auto* faction = player->GetFaction();
	ASSERT_NE(faction, nullptr);
	const std::string other = faction->id == "hive" ? "gaians" : "hive";
	Execute("t.log = []; game.event('change_faction', { id: '" + other + "' });");
	Fetch();
	EXPECT_EQ(Log(), "[ OSKGameError: Can't change faction after game is started ]");
	EXPECT_EQ(player->GetFaction(), faction);

	// The reset is asked for after the map data: the map data is answered
	// first, while the game still runs, but the reset has raised its flag.
	const Game::mt_id_t map_data = game()->MT_GetMapData();
	const Game::mt_id_t reset = game()->MT_Reset();
	response = Answer(map_data);
	EXPECT_EQ(response.result, game::backend::R_CANCELED);
	game()->DestroyResponse(response);
	response = Answer(reset);
	EXPECT_EQ(response.result, game::backend::R_SUCCESS);
	game()->DestroyResponse(response);
	EXPECT_FALSE(game()->IsStarted());
}

// What a step lets go of or changes while the world still uses it reaches
// the view in an order it can show: a pop kind undefined while a base holds
// a pop of it, and the base changed in a later step; a unit kind undefined
// in the step that spawned a unit of it; a unit spawned and moved in one
// step. The view each request stream builds holds every form its bases and
// units show, and each unit where the game has it.
TEST_F(HeadlessGameTest, FormsLetGoOfWhileUsedReachTheViewInAnOrderItShows) {
	struct road_t {
		const char* name;
		const char* first;
		const char* second;
		// What the world then holds: units, and pops of the base.
		size_t units;
		size_t pops;
	};
	const road_t roads[] = {
		{ "a pop kind undefined while a base holds a pop of it",
			"g.bm.define_pop('KIT_P', { name: 'Kit', renders_human: [ { type: 'sprite', file: 'pops.pcx', x: 1, y: 2,"
			" w: 38, h: 48 } ], renders_progenitor: [ { type: 'sprite', file: 'alien.pcx', x: 0, y: 0, w: 0, h: 10 } ]"
			" }); t.base.create_pop({ type: 'KIT_P' }); g.bm.undefine_pop('KIT_P');",
			"t.base.create_pop({ type: 'WORKER' });", 1, 2 },
		{ "a unit kind undefined in the step that spawned a unit of it",
			"g.um.define_unit('KIT', { name: 'Kit', morale: 'NATIVE', type: 'static', movement_type: 'land',"
			" movement_per_turn: 1, cost: 5, render: { type: 'sprite', file: 'units.pcx', x: 2, y: 233, w: 100, h: 75,"
			" cx: 53, cy: 284 } });"
			" g.um.spawn_unit({ def: 'KIT', owner: g.get_player(), tile: g.tm.get_tile(8, 2), morale: 1,"
			" health: 1.0 }); g.um.undefine_unit('KIT');",
			"", 2, 0 },
		{ "a unit spawned and moved in one step",
			"let unit = g.um.spawn_unit({ def: 'WORM', owner: g.get_player(), tile: g.tm.get_tile(8, 2), morale: 1,"
			" health: 1.0 }); unit.move_to_tile(g.tm.get_tile(10, 2), () => {});",
			"", 2, 0 },
	};
	for (const auto& road : roads) {
		SCOPED_TRACE(road.name);
		MakeWorld();
		LoadScripts(std::string("let kit_step = (apply) => { return { validate: (e) => {}, apply: apply,"
								" rollback: (e) => {} }; };\ngame.on('configure', (e) => {\n"
								"	e.game.register_event('first', kit_step((e) => { let g = e.game; ") +
			road.first + " }));\n	e.game.register_event('second', kit_step((e) => { let g = e.game; " + road.second +
			" }));\n});");
		Start();
		Fetch();
		// The view shows each move to its end.
		const auto finish_moves = [this](const std::vector<FrontendRequest>& requests) {
			std::vector<BackendRequest> finished;
			for (const auto& request : requests) {
				if (request.type == FrontendRequest::FR_UNIT_MOVE) {
					finished.emplace_back(BackendRequest::BR_ANIMATION_FINISHED);
					finished.back().running_animation_id = request.data.unit_move.running_animation_id;
				}
			}
			if (!finished.empty()) {
				MT_Response response = Answer(game()->MT_SendBackendRequests(finished));
				game()->DestroyResponse(response);
			}
		};
		std::vector<FrontendRequest> requests;
		const auto fetch = [&]() {
			const auto fetched = Fetch();
			requests.insert(requests.end(), fetched.begin(), fetched.end());
			finish_moves(fetched);
		};
		Execute("game.event('first', {});");
		fetch();
		Execute("game.event('second', {});");
		fetch();
		fetch();
		EXPECT_EQ(Find(requests, FrontendRequest::FR_ERROR), nullptr);
		EXPECT_EQ(m_view.Fault(), "");
		const auto* um = game()->GetUM();
		EXPECT_EQ(um->GetUnits().size(), road.units);
		ASSERT_EQ(game()->GetBM()->GetBases().size(), 1u);
		EXPECT_EQ(game()->GetBM()->GetBases().begin()->second->m_pops.size(), road.pops);
		EXPECT_EQ(m_view.UnitCount(), um->GetUnits().size());
		for (const auto& [id, unit] : um->GetUnits()) {
			if (!m_view.ShowsUnit(id)) {
				ADD_FAILURE() << "the view shows no unit " << id;
				continue;
			}
			const auto tile = m_view.UnitTile(id);
			EXPECT_EQ(tile.first, unit->GetTile()->x) << id;
			EXPECT_EQ(tile.second, unit->GetTile()->y) << id;
			EXPECT_EQ(m_view.UnitForm(id), unit->GetDef()->form) << id;
		}
		for (const auto& [id, base] : game()->GetBM()->GetBases()) {
			if (!m_view.ShowsBase(id)) {
				ADD_FAILURE() << "the view shows no base " << id;
				continue;
			}
			std::vector<uint64_t> forms;
			for (const auto& [pop_id, pop] : base->m_pops) {
				forms.push_back(pop.def->form);
			}
			EXPECT_EQ(m_view.BasePops(id), forms) << id;
		}
	}
}

// A "start" handler that throws fails the initialisation with its text, also
// when the script context belongs to another thread than the game's: the
// loader is hidden, the state unlinked, the map data answered with the error.
// A "start" that throws fails the initialisation, whether it throws before
// the game's own "start" queued its first events or after: those events
// never run, also when the space's owner gets to them before the game thread
// has reset the failed game.
TEST_F(HeadlessGameTest, AThrowingStartHandlerFailsTheInitialisation) {
	for (const bool queued : { false, true }) {
		for (const bool after_events : { false, true }) {
			SCOPED_TRACE(std::string(queued ? "queued" : "at once") + (after_events ? ", after the events" : ""));
			MakeWorld();
			Queue(queued);
			const std::string thrower = "game.on('start', (e) => { throw Broken('no world today'); });";
			LoadScripts(after_events ? thrower : "", after_events ? "" : thrower);
			MT_Response response = Answer(game()->MT_Init());
			ASSERT_EQ(response.result, game::backend::R_SUCCESS);
			game()->DestroyResponse(response);
			response = Answer(game()->MT_GetMapData());
			ASSERT_EQ(response.result, game::backend::R_ERROR);
			EXPECT_EQ(response.data.error_text->rfind("Unhandled exception (Broken): no world today", 0), 0u);
			game()->DestroyResponse(response);
			EXPECT_TRUE(world->LoggedContaining("Initialization failed: "));
			EXPECT_EQ(game()->GetState(), nullptr);
			EXPECT_FALSE(game()->IsStarted());
			const auto requests = Fetch();
			ASSERT_FALSE(requests.empty());
			EXPECT_EQ(requests.back().type, FrontendRequest::FR_LOADER_HIDE);
			EXPECT_EQ(Log(), after_events ? "[ initialize, configure true true, create_world, start ]"
										  : "[ initialize, configure true true, create_world ]");
			EXPECT_TRUE(game()->GetQueuedEvents().empty());
			EXPECT_EQ(world->GetState()->slots->GetSlot(0)->GetBases().size(), 0u);
		}
	}
}

// The download snapshot is built on the game thread as exclusive work of the
// script space: it waits for script work that is running (never writing what
// the managers are in the middle of), but never for the space's owner to come
// to its queue, which may itself be waiting for the game thread. What waits
// in the queue changes the world after the snapshot.
TEST_F(HeadlessGameTest, TheDownloadSnapshotIsBuiltAsExclusiveWork) {
	LoadScripts();
	Start();
	Fetch();
	auto* bm = game()->GetBM();
	ASSERT_EQ(bm->GetBases().size(), 1u);
	const std::string before = game()->SerializeSnapshot();
	Game* const g = game();
	gc::Space* const s = space();
	osk::context::Context* const ctx = world->GetContext();
	const size_t base_id = bm->GetBases().begin()->first;
	const auto despawn = [g, s, ctx, bm, base_id]() {
		const osk::si_t si;
		osk::ExecutionPointer ep;
		g->WithRW([&]() { bm->DespawnBase(s, ctx, si, ep, base_id); });
	};

	// The owner never comes to its queue while the snapshot is built.
	Queue(true);
	s->Accumulate(nullptr, despawn);
	EXPECT_TRUE(game()->BuildDownloadSnapshot() == before);
	EXPECT_EQ(bm->GetBases().size(), 1u);
	Owner();
	EXPECT_TRUE(bm->GetBases().empty());
	const std::string after = game()->SerializeSnapshot();
	ASSERT_NE(after, before);
	Queue(false);

	// Script work running on the owner's thread is waited for, whole.
	std::atomic<bool> inside{ false };
	std::atomic<bool> built{ false };
	std::string during;
	std::thread owner([&]() {
		s->SetOwnerThread(std::this_thread::get_id());
		s->Accumulate(nullptr, [&]() {
			inside = true;
			// The game thread is held off until this work ends.
			for (int i = 0; i < 50 && !built.load(); i++) {
				std::this_thread::sleep_for(std::chrono::milliseconds(2));
			}
			EXPECT_FALSE(built.load());
			g->AdvanceTurn(g->GetTurnId() + 1);
		});
	});
	while (!inside.load()) {
		std::this_thread::yield();
	}
	during = game()->BuildDownloadSnapshot();
	built = true;
	owner.join();
	s->SetOwnerThread(std::this_thread::get_id());
	EXPECT_TRUE(during == game()->SerializeSnapshot());
	EXPECT_FALSE(during == after);
}

// A reset takes the game's bases, production choices and values out of their
// slots, which the next game keeps: its scripts hand the same choices out
// again, and its values start from nothing.
TEST_F(HeadlessGameTest, AResetEmptiesTheSlotsOfTheGame) {
	LoadScripts();
	Start();
	Fetch();
	auto* slot = world->GetState()->slots->GetSlot(0);
	ASSERT_EQ(slot->GetBases().size(), 1u);
	ASSERT_EQ(slot->GetProductionChoices().size(), 1u);
	slot->AddValue("ENERGY", 10.0);
	MT_Response response = Answer(game()->MT_Reset());
	EXPECT_EQ(response.result, game::backend::R_SUCCESS);
	game()->DestroyResponse(response);
	EXPECT_TRUE(slot->GetBases().empty());
	EXPECT_TRUE(slot->GetProductionChoices().empty());
	EXPECT_EQ(slot->FindProductionChoice("psi"), nullptr);
	EXPECT_EQ(slot->GetValue("ENERGY"), 0.0);
	// Nor does the collector's later deletion of the manager touch it.
	world->World().CollectAll();
	EXPECT_TRUE(slot->GetBases().empty());
	// The next game on the same state spawns its base with the choice again.
	game()->SetState(world->GetState());
	world->GetState()->SetGame(game());
	LoadScripts();
	Start();
	const auto requests = Fetch();
	EXPECT_EQ(Find(requests, FrontendRequest::FR_ERROR), nullptr);
	ASSERT_EQ(slot->GetBases().size(), 1u);
	EXPECT_EQ(slot->GetBases().begin()->second->m_production, slot->FindProductionChoice("psi"));
	EXPECT_NE(slot->FindProductionChoice("psi"), nullptr);
}

// The seats whose turn the host ended for a player who left belong to the
// game that the reset ends. The next game here has no turn event, so its
// first turn never begins (which would forget them too): a player gone
// from the same seat has its turn ended all the same.
TEST_F(HeadlessGameTest, AResetForgetsTheTurnsEndedForAbsentPlayers) {
	auto* away = new game::backend::Player("Yang", game::backend::Player::PR_CLIENT, nullptr, "citizen");
	world->GetState()->AddPlayer(away);
	world->GetState()->slots->GetSlot(1)->SetPlayer(away, 0, "");
	const auto times_ended = [&]() {
		const auto lines = world->LogLines();
		return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
			return line.find("Completing the turn of the player who left slot 1") != std::string::npos;
		});
	};
	const auto complete_absent_turns = [&]() {
		world->Run([&](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
			game()->CompleteAbsentTurns(space, ctx, si, ep);
		});
	};
	LoadScripts();
	Start();
	// The first turn asked for it; asked again in the same turn, it does not
	// end the turn twice.
	ASSERT_EQ(times_ended(), 1);
	complete_absent_turns();
	ASSERT_EQ(times_ended(), 1);
	MT_Response response = Answer(game()->MT_Reset());
	EXPECT_EQ(response.result, game::backend::R_SUCCESS);
	game()->DestroyResponse(response);

	game()->SetState(world->GetState());
	world->GetState()->SetGame(game());
	Execute(
		"game.on('configure', (e) => {\n"
		"\te.game.register_event('complete_turn', { validate: (e) => {},\n"
		"\t\tapply: (e) => { e.game.complete_turn(e.data.slot); }, rollback: (e) => {} });\n"
		"});\n");
	Start();
	complete_absent_turns();
	EXPECT_EQ(times_ended(), 2);
}

// A reset while the map is being initialised cancels that step: the
// initialisation fails with the map's text and the reset is answered once the
// map work has returned.
TEST_F(HeadlessGameTest, ResetDuringMapInitialisationCancelsIt) {
	LoadScripts();
	Game::mt_id_t reset = 0;
	g_engine->AddLogListener(this, [&](const std::string& line) {
		if (!reset && line.find("> Initializing map") != std::string::npos) {
			reset = game()->MT_Reset();
		}
	});
	MT_Response response = Answer(game()->MT_Init());
	g_engine->RemoveLogListener(this);
	ASSERT_EQ(response.result, game::backend::R_SUCCESS);
	game()->DestroyResponse(response);
	ASSERT_NE(reset, 0u);
	response = Answer(reset);
	EXPECT_EQ(response.result, game::backend::R_SUCCESS);
	game()->DestroyResponse(response);
	response = Answer(game()->MT_GetMapData());
	ASSERT_EQ(response.result, game::backend::R_ERROR);
	EXPECT_EQ(*response.data.error_text, "Unknown error");
	game()->DestroyResponse(response);
	EXPECT_FALSE(game()->IsStarted());
	EXPECT_EQ(Log(), "[ initialize, configure true true ]");
}

// A second init while a game runs resets it first: the old map and units go
// (the old unit manager, collected later, finds no tiles to leave), the
// handlers are cleared, a new world is made.
TEST_F(HeadlessGameTest, ASecondInitResetsTheRunningGame) {
	LoadScripts();
	Start();
	Fetch();
	// By object id: a freed manager's address may come back at once.
	const auto old_um = game()->GetUM()->GetObjectId();
	const auto map_id = [this]() {
		return static_cast<const osk::GCWrappable*>(game()->GetMap())->GetObjectId();
	};
	const auto old_map = map_id();
	ASSERT_EQ(game()->GetUM()->GetUnits().size(), 1u);
	game()->SetState(world->GetState());
	MT_Response response = Answer(game()->MT_Init());
	ASSERT_EQ(response.result, game::backend::R_SUCCESS);
	game()->DestroyResponse(response);
	EXPECT_TRUE(world->Logged("Resetting map"));
	EXPECT_NE(game()->GetUM()->GetObjectId(), old_um);
	EXPECT_NE(map_id(), old_map);
	world->World().CollectAll();
	response = Answer(game()->MT_GetMapData());
	EXPECT_EQ(response.result, game::backend::R_SUCCESS);
	game()->DestroyResponse(response);
	EXPECT_TRUE(game()->IsRunning());
	// "initialize" still reached the old handlers; the reset took them
	// before "configure".
	const std::string log = Log();
	EXPECT_EQ(log.substr(log.rfind(", turn 2101")), ", turn 2101, initialize ]");
	EXPECT_TRUE(game()->GetUM()->GetUnits().empty());
}

// The tables a map data record points into are read through the module
// while their map lives, and never once it has gone: a client's new
// snapshot, a new game's map (wherever it is allocated), a reset.
TEST_F(HeadlessGameTest, AMapDataRecordIsReadOnlyWhileItsMapLives) {
	LoadScripts();
	const auto take_map_data = [this]() {
		MT_Response response = Answer(game()->MT_Init());
		EXPECT_EQ(response.result, game::backend::R_SUCCESS);
		game()->DestroyResponse(response);
		response = Answer(game()->MT_GetMapData());
		EXPECT_EQ(response.result, game::backend::R_SUCCESS);
		return response;
	};
	size_t reads = 0;
	const auto read = [&reads]() { reads++; };
	const auto readable = [&](const MT_Response& response) {
		const size_t before = reads;
		const bool read_it = game()->ReadMapTables(*response.data.map_data, read);
		EXPECT_EQ(reads, before + (read_it ? 1 : 0));
		return read_it;
	};

	MT_Response first = take_map_data();
	ASSERT_NE(first.data.map_data, nullptr);
	EXPECT_TRUE(readable(first));
	EXPECT_TRUE(readable(first));
	ASSERT_TRUE(game()->ReadSnapshot(game()->SerializeSnapshot()));
	EXPECT_FALSE(readable(first));

	game()->SetState(world->GetState());
	MT_Response second = take_map_data();
	ASSERT_NE(second.data.map_data, nullptr);
	EXPECT_TRUE(readable(second));
	EXPECT_FALSE(readable(first));
	MT_Response response = Answer(game()->MT_Reset());
	EXPECT_EQ(response.result, game::backend::R_SUCCESS);
	game()->DestroyResponse(response);
	EXPECT_FALSE(readable(second));
	EXPECT_FALSE(readable(first));
	game()->DestroyResponse(first);
	game()->DestroyResponse(second);
}

// Tiles the map passes refuse, from a map file, and map settings the
// generator refuses, end the initialisation with a text; the program goes on.
TEST_F(HeadlessGameTest, BadMapsFailTheInitialisation) {
	// A map file with one tile's moisture out of range.
	game::backend::map::tile::Tiles tiles(nullptr, 20, 10);
	tiles.Clear();
	for (auto* tile : tiles.GetTilePointers(nullptr)) {
		tile->moisture = 1;
		tile->rockiness = 1;
	}
	tiles.At(4, 2)->moisture = 5;
	for (auto* tile : tiles.GetTilePointers(nullptr)) {
		tile->Update();
	}
	const std::string path = m_data.Path() + "/bad.tvm";
	std::ofstream(path, std::ios::binary) << tiles.Serialize().ToString();
	struct Case {
		const char* name;
		std::function<void(game::backend::settings::MapSettings&)> settings;
		game::backend::result_t init_result;
		const char* error;
	};
	const Case cases[] = {
		{ "moisture 5",
			[&](game::backend::settings::MapSettings& map) {
				map.type = game::backend::settings::MapSettings::MAP_MAPFILE;
				map.filename = path;
			},
			game::backend::R_SUCCESS, "Map initialization failed: invalid moisture value" },
		{ "negative width", [](game::backend::settings::MapSettings& map) { map.size_x = -4; },
			game::backend::R_ERROR, "Map generation failed: invalid map size ( -4 x 10 )" },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		MakeWorld();
		c.settings(world->GetState()->settings.global.map);
		MT_Response response = Answer(game()->MT_Init());
		EXPECT_EQ(response.result, c.init_result);
		if (response.result == game::backend::R_ERROR) {
			EXPECT_EQ(*response.data.error_text, c.error);
		}
		game()->DestroyResponse(response);
		response = Answer(game()->MT_GetMapData());
		ASSERT_EQ(response.result, game::backend::R_ERROR);
		EXPECT_EQ(*response.data.error_text, c.error);
		game()->DestroyResponse(response);
		EXPECT_FALSE(game()->IsStarted());
		EXPECT_EQ(game()->GetState(), nullptr);
	}
}

// A handler that throws fails its own step, never the program: an
// initialisation step fails the initialisation with the handler's text; a
// turn handler's error goes to the view and the turn goes on.
TEST_F(HeadlessGameTest, ThrowingHandlersFailTheirStepOnly) {
	for (const char* event : { "initialize", "configure", "create_world" }) {
		SCOPED_TRACE(event);
		MakeWorld();
		LoadScripts(std::string("game.on('") + event + "', (e) => { throw Broken('in " + event + "'); });");
		MT_Response response = Answer(game()->MT_Init());
		game()->DestroyResponse(response);
		response = Answer(game()->MT_GetMapData());
		ASSERT_EQ(response.result, game::backend::R_ERROR);
		EXPECT_EQ(response.data.error_text->rfind(std::string("Unhandled exception (Broken): in ") + event, 0), 0u);
		game()->DestroyResponse(response);
		EXPECT_FALSE(game()->IsStarted());
	}
	for (const char* event : { "game.on('turn'", "game.get_um().on('unit_turn'", "game.get_bm().on('base_turn'" }) {
		SCOPED_TRACE(event);
		MakeWorld();
		LoadScripts(std::string("game.on('start', (e) => { ") + event + ", (e) => { throw Broken('bad turn'); }); });");
		Start();
		const auto requests = Fetch();
		const auto* error = Find(requests, FrontendRequest::FR_ERROR);
		ASSERT_NE(error, nullptr);
		EXPECT_EQ(error->data.error.what->rfind("Script error: Unhandled exception (Broken): bad turn", 0), 0u);
		EXPECT_NE(Find(requests, FrontendRequest::FR_TURN_ADVANCE), nullptr);
		EXPECT_EQ(game()->GetTurnId(), 1u);
		EXPECT_TRUE(game()->IsRunning());
	}
}

// A finished animation whose completion fails: the error goes to the view,
// the batch is answered with an error and its other requests are dropped.
TEST_F(HeadlessGameTest, AFailingMoveCompletionIsReported) {
	LoadScripts("game.on('start', (e) => { e.game.register_event('bad_move', { validate: (e) => {}, "
				"rollback: (e) => {}, apply: (e) => { t.unit.move_to_tile(e.game.tm.get_tile(4, 2), () => { "
				"throw Broken('stuck'); }); } }); });");
	Start();
	Fetch();
	Execute("game.event('bad_move', {});");
	const auto moved = Fetch();
	const auto* move = Find(moved, FrontendRequest::FR_UNIT_MOVE);
	ASSERT_NE(move, nullptr);
	BackendRequest finished(BackendRequest::BR_ANIMATION_FINISHED);
	finished.running_animation_id = move->data.unit_move.running_animation_id;
	BackendRequest unknown(BackendRequest::BR_ANIMATION_FINISHED);
	unknown.running_animation_id = 999;
	MT_Response response = Answer(game()->MT_SendBackendRequests({ finished, unknown }));
	EXPECT_EQ(response.result, game::backend::R_ERROR);
	game()->DestroyResponse(response);
	const auto requests = Fetch();
	const auto* error = Find(requests, FrontendRequest::FR_ERROR);
	ASSERT_NE(error, nullptr);
	EXPECT_EQ(error->data.error.what->rfind("Script error: Unhandled exception (Broken): stuck", 0), 0u);
	EXPECT_NE(error->data.error.stacktrace, nullptr);
	EXPECT_TRUE(game()->IsRunning());
}

// The state may delete its players and slots while a game goes on (a reset,
// a connection that ended): the game looks its own slot up anew and finds
// none, rather than one that is gone.
TEST_F(HeadlessGameTest, SlotsTheStateDeletedAreNotUsed) {
	LoadScripts();
	bool cleared = false;
	g_engine->AddLogListener(this, [&](const std::string& line) {
		if (!cleared && line.find("> Initializing map") != std::string::npos) {
			cleared = true;
			world->GetState()->slots->Clear();
		}
	});
	MT_Response response = Answer(game()->MT_Init());
	g_engine->RemoveLogListener(this);
	game()->DestroyResponse(response);
	ASSERT_TRUE(cleared);
	EXPECT_EQ(game()->GetSlot(), nullptr);
	EXPECT_TRUE(game()->IsRunning());
	Fetch();
	EXPECT_TRUE(game()->IsTurnComplete());
}

}  // namespace
