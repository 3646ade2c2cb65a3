#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>

#include "game/FrontendRequest.h"
#include "game/backend/Game.h"
#include "game/backend/Types.h"
#include "game/backend/animation/FramesRow.h"
#include "game/backend/base/PopDef.h"
#include "game/backend/resource/Resource.h"
#include "game/backend/faction/Faction.h"
#include "game/backend/map/Map.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/TileState.h"
#include "game/backend/unit/Def.h"
#include "game/backend/unit/SpriteRender.h"
#include "game/backend/unit/StaticDef.h"
#include "game/frontend/Application.h"
#include "game/frontend/FrontendGame.h"
#include "game/frontend/FrontendMap.h"
#include "game/frontend/FrontendWorld.h"
#include "game/frontend/Game.h"
#include "game/frontend/actor/TileSelection.h"
#include "game/frontend/tile/Tile.h"
#include "game/frontend/tile/TileManager.h"
#include "game/frontend/unit/Unit.h"
#include "game/frontend/unit/UnitManager.h"
#include "input/Event.h"
#include "rr/GetData.h"
#include "scene/actor/Instanced.h"
#include "scene/actor/Mesh.h"
#include "scene/Camera.h"
#include "scene/Scene.h"
#include "types/Buffer.h"
#include "types/mesh/Render.h"
#include "types/texture/Texture.h"

namespace {

using game::FrontendRequest;
using game::backend::MT_Request;
using game::backend::MT_Response;
using game::frontend::Game;

using test::FakeGameModule;
using test::MapData;
using test::TestApplication;

class GameTest : public ::testing::Test {
protected:
	GameTest() {
		world.Graphics().ResizeWindow(1024, 768);
		game = std::make_unique<Game>(&app, nullptr, nullptr, [this]() { starts++; }, [this]() { cancels++; });
	}
	~GameTest() override {
		if (started) {
			game->Stop();
		}
	}

	void Start() {
		game->Start();
		started = true;
	}
	// One main-thread step with the game module answering first.
	void Step() {
		backend.ProcessRequests();
		game->Iterate();
	}
	// Start, answer the init and map data requests, with the map pending once.
	void StartRunning(MapData& map) {
		Start();
		backend.Answer(game::backend::OP_INIT, game::backend::R_SUCCESS);
		backend.Answer(game::backend::OP_GET_MAP_DATA, game::backend::R_PENDING);
		backend.Answer(game::backend::OP_GET_MAP_DATA, game::backend::R_SUCCESS, map.Record());
		Step();
		Step();
		Step();
	}

	// The game module's map, which lists the sprite instances it gave up.
	void GiveUpSprite(const std::string& key, size_t id) {
		core_map = std::make_unique<game::backend::map::Map>(&backend);
		core_map->RemoveSpriteInstance(key, id);
		backend.SetMapForTest(core_map.get());
	}

	FakeGameModule backend;
	std::unique_ptr<game::backend::map::Map> core_map;
	test::FrontendWorld world{ &backend };
	TestApplication app;
	std::unique_ptr<Game> game;
	bool started = false;
	int starts = 0;
	int cancels = 0;
};

input::Event Key(input::key_code_t code, input::key_modifier_t modifiers = input::KM_NONE) {
	input::Event event;
	event.SetType(input::EV_KEY_DOWN);
	event.data.key = { false, code, 0, modifiers };
	return event;
}

TEST_F(GameTest, TheInitRoadWaitsForTheMapThenBuildsTheScene) {
	Start();
	EXPECT_EQ(app.Take(), std::vector<std::string>{ "ShowLoader Starting game" });
	ASSERT_EQ(world.Graphics().scenes.size(), 1u);
	EXPECT_EQ(world.Graphics().scenes[0], game->GetWorldScene());
	EXPECT_EQ(game->GetWorldScene()->GetType(), scene::SCENE_TYPE_WORLD);

	backend.Answer(game::backend::OP_INIT, game::backend::R_SUCCESS);
	backend.Answer(game::backend::OP_GET_MAP_DATA, game::backend::R_PENDING);
	backend.Answer(game::backend::OP_GET_MAP_DATA, game::backend::R_PENDING);
	MapData map(112, 56);
	GiveUpSprite("Terrain_rock [ 1 1 ] [ 100 62 ]", 5);
	backend.Answer(game::backend::OP_GET_MAP_DATA, game::backend::R_SUCCESS, map.Record());
	Step();
	EXPECT_EQ(backend.ops, std::vector<game::backend::op_t>{ game::backend::OP_INIT });
	Step();
	Step();
	EXPECT_FALSE(game->IsInitialized());
	EXPECT_TRUE(app.Take().empty());
	EXPECT_EQ(starts, 0);
	Step();
	EXPECT_TRUE(game->IsInitialized());
	EXPECT_EQ(starts, 1);
	EXPECT_EQ(app.Take(), std::vector<std::string>{ "HideLoader" });
	EXPECT_EQ(backend.ops.size(), 4u);
	EXPECT_TRUE(world.Logged("Initializing game").size() == 1);
	EXPECT_EQ(world.Logged("Sprites count: "), std::vector<std::string>{ "Sprites count: 1" });
	EXPECT_EQ(world.Logged("Sprites instances: "), std::vector<std::string>{ "Sprites instances: 2" });

	// The centre tile is selected, with its frame in the scene.
	auto* selected = game->GetTM()->GetSelectedTile();
	ASSERT_NE(selected, nullptr);
	EXPECT_EQ(selected->GetCoords(), (types::Vec2<size_t>(56, 28)));
	ASSERT_NE(game->GetTileSelection(), nullptr);
	EXPECT_EQ(world.Logged("Selected tile at ").size(), 1u);

	// The terrain sprite, found under the key the map filed it by, with the
	// instance that is still placed.
	auto* rock = game->GetISM()->GetInstancedSpriteByKey("Terrain_rock [ 1 1 ] [ 100 62 ]");
	EXPECT_EQ(rock->cxy, (types::Vec2<uint32_t>(51, 26)));
	EXPECT_TRUE(rock->actor->HasInstance(7));
	EXPECT_FALSE(rock->actor->HasInstance(5));
	EXPECT_EQ(test::InstanceCount(rock), 1u);

	// The camera on a 1024 x 768 window over a 112 x 56 map.
	const auto& v = game->GetViewport();
	EXPECT_EQ(v.width, 1024u);
	EXPECT_EQ(v.height, 544u);
	EXPECT_FLOAT_EQ(v.ratio.y, 768.0f / 544.0f);
	const auto& range = game->GetCameraRange();
	EXPECT_NEAR(range.min_zoom, 2.82f / 57.0f / (768.0f / 544.0f), 1e-6);
	EXPECT_FLOAT_EQ(range.max_zoom, 0.22f);
	EXPECT_NEAR(range.max_position.x, 2.1f, 1e-5);
	EXPECT_NEAR(range.max_position.y, (0.1f - range.min_zoom) * 57 * (768.0f / 544.0f) * 0.1768f, 1e-5);
	EXPECT_EQ(game->GetCameraPosition(), types::Vec3(0.0f, -0.25f, 0.1f));
	const auto& camera = game->GetCamera()->GetPosition();
	EXPECT_NEAR(camera.x, 0.5f / 0.75f, 1e-5);
	EXPECT_NEAR(camera.y, 0.2f / 1.414f + 0.25f / (768.0f / 544.0f), 1e-5);
	EXPECT_NEAR(camera.z, 0.25f / (768.0f / 544.0f) + 0.1f, 1e-5);
	const auto& copies = game->GetWorldScene()->GetWorldInstances();
	ASSERT_EQ(copies.size(), 3u);
	EXPECT_EQ(copies[0], types::Vec3(-56.0f, 0.0f, 0.0f));
	EXPECT_EQ(copies[2], types::Vec3(56.0f, 0.0f, 0.0f));

	// A camera x past the maximum wraps once by the width of the range.
	game->SetCameraPosition({ 2.5f, 0.0f, 0.1f });
	game->UpdateCameraPosition();
	EXPECT_NEAR(game->GetCameraPosition().x, 2.5f - 4.2f, 1e-5);
	// A zoom below the minimum is raised to it.
	game->SetCameraPosition({ 0.0f, 0.0f, 0.001f });
	game->UpdateCameraLimits();
	EXPECT_NEAR(game->GetCameraPosition().z, range.min_zoom, 1e-7);
	EXPECT_EQ(game->GetCameraPosition().y, 0.0f);
}

TEST_F(GameTest, TheCentreTileHasTheParityOfTheMap) {
	MapData map(10, 8);
	StartRunning(map);
	EXPECT_EQ(game->GetTM()->GetSelectedTile()->GetCoords(), (types::Vec2<size_t>(6, 4)));
}

TEST_F(GameTest, AFailedInitLeavesTheGame) {
	Start();
	app.Take();
	backend.Answer(game::backend::OP_INIT, game::backend::R_ERROR, new std::string("no"));
	Step();
	EXPECT_EQ(app.Take(), std::vector<std::string>{ "ShowLoader Exiting game" });
	EXPECT_EQ(cancels, 0);
	Step();
	EXPECT_EQ(app.Take(), std::vector<std::string>{ "HideLoader" });
	EXPECT_EQ(cancels, 1);
	EXPECT_FALSE(game->IsInitialized());
}

// The requests that set the game's pieces up: the faction GAIANS in slot 0,
// its bases drawn from `bases`, and the unit definition MindWorms drawn
// from `units`.
std::vector<FrontendRequest> Pieces(const std::string& bases = "gaians.pcx", const std::string& units = "units.pcx") {
	auto faction = test::FrontendMap::Faction("GAIANS", { 1.0f, 0.0f, 0.5f }, false);
	faction->bases_render.file = bases;
	game::backend::unit::StaticDef def("MindWorms", nullptr, "Mind Worms", game::backend::unit::MT_LAND, 1.0f, 10,
		new game::backend::unit::SpriteRender(units, 2, 233, 100, 75, 53, 284, 102));
	std::vector<FrontendRequest> batch;
	batch.emplace_back(FrontendRequest::FR_FACTION_DEFINE);
	batch.back().data.faction_define.factions = new FrontendRequest::factions_t{ *faction };
	batch.emplace_back(FrontendRequest::FR_SLOT_DEFINE);
	batch.back().data.slot_define.slotdefs = new FrontendRequest::slotdefs_t{ { 0, "GAIANS" } };
	batch.emplace_back(FrontendRequest::FR_UNIT_DEFINE);
	batch.back().data.unit_define.serialized_unitdef =
		new std::string(game::backend::unit::Def::Serialize(&def).ToString());
	return batch;
}

// A green MindWorms unit of slot 0 on (x, y), whole and with its move.
void Spawn(std::vector<FrontendRequest>& batch, size_t id, size_t x, size_t y) {
	batch.emplace_back(FrontendRequest::FR_UNIT_SPAWN);
	auto& s = batch.back().data.unit_spawn;
	s.unit_id = id;
	s.unitdef_id = new std::string("MindWorms");
	s.slot_index = 0;
	s.tile_x = x;
	s.tile_y = y;
	s.movement = 1.0f;
	s.morale = 2;
	s.morale_string = new std::string("Green");
	s.health = 1.0f;
}

TEST_F(GameTest, ABatchIsAppliedInOrder) {
	MapData map(16, 8);
	StartRunning(map);
	auto batch = Pieces();
	Spawn(batch, 11, 2, 2);
	Spawn(batch, 12, 6, 2);
	batch.emplace_back(FrontendRequest::FR_TURN_STATUS);
	batch.back().data.turn_status.status = game::backend::turn::TS_ACTIVE;
	batch.emplace_back(FrontendRequest::FR_TURN_ADVANCE);
	batch.back().data.turn_advance.turn_id = 3;
	backend.batches.push_back(std::move(batch));
	Step();
	Step();
	EXPECT_EQ(game->GetTurnId(), 3u);
	EXPECT_TRUE(game->IsTurnActive());
	ASSERT_NE(game->GetUM()->GetSelectedUnit(), nullptr);
	EXPECT_EQ(game->GetUM()->GetSelectedUnit()->GetId(), 11u);
	EXPECT_EQ(game->GetSlot(0)->GetFaction()->id, "GAIANS");
	EXPECT_EQ(world.Logged("Initializing slot: "), std::vector<std::string>{ "Initializing slot: 0" });

	// ENTER completes the turn only once the turn is complete.
	EXPECT_FALSE(game->HandleMapInput(Key(input::K_ENTER)));
	EXPECT_TRUE(game->IsTurnActive());
	std::vector<FrontendRequest> complete;
	complete.emplace_back(FrontendRequest::FR_TURN_STATUS);
	complete.back().data.turn_status.status = game::backend::turn::TS_TURN_COMPLETE;
	backend.batches.push_back(std::move(complete));
	Step();
	Step();
	app.Take();
	EXPECT_FALSE(game->HandleMapInput(Key(input::K_ENTER, input::KM_SHIFT)));
	EXPECT_TRUE(game->IsTurnActive());
	EXPECT_FALSE(game->HandleMapInput(Key(input::K_ENTER)));
	EXPECT_FALSE(game->IsTurnActive());
	EXPECT_EQ(app.Take(), std::vector<std::string>{ "WithOSK" });

	// A direction key with a unit selected adds a game event for it.
	EXPECT_TRUE(game->HandleMapInput(Key(input::K_LEFT)));
	EXPECT_EQ(app.Take(), std::vector<std::string>{ "WithOSK" });
	EXPECT_FALSE(game->HandleMapInput(Key(input::K_KP_CENTER)));
	EXPECT_FALSE(game->HandleMapInput(Key(input::K_SPACE)));
	EXPECT_EQ(app.Take(), std::vector<std::string>{ "WithOSK" });

	// Once an exit has begun the game thread resets the game, deleting what
	// the events would name: the keys reach the game no more.
	game->CancelGame();
	EXPECT_EQ(game->GetGame(), nullptr);
	EXPECT_EQ(app.Take(), std::vector<std::string>{ "ShowLoader Exiting game" });
	EXPECT_TRUE(game->HandleMapInput(Key(input::K_LEFT)));
	EXPECT_FALSE(game->HandleMapInput(Key(input::K_SPACE)));
	EXPECT_TRUE(app.Take().empty());
	Step();
	EXPECT_EQ(cancels, 1);
}

TEST_F(GameTest, DirectionKeysMoveTheTileSelection) {
	MapData map(16, 8);
	StartRunning(map);
	auto* start = game->GetTM()->GetSelectedTile();
	EXPECT_EQ(start->GetCoords(), (types::Vec2<size_t>(8, 4)));
	EXPECT_TRUE(game->HandleMapInput(Key(input::K_LEFT)));
	EXPECT_EQ(game->GetTM()->GetSelectedTile()->GetCoords(), (types::Vec2<size_t>(6, 4)));
	EXPECT_TRUE(game->HandleMapInput(Key(input::K_KP_RIGHT_UP)));
	EXPECT_EQ(game->GetTM()->GetSelectedTile()->GetCoords(), (types::Vec2<size_t>(7, 3)));
	// Across the seam and against the pole.
	game->SetSelectionMode(Game::SM_TILE);
	game->SelectTileOrUnit(game->GetTM()->GetTile(0, 0), 0);
	EXPECT_TRUE(game->HandleMapInput(Key(input::K_HOME)));
	EXPECT_EQ(game->GetTM()->GetSelectedTile()->GetCoords(), (types::Vec2<size_t>(0, 0)));
	EXPECT_TRUE(game->HandleMapInput(Key(input::K_KP_LEFT)));
	EXPECT_EQ(game->GetTM()->GetSelectedTile()->GetCoords(), (types::Vec2<size_t>(14, 0)));
	EXPECT_FALSE(game->HandleMapInput(Key(input::K_LEFT, input::KM_CTRL)));
	EXPECT_EQ(game->GetTM()->GetSelectedTile()->GetCoords(), (types::Vec2<size_t>(14, 0)));
	EXPECT_NE(game->GetTileSelection(), nullptr);
}

// Clicks pick through the renderer: the map asks the terrain's data mesh for
// the pixel under the pointer (rows counted from the bottom), and the answer
// names the tile. A second click before the answer replaces the first.
TEST_F(GameTest, AClickPicksTheTileTheRendererNames) {
	MapData map(16, 8);
	StartRunning(map);
	auto* terrain = game->GetTerrainActor()->GetMeshActor();
	const auto click = [](int64_t x, int64_t y) {
		input::Event event;
		event.SetType(input::EV_MOUSE_DOWN);
		event.data.mouse.x = x;
		event.data.mouse.y = y;
		event.data.mouse.button = input::MB_LEFT;
		return event;
	};
	EXPECT_FALSE(game->HandleMapInput(click(100, 200)));
	EXPECT_FALSE(game->HandleMapInput(click(300, 400)));
	auto pending = terrain->RR_GetPending<rr::GetData>();
	ASSERT_EQ(pending.size(), 1u);
	EXPECT_EQ(pending[0]->GetX(), 300u);
	EXPECT_EQ(pending[0]->GetY(), 768u - 400u);
	EXPECT_EQ(game->GetSelectionMode(), Game::SM_OBJECT);
	Step();
	EXPECT_EQ(game->GetTM()->GetSelectedTile()->GetCoords(), (types::Vec2<size_t>(8, 4)));
	// The tile (5, 3) is value 3 x 16 + 5 + 1; outside an active turn the
	// click selects the tile itself and centres the view on it.
	pending[0]->SetValue(3 * 16 + 5 + 1);
	pending[0]->SetProcessed();
	Step();
	EXPECT_EQ(game->GetTM()->GetSelectedTile()->GetCoords(), (types::Vec2<size_t>(5, 3)));
	EXPECT_EQ(game->GetSelectionMode(), Game::SM_TILE);
	EXPECT_TRUE(game->IsScrolling());
	// No tile under the pointer, or a value that names none (past the
	// last row, or a place of the grid that holds no tile): nothing changes.
	for (const uint32_t value : { 0u, 8 * 16 + 1u, 3 * 16 + 4 + 1u }) {
		SCOPED_TRACE(value);
		EXPECT_FALSE(game->HandleMapInput(click(10, 10)));
		pending = terrain->RR_GetPending<rr::GetData>();
		ASSERT_EQ(pending.size(), 1u);
		if (value) {
			pending[0]->SetValue(value);
		}
		pending[0]->SetProcessed();
		Step();
		EXPECT_EQ(game->GetTM()->GetSelectedTile()->GetCoords(), (types::Vec2<size_t>(5, 3)));
	}
	// Below the world view lies the bottom bar: no request.
	EXPECT_FALSE(game->HandleMapInput(click(300, 600)));
	EXPECT_TRUE(terrain->RR_GetPending<rr::GetData>().empty());
}

TEST_F(GameTest, QuitEndsTheBatchAndReturnsToTheMainMenu) {
	MapData map(16, 8);
	StartRunning(map);
	std::vector<FrontendRequest> batch;
	batch.emplace_back(FrontendRequest::FR_LOADER_TEXT);
	batch.back().data.loader_text.text = new std::string("Working");
	batch.emplace_back(FrontendRequest::FR_QUIT);
	batch.emplace_back(FrontendRequest::FR_LOADER_TEXT);
	batch.back().data.loader_text.text = new std::string("Never");
	backend.batches.push_back(std::move(batch));
	app.Take();
	Step();
	EXPECT_EQ(app.Take(), (std::vector<std::string>{ "SetLoaderText Working", "ShowLoader Exiting game" }));
	Step();
	EXPECT_EQ(app.Take(), (std::vector<std::string>{ "HideLoader", "ReturnToMainMenu" }));
}

// A file that a definition names and that fails to load fails the game:
// the loader's text stands in the error popup, neither the rest of the batch
// nor a later one is applied, and closing the popup leaves the game by the
// road of a quit, back to the main menu.
TEST_F(GameTest, AFileThatFailsToLoadFailsTheGame) {
	using game::backend::animation::FramesRow;
	const auto animation = [](const std::string& file, const std::string& sound) {
		std::vector<FrontendRequest> batch;
		const FramesRow def("BOOM", file, 2, 394, 43, 47, 21, 23, 2, 16, 16, 1.0f, 0.8f, 250, sound);
		batch.emplace_back(FrontendRequest::FR_ANIMATION_DEFINE);
		batch.back().data.animation_define.serialized_animation =
			new std::string(game::backend::animation::Def::Serialize(&def).ToString());
		batch.emplace_back(FrontendRequest::FR_ANIMATION_SHOW);
		batch.back().data.animation_show.animation_id = new std::string("BOOM");
		batch.back().data.animation_show.running_animation_id = 5;
		return batch;
	};
	const std::string unresolved = "could not resolve resource (path does not exist or is not a file: ";
	struct Case {
		const char* what;
		std::function<std::vector<FrontendRequest>()> batch;
		std::string error;
	} cases[] = {
		{ "a unit's picture",
			[]() {
				auto batch = Pieces("gaians.pcx", "nosuch.pcx");
				Spawn(batch, 11, 2, 2);
				return batch;
			},
			"could not load texture: nosuch.pcx" },
		{ "an animation's frames", [&]() { return animation("nosuch.pcx", "psi attack.wav"); },
			"could not load texture: nosuch.pcx" },
		{ "an animation's sound", [&]() { return animation("xi.pcx", "nosuch.wav"); }, unresolved + "nosuch.wav)" },
		{ "a faction's bases",
			[]() {
				auto batch = Pieces("nosuch.pcx");
				batch.emplace_back(FrontendRequest::FR_BASE_SPAWN);
				auto& spawn = batch.back().data.base_spawn;
				spawn.base_id = 3;
				spawn.tile_x = 2;
				spawn.tile_y = 2;
				spawn.name = new std::string("Base");
				return batch;
			},
			"could not load texture: nosuch.pcx" },
		{ "a pop's picture",
			[]() {
				std::vector<FrontendRequest> batch;
				const game::backend::base::PopDef def("TALENT", "Talent", { { "nosuch.pcx", 0, 0, 1, 1 } }, {}, 0);
				batch.emplace_back(FrontendRequest::FR_BASE_POP_DEFINE);
				batch.back().data.base_pop_define.serialized_popdef = new std::string(def.Serialize().ToString());
				return batch;
			},
			"could not load texture: nosuch.pcx" },
		{ "a resource's pictures",
			[]() {
				std::vector<FrontendRequest> batch;
				const game::backend::resource::Resource def("PSI", "Psi", { "nosuch.pcx", { { 1, 1, 10, 10 } } });
				batch.emplace_back(FrontendRequest::FR_RESOURCE_DEFINE);
				batch.back().data.resource_define.serialized_resource = new std::string(def.Serialize().ToString());
				return batch;
			},
			"could not load texture: nosuch.pcx" },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		if (started) {
			game->Stop();
		}
		game = std::make_unique<Game>(&app, nullptr, nullptr, nullptr, nullptr);
		MapData map(16, 8);
		StartRunning(map);
		auto batch = c.batch();
		batch.emplace_back(FrontendRequest::FR_LOADER_TEXT);
		batch.back().data.loader_text.text = new std::string("Never");
		backend.batches.push_back(std::move(batch));
		std::vector<FrontendRequest> later;
		later.emplace_back(FrontendRequest::FR_LOADER_TEXT);
		later.back().data.loader_text.text = new std::string("Later");
		backend.batches.push_back(std::move(later));
		app.Take();
		for (int i = 0; i < 4; i++) {
			Step();
		}
		EXPECT_EQ(app.Take(), std::vector<std::string>{ "ShowError " + c.error });
		EXPECT_TRUE(game->IsFailed());
		EXPECT_EQ(backend.batches.size(), 1u);
		backend.batches.clear();
		ASSERT_TRUE(app.on_close);
		app.on_close();
		EXPECT_EQ(app.Take(), std::vector<std::string>{ "ShowLoader Exiting game" });
		Step();
		EXPECT_EQ(app.Take(), (std::vector<std::string>{ "HideLoader", "ReturnToMainMenu" }));
	}
}

// The error popup may outlive its game: closed once that game has stopped,
// or after the next one began, it leaves no game, neither the old one (its
// module gone) nor the new one.
TEST_F(GameTest, TheErrorPopupClosedAfterItsGameTouchesNoGame) {
	for (const bool next_game : { false, true }) {
		SCOPED_TRACE(next_game);
		if (started) {
			game->Stop();
		}
		game = std::make_unique<Game>(&app, nullptr, nullptr, nullptr, nullptr);
		MapData map(16, 8);
		StartRunning(map);
		std::vector<FrontendRequest> batch;
		batch.emplace_back(FrontendRequest::FR_ERROR);
		batch.back().data.error.what = new std::string("Script failed");
		backend.batches.push_back(std::move(batch));
		Step();
		Step();
		ASSERT_TRUE(app.on_close);
		const auto close = app.on_close;
		game->Stop();
		started = false;
		if (next_game) {
			game = std::make_unique<Game>(&app, nullptr, nullptr, nullptr, nullptr);
			MapData next(16, 8);
			StartRunning(next);
		}
		app.Take();
		const size_t ops = backend.ops.size();
		close();
		Step();
		EXPECT_TRUE(app.Take().empty());
		EXPECT_EQ(std::count(backend.ops.begin() + ops, backend.ops.end(), game::backend::OP_RESET), 0);
		if (next_game) {
			EXPECT_TRUE(game->IsInitialized());
		}
	}
}

TEST_F(GameTest, UnknownRequestsAreFatal) {
	MapData map(16, 8);
	StartRunning(map);
	std::vector<FrontendRequest> batch;
	batch.emplace_back(static_cast<FrontendRequest::request_type_t>(33));
	backend.batches.push_back(std::move(batch));
	try {
		Step();
		FAIL() << "no error";
	} catch (const std::runtime_error& e) {
		EXPECT_STREQ(e.what(), "unexpected frontend request type: 33");
	}
}

// Deleted without a stop, the module still lets go of what it made: the
// world scene leaves the renderer (and the sanitizer finds no leak).
TEST_F(GameTest, DeletedWithoutAStopItStillLetsGo) {
	MapData map(16, 8);
	StartRunning(map);
	started = false;
	game.reset();
	EXPECT_EQ(world.Logged("WARNING: game task destroyed while still running").size(), 1u);
	EXPECT_TRUE(world.Graphics().scenes.empty());
}

TEST_F(GameTest, StopBeforeTheMapLeavesNothingBehind) {
	Start();
	game->Stop();
	started = false;
	EXPECT_TRUE(world.Graphics().scenes.empty());
	EXPECT_EQ(game->GetTM(), nullptr);
}

}  // namespace
