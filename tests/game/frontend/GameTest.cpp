#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include <memory>
#include <optional>
#include <stdexcept>

#include "game/FrontendRequest.h"
#include "game/backend/Game.h"
#include "game/backend/State.h"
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
#include "game/frontend/base/Base.h"
#include "game/frontend/base/BaseManager.h"
#include "game/frontend/base/PopDef.h"
#include "game/frontend/faction/Faction.h"
#include "game/frontend/faction/FactionManager.h"
#include "game/frontend/resource/ResourceManager.h"
#include "game/frontend/sprite/InstancedSprite.h"
#include "game/frontend/tile/Tile.h"
#include "game/frontend/tile/TileManager.h"
#include "game/frontend/unit/Unit.h"
#include "game/frontend/unit/UnitManager.h"
#include "gc/Space.h"
#include "input/Event.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/callable/Native.h"
#include "osk/context/GlobalContext.h"
#include "osk/value/Object.h"
#include "osk/value/Undefined.h"
#include "rr/GetData.h"
#include "scene/actor/Instanced.h"
#include "scene/actor/Mesh.h"
#include "scene/Camera.h"
#include "scene/Scene.h"
#include "support/ErrorOf.h"
#include "support/InputEvents.h"
#include "support/TempDir.h"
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

	// A map of the game module that has given up a sprite instance of its
	// own: what the module holds by now, which need not be the map of the
	// data being answered.
	void GiveUpSpriteOnTheLiveMap(const std::string& key, size_t id) {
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
	return test::KeyEvent(code, 0, modifiers);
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
	GiveUpSpriteOnTheLiveMap("Terrain_rock [ 1 1 ] [ 100 62 ]", 7);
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
	// instance that is still placed: the removals come with the data, as
	// the instances do, whatever the game module's map lists meanwhile.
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

// The form the game would give MindWorms: requests name it by this.
constexpr uint64_t kMindWorms = 1001;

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
	batch.back().data.unit_define.form = kMindWorms;
	return batch;
}

// A green MindWorms unit of slot 0 on (x, y), whole and with its move.
void Spawn(std::vector<FrontendRequest>& batch, size_t id, size_t x, size_t y) {
	batch.emplace_back(FrontendRequest::FR_UNIT_SPAWN);
	auto& s = batch.back().data.unit_spawn;
	s.unit_id = id;
	s.unitdef_id = new std::string("MindWorms");
	s.unitdef_form = kMindWorms;
	s.slot_index = 0;
	s.tile_x = x;
	s.tile_y = y;
	s.movement = 1.0f;
	s.morale = 2;
	s.morale_string = new std::string("Green");
	s.health = 1.0f;
}

// Base 3, "Base", of seat 0 on the tile at 2, 2.
void SpawnBase(std::vector<FrontendRequest>& batch) {
	batch.emplace_back(FrontendRequest::FR_BASE_SPAWN);
	auto& spawn = batch.back().data.base_spawn;
	spawn.base_id = 3;
	spawn.tile_x = 2;
	spawn.tile_y = 2;
	spawn.name = new std::string("Base");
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
		return test::MouseEvent(input::EV_MOUSE_DOWN, x, y, input::MB_LEFT);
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
	// Errors of the batch are not shown once the game is being left, but
	// none goes unheard: each is logged as a shown one is.
	batch.emplace_back(FrontendRequest::FR_ERROR);
	batch.back().data.error.what = new std::string("Rules broke");
	batch.back().data.error.stacktrace = new std::string("Rules broke at rules.js:3");
	batch.emplace_back(FrontendRequest::FR_ERROR);
	batch.back().data.error.what = new std::string("Rules broke again");
	backend.batches.push_back(std::move(batch));
	app.Take();
	world.Clear();
	Step();
	EXPECT_EQ(app.Take(), (std::vector<std::string>{ "SetLoaderText Working", "ShowLoader Exiting game" }));
	EXPECT_EQ(world.Logged("Rules broke"),
		(std::vector<std::string>{ "Rules broke at rules.js:3", "Rules broke again" }));
	Step();
	EXPECT_EQ(app.Take(), (std::vector<std::string>{ "HideLoader", "ReturnToMainMenu" }));
}

// A file that a definition names and that fails to load fails the game, as
// does any request the view cannot apply (one that names a form, a seat or
// a tile it does not hold): the text stands in the error popup, neither the
// rest of the batch nor a later one is applied, and closing the popup leaves
// the game by the road of a quit, back to the main menu. Nothing ends the
// program.
TEST_F(GameTest, ARequestTheViewCannotApplyFailsTheGame) {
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
				SpawnBase(batch);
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
		{ "a unit of a form never shown",
			[]() {
				auto batch = Pieces();
				Spawn(batch, 11, 2, 2);
				batch.back().data.unit_spawn.unitdef_form = kMindWorms + 1;
				return batch;
			},
			"unit 11 of a definition never shown: MindWorms" },
		{ "a unit of a seat never defined",
			[]() {
				auto batch = Pieces();
				Spawn(batch, 11, 2, 2);
				batch.back().data.unit_spawn.slot_index = 4;
				return batch;
			},
			"slot 4 was never defined" },
		{ "a unit off the map",
			[]() {
				auto batch = Pieces();
				Spawn(batch, 11, 40, 2);
				return batch;
			},
			"no tile at [ 40 2 ]" },
		{ "a pop of a form never shown",
			[]() {
				auto batch = Pieces();
				SpawnBase(batch);
				batch.emplace_back(FrontendRequest::FR_BASE_UPDATE);
				batch.back().data.base_update = { 3, 0, new std::string("GAIANS"), new std::string("Base"),
					new FrontendRequest::pops_t{ { "WORKER", 0, 77 } } };
				return batch;
			},
			"base 3 holds a pop of a definition never shown: WORKER" },
		{ "a request of an unknown kind",
			[]() {
				std::vector<FrontendRequest> batch;
				batch.emplace_back(static_cast<FrontendRequest::request_type_t>(33));
				return batch;
			},
			"unexpected frontend request type: 33" },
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
		world.Clear();
		auto batch = c.batch();
		batch.emplace_back(FrontendRequest::FR_LOADER_TEXT);
		batch.back().data.loader_text.text = new std::string("Never");
		batch.emplace_back(FrontendRequest::FR_ERROR);
		batch.back().data.error.what = new std::string("Rules broke");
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
		// The batch's error after the failure is logged, not shown.
		EXPECT_EQ(world.Logged("Rules broke"), std::vector<std::string>{ "Rules broke" });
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

// A picture of the installation that the map scene draws with and that
// fails to load when the map arrives fails the game the same way: no scene
// stays, the loader's text stands in the popup, and closing it quits.
TEST_F(GameTest, AnInstallationPictureThatFailsToLoadFailsTheMapScene) {
	world.Install().Remove("ter1.pcx");
	MapData map(16, 8);
	StartRunning(map);
	EXPECT_FALSE(game->IsInitialized());
	EXPECT_TRUE(game->IsFailed());
	const auto calls = app.Take();
	ASSERT_EQ(calls.size(), 3u);
	EXPECT_EQ(calls[2].substr(0, 10), "ShowError ");
	EXPECT_NE(calls[2].find("ter1.pcx"), std::string::npos) << calls[2];
	EXPECT_EQ(game->GetTerrainActor(), nullptr);
	EXPECT_EQ(game->GetCamera(), nullptr);
	ASSERT_TRUE(app.on_close);
	app.on_close();
	Step();
	EXPECT_EQ(app.Take(), (std::vector<std::string>{ "ShowLoader Exiting game", "HideLoader", "ReturnToMainMenu" }));
}

// The installation's fonts of base names and badges load with the first
// seat: one that fails to load fails the game the same way, not its start.
TEST_F(GameTest, ABaseFontThatFailsToLoadFailsTheGame) {
	world.Install().Remove("arialnb.ttf");
	MapData map(16, 8);
	ASSERT_NO_THROW(StartRunning(map));
	EXPECT_FALSE(game->IsFailed());
	backend.batches.push_back(Pieces());
	app.Take();
	Step();
	const auto calls = app.Take();
	ASSERT_EQ(calls.size(), 1u);
	EXPECT_EQ(calls[0].substr(0, 10), "ShowError ");
	EXPECT_NE(calls[0].find("arialnb.ttf"), std::string::npos) << calls[0];
	EXPECT_TRUE(game->IsFailed());
	ASSERT_TRUE(app.on_close);
	app.on_close();
	Step();
	EXPECT_EQ(app.Take(), (std::vector<std::string>{ "ShowLoader Exiting game", "HideLoader", "ReturnToMainMenu" }));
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

// Requests as the game module packs them.
FrontendRequest Request(FrontendRequest::request_type_t type) {
	return FrontendRequest(type);
}
std::string* Text(const std::string& text) {
	return new std::string(text);
}
FrontendRequest AnimationShow(const std::string& def, size_t running_id) {
	auto r = Request(FrontendRequest::FR_ANIMATION_SHOW);
	r.data.animation_show.animation_id = Text(def);
	r.data.animation_show.running_animation_id = running_id;
	r.data.animation_show.render_coords = { 1.0f, 1.0f, 0.1f };
	return r;
}
FrontendRequest UnitMove(size_t unit_id, size_t running_id, size_t x, size_t y) {
	auto r = Request(FrontendRequest::FR_UNIT_MOVE);
	r.data.unit_move = { unit_id, running_id, x, y };
	return r;
}
FrontendRequest UnitSpawn(size_t id, size_t x, size_t y) {
	std::vector<FrontendRequest> batch;
	Spawn(batch, id, x, y);
	return batch.back();
}
// The default scripts' psi attack: 250 ms.
game::backend::animation::FramesRow Attack() {
	return game::backend::animation::FramesRow("ATTACK_PSI", "xi.pcx", 2, 394, 43, 47, 21, 23, 2, 16, 16, 1.0f, 0.8f,
		250, "psi attack.wav");
}

// Everything a game needs before its units walk: its pieces and the psi
// attack, then the turn begins.
void Define(Game* game) {
	for (const auto& request : Pieces()) {
		game->ProcessRequest(request);
	}
	const auto attack = Attack();
	auto animation = Request(FrontendRequest::FR_ANIMATION_DEFINE);
	animation.data.animation_define.serialized_animation =
		Text(game::backend::animation::Def::Serialize(&attack).ToString());
	game->ProcessRequest(animation);
	auto status = Request(FrontendRequest::FR_TURN_STATUS);
	status.data.turn_status.status = game::backend::turn::TS_ACTIVE;
	game->ProcessRequest(status);
}

// A script space for the game module while it lives: the events the view
// raises on the game reach a handler that notes each, with its arguments.
class GameTestScripts {
public:
	GameTestScripts(game::backend::Game* game, const std::string& event)
		: m_game(game)
		, m_event(event)
		, m_osk(std::make_unique<osk::OSK>())
		, m_ctx(m_osk->CreateGlobalContext("")) {
		auto* space = m_osk->GetGCSpace();
		space->Accumulate(m_osk.get(), [&]() {
			m_state = new game::backend::State(space, m_ctx, nullptr, m_prefix.Path() + "/");
			m_osk->Persist(m_state);
			m_handler = new osk::callable::Native(space, m_ctx,
				[this](gc::Space* space, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
					const std::vector<osk::Value*>& arguments) -> osk::Value* {
					std::string line = m_event;
					for (const auto& [key, value] : static_cast<const osk::value::Object*>(arguments.at(0))->GetProperties()) {
						line += " " + key + " " + value->ToString();
					}
					heard.push_back(line);
					return new osk::value::Undefined(space);
				});
			m_osk->Persist(m_handler);
			osk::ExecutionPointer ep;
			m_game->On(space, m_ctx, {}, ep, m_event, m_handler);
		});
		m_game->SetState(m_state);
	}
	~GameTestScripts() {
		m_game->SetState(nullptr);
		m_osk->GetGCSpace()->Accumulate(m_osk.get(), [&]() {
			osk::ExecutionPointer ep;
			m_game->Off(m_osk->GetGCSpace(), m_ctx, {}, ep, m_event, 0);
		});
		m_osk->Unpersist(m_handler);
		m_osk->Unpersist(m_state);
	}

	std::vector<std::string> heard;

private:
	game::backend::Game* const m_game;
	const std::string m_event;
	test::TempDir m_prefix;
	std::unique_ptr<osk::OSK> m_osk;
	osk::context::Context* const m_ctx;
	game::backend::State* m_state = nullptr;
	osk::callable::Native* m_handler = nullptr;
};

// Every kind of request, one after another in an order a game could send
// them, each with what it does to the view.
TEST_F(GameTest, EveryRequestKindHasItsEffect) {
	MapData map(16, 8);
	StartRunning(map);
	app.Take();
	world.Clear();
	// The view centres a tile: once the move has ended, the camera stands
	// over it (the map's middle, tile (8, 4), lies at the camera's 0).
	const auto centred_on = [&](size_t x, size_t y) {
		world.clock.Advance(200);
		Step();
		const auto& c = game->GetTM()->GetTile(x, y)->GetRenderData().coords;
		const auto& p = game->GetCameraPosition();
		return std::fabs(p.x + c.x * game->GetViewport().window_aspect * p.z) < 1e-4f;
	};
	game::backend::map::tile::Tile updated_tile;
	updated_tile.x = 4;
	updated_tile.y = 2;
	game::backend::map::tile::TileState updated_state;
	for (auto& layer : updated_state.layers) {
		layer.coords.center = { 7.0f, 8.0f, 0.5f };
	}
	game::backend::base::PopDef worker(
		"WORKER", "Worker", { { "aliencit.pcx", 1, 1, 20, 30 } }, { { "aliencit.pcx", 40, 1, 20, 30 } }, 1);
	const game::backend::resource::Resource nutrients(
		"NUTRIENTS", "Nutrients", { "newicons.pcx", { { 184, 314, 201, 331 }, { 223, 312, 245, 334 } } });
	types::Buffer no_resource;
	no_resource.WriteString("newicons.pcx");
	for (const int64_t v : { 2, 175, 22, 194 }) {
		no_resource.WriteInt(v);
	}

	std::optional<GameTestScripts> scripts;
	struct Row {
		FrontendRequest::request_type_t type;
		std::function<void(FrontendRequest& r)> fill;
		std::function<void()> check;
	};
	const std::vector<Row> rows = {
		// The pieces come as the faction, its slot and the unit definition.
		{ FrontendRequest::FR_FACTION_DEFINE, [](FrontendRequest& r) { r = Pieces()[0]; },
			[&]() { EXPECT_EQ(game->GetFM()->GetFactionById("GAIANS")->id, "GAIANS"); } },
		{ FrontendRequest::FR_SLOT_DEFINE, [](FrontendRequest& r) { r = Pieces()[1]; },
			[&]() {
				EXPECT_EQ(game->GetSlot(0)->GetFaction()->id, "GAIANS");
				EXPECT_NE(game->GetUM()->GetSlotBadges(0), nullptr);
				EXPECT_NE(game->GetBM()->GetSlotBadges(0), nullptr);
			} },
		// Units of it can be spawned now.
		{ FrontendRequest::FR_UNIT_DEFINE, [](FrontendRequest& r) { r = Pieces()[2]; }, [&]() {} },
		{ FrontendRequest::FR_UNIT_SPAWN, [](FrontendRequest& r) { r = UnitSpawn(11, 2, 2); },
			[&]() {
				auto* unit = game->GetUM()->GetUnitById(11);
				ASSERT_NE(unit, nullptr);
				EXPECT_EQ(unit->GetTile()->GetCoords(), (types::Vec2<size_t>(2, 2)));
				EXPECT_EQ(unit->GetMoraleString(), "Green");
			} },
		{ FrontendRequest::FR_TURN_STATUS,
			[](FrontendRequest& r) { r.data.turn_status.status = game::backend::turn::TS_ACTIVE; },
			[&]() {
				EXPECT_TRUE(game->IsTurnActive());
				EXPECT_EQ(game->GetTurnStatus(), game::backend::turn::TS_ACTIVE);
				// The turn's first unit is selected.
				EXPECT_EQ(game->GetUM()->GetSelectedUnit(), game->GetUM()->GetUnitById(11));
			} },
		// Every seat's interface hears of the new turn and its year.
		{ FrontendRequest::FR_TURN_ADVANCE,
			[&](FrontendRequest& r) {
				r.data.turn_advance.turn_id = 4;
				scripts.emplace(&backend, "turn_advance");
			},
			[&]() {
				EXPECT_EQ(game->GetTurnId(), 4u);
				EXPECT_EQ(scripts->heard, std::vector<std::string>{ "turn_advance turn 4 year 2104" });
				scripts.reset();
			} },
		{ FrontendRequest::FR_UNIT_UPDATE, [](FrontendRequest& r) { r.data.unit_update = { 11, 0.5f, 0.25f, 2, 2, {} }; },
			[&]() {
				EXPECT_FLOAT_EQ(game->GetUM()->GetUnitById(11)->GetMovement(), 0.5f);
				EXPECT_FLOAT_EQ(game->GetUM()->GetUnitById(11)->GetHealth(), 0.25f);
			} },
		{ FrontendRequest::FR_TILE_SELECT, [](FrontendRequest& r) { r.data.tile_select = { 5, 3 }; },
			[&]() {
				EXPECT_EQ(game->GetTM()->GetSelectedTile()->GetCoords(), (types::Vec2<size_t>(5, 3)));
				EXPECT_EQ(game->GetSelectionMode(), Game::SM_TILE);
				EXPECT_EQ(game->GetUM()->GetSelectedUnit(), nullptr);
				EXPECT_NE(game->GetTileSelection(), nullptr);
			} },
		{ FrontendRequest::FR_UNIT_SELECT, [](FrontendRequest& r) { r.data.unit_select.unit_id = 11; },
			[&]() {
				EXPECT_EQ(game->GetUM()->GetSelectedUnit(), game->GetUM()->GetUnitById(11));
				EXPECT_TRUE(centred_on(2, 2));
			} },
		{ FrontendRequest::FR_UPDATE_TILES,
			[&](FrontendRequest& r) {
				r.data.update_tiles.tile_updates = new FrontendRequest::tile_updates_t{ { &updated_tile, &updated_state } };
			},
			[&]() {
				EXPECT_EQ(game->GetTM()->GetTile(4, 2)->GetRenderData().coords, types::Vec3(7.0f, 8.0f, 0.5f));
				EXPECT_EQ(world.Logged("Updating tile: "), std::vector<std::string>{ "Updating tile: [ 4 2 ]" });
			} },
		{ FrontendRequest::FR_ANIMATION_DEFINE,
			[](FrontendRequest& r) {
				const auto attack = Attack();
				r.data.animation_define.serialized_animation =
					Text(game::backend::animation::Def::Serialize(&attack).ToString());
			},
			[&]() {
				EXPECT_EQ(world.Logged("Defining animation definition: "),
					std::vector<std::string>{ "Defining animation definition: ATTACK_PSI" });
			} },
		{ FrontendRequest::FR_ANIMATION_SHOW, [](FrontendRequest& r) { r = AnimationShow("ATTACK_PSI", 7); },
			[&]() { EXPECT_EQ(game->GetRunningAnimations().count(7), 1u); } },
		// Taken down unanswered.
		{ FrontendRequest::FR_ANIMATION_ABORT, [](FrontendRequest& r) { r.data.animation_abort.running_animation_id = 7; },
			[&]() {
				EXPECT_TRUE(game->GetRunningAnimations().empty());
				EXPECT_TRUE(game->GetBackendRequests().empty());
			} },
		// The unit walks over; once there, the game hears the move ended.
		{ FrontendRequest::FR_UNIT_MOVE, [](FrontendRequest& r) { r = UnitMove(11, 9, 3, 3); },
			[&]() {
				for (int i = 0; i < 100 && game->GetUM()->GetUnitById(11)->GetTile()->GetCoords() != types::Vec2<size_t>(3, 3);
					 i++) {
					world.clock.Advance(20);
					game->Iterate();
				}
				EXPECT_EQ(game->GetUM()->GetUnitById(11)->GetTile()->GetCoords(), (types::Vec2<size_t>(3, 3)));
				ASSERT_EQ(game->GetBackendRequests().size(), 1u);
				EXPECT_EQ(game->GetBackendRequests()[0].running_animation_id, 9u);
				Step();
				Step();
				ASSERT_FALSE(backend.sent.empty());
				EXPECT_EQ(backend.sent.back()[0].running_animation_id, 9u);
			} },
		// Gone, yet what still shows it plays on; showing it now is answered
		// at once, as there is nothing to show.
		{ FrontendRequest::FR_ANIMATION_UNDEFINE,
			[](FrontendRequest& r) { r.data.animation_undefine.animation_id = Text("ATTACK_PSI"); },
			[&]() {
				EXPECT_EQ(world.Logged("Undefining animation definition: "),
					std::vector<std::string>{ "Undefining animation definition: ATTACK_PSI" });
				game->ProcessRequest(AnimationShow("ATTACK_PSI", 8));
				EXPECT_TRUE(game->GetRunningAnimations().empty());
				ASSERT_EQ(game->GetBackendRequests().size(), 1u);
				EXPECT_EQ(game->GetBackendRequests()[0].running_animation_id, 8u);
			} },
		{ FrontendRequest::FR_UNIT_DESPAWN, [](FrontendRequest& r) { r.data.unit_despawn.unit_id = 11; },
			[&]() {
				EXPECT_EQ(game->GetUM()->GetUnitById(11), nullptr);
				EXPECT_TRUE(game->GetTM()->GetTile(3, 3)->GetUnits().empty());
			} },
		// A unit the game spawned of it before it let go of it still comes.
		{ FrontendRequest::FR_UNIT_UNDEFINE, [](FrontendRequest& r) { r.data.unit_undefine.unitdef_id = Text("MindWorms"); },
			[&]() {
				game->ProcessRequest(UnitSpawn(12, 2, 2));
				EXPECT_NE(game->GetUM()->GetUnitById(12), nullptr);
			} },
		{ FrontendRequest::FR_BASE_POP_DEFINE,
			[&](FrontendRequest& r) {
				r.data.base_pop_define.serialized_popdef = Text(worker.Serialize().ToString());
				r.data.base_pop_define.form = worker.form;
			},
			[&]() { EXPECT_EQ(game->GetBM()->GetPopDef(worker.form)->name, "Worker"); } },
		{ FrontendRequest::FR_BASE_SPAWN,
			[](FrontendRequest& r) { r.data.base_spawn = { 3, 0, 6, 2, { -1.0f, -1.0f, 0.0f }, Text("Haven") }; },
			[&]() {
				auto* base = game->GetBM()->GetBaseById(3);
				ASSERT_NE(base, nullptr);
				EXPECT_EQ(base->GetName(), "Haven");
				EXPECT_EQ(game->GetTM()->GetTile(6, 2)->GetBase(), base);
			} },
		{ FrontendRequest::FR_BASE_UPDATE,
			[&](FrontendRequest& r) {
				r.data.base_update = { 3, 0, Text("GAIANS"), Text("New Haven"),
					new FrontendRequest::pops_t{ { "WORKER", 0, worker.form }, { "WORKER", 1, worker.form } } };
			},
			[&]() {
				EXPECT_EQ(game->GetBM()->GetBaseById(3)->GetName(), "New Haven");
				EXPECT_EQ(game->GetBM()->GetBaseById(3)->GetPops().size(), 2u);
			} },
		{ FrontendRequest::FR_BASE_SELECT, [](FrontendRequest& r) { r.data.base_select.base_id = 3; },
			[&]() { EXPECT_TRUE(centred_on(6, 2)); } },
		{ FrontendRequest::FR_BASE_DESPAWN, [](FrontendRequest& r) { r.data.base_despawn.base_id = 3; },
			[&]() {
				EXPECT_EQ(game->GetBM()->GetBaseById(3), nullptr);
				EXPECT_EQ(game->GetTM()->GetTile(6, 2)->GetBase(), nullptr);
			} },
		{ FrontendRequest::FR_BASE_POP_UNDEFINE,
			[](FrontendRequest& r) { r.data.base_pop_undefine.popdef_id = Text("WORKER"); },
			[&]() { EXPECT_EQ(game->GetBM()->GetPopDef(worker.form)->name, "Worker"); } },
		{ FrontendRequest::FR_RESOURCE_DEFINE,
			[&](FrontendRequest& r) { r.data.resource_define.serialized_resource = Text(nutrients.Serialize().ToString()); },
			[&]() { EXPECT_EQ(game->GetRM()->GetResourceSprite("NUTRIENTS", 2)->name, "Resource_NUTRIENTS_2"); } },
		{ FrontendRequest::FR_RESOURCE_UNDEFINE,
			[](FrontendRequest& r) { r.data.resource_undefine.resource_id = Text("NUTRIENTS"); },
			[&]() { EXPECT_THROW(game->GetRM()->GetResourceSprite("NUTRIENTS", 2), std::out_of_range); } },
		{ FrontendRequest::FR_NO_RESOURCE_DEFINE,
			[&](FrontendRequest& r) { r.data.no_resource_define.serialized_resource = Text(no_resource.ToString()); },
			[&]() { EXPECT_NE(game->GetRM()->GetNoResourceSprite(), nullptr); } },
		{ FrontendRequest::FR_NO_RESOURCE_UNDEFINE, [](FrontendRequest&) {},
			[&]() { EXPECT_THROW(game->GetRM()->GetNoResourceSprite(), std::out_of_range); } },
		{ FrontendRequest::FR_LOADER_SHOW, [](FrontendRequest& r) { r.data.loader_show.text = Text("Saving"); },
			[&]() { EXPECT_EQ(app.Take(), std::vector<std::string>{ "ShowLoader Saving" }); } },
		{ FrontendRequest::FR_LOADER_TEXT, [](FrontendRequest& r) { r.data.loader_text.text = Text("Still saving"); },
			[&]() { EXPECT_EQ(app.Take(), std::vector<std::string>{ "SetLoaderText Still saving" }); } },
		{ FrontendRequest::FR_LOADER_HIDE, [](FrontendRequest&) {},
			[&]() { EXPECT_EQ(app.Take(), std::vector<std::string>{ "HideLoader" }); } },
		// Shown, with the stack in the log; closing it leaves the game.
		{ FrontendRequest::FR_ERROR,
			[](FrontendRequest& r) {
				r.data.error.what = Text("Broken rules");
				r.data.error.stacktrace = Text("at rules.js:1");
			},
			[&]() {
				EXPECT_EQ(app.Take(), std::vector<std::string>{ "ShowError Broken rules" });
				EXPECT_EQ(world.Logged("at rules"), std::vector<std::string>{ "at rules.js:1" });
				EXPECT_TRUE(game->IsInitialized());
				ASSERT_TRUE(app.on_close);
				app.on_close();
				EXPECT_EQ(app.Take(), std::vector<std::string>{ "ShowLoader Exiting game" });
				Step();
				EXPECT_EQ(app.Take(), (std::vector<std::string>{ "HideLoader", "ReturnToMainMenu" }));
			} },
		{ FrontendRequest::FR_QUIT, [](FrontendRequest& r) { r.data.quit.reason = Text("Lost connection to server"); },
			[&]() {
				EXPECT_EQ(app.Take(), std::vector<std::string>{ "ShowLoader Exiting game" });
				Step();
				EXPECT_EQ(app.Take(), (std::vector<std::string>{ "HideLoader", "ReturnToMainMenu" }));
			} },
	};
	std::set<FrontendRequest::request_type_t> covered;
	for (const auto& row : rows) {
		SCOPED_TRACE(row.type);
		covered.insert(row.type);
		world.Clear();
		auto request = Request(row.type);
		row.fill(request);
		ASSERT_EQ(request.type, row.type);
		ASSERT_NO_THROW(game->ProcessRequest(request));
		row.check();
	}
	// Every kind but FR_NONE, which is refused.
	EXPECT_EQ(covered.size(), FrontendRequest::FR_LOADER_HIDE);
	EXPECT_EQ(test::ErrorOf([&]() { game->ProcessRequest(Request(FrontendRequest::FR_NONE)); }),
		"unexpected frontend request type: 0");
}

// One send of finished showings at a time: what ends while it is on its way
// (animations and moves alike) waits, and goes out with the next one.
TEST_F(GameTest, WhatFinishesDuringASendGoesOutWithTheNext) {
	MapData map(16, 8);
	StartRunning(map);
	Define(game.get());
	game->ProcessRequest(UnitSpawn(11, 2, 2));
	const auto ids = [](const std::vector<game::BackendRequest>& requests) {
		std::set<size_t> result;
		for (const auto& request : requests) {
			EXPECT_EQ(request.type, game::BackendRequest::BR_ANIMATION_FINISHED);
			result.insert(request.running_animation_id);
		}
		return result;
	};
	// The game thread takes no request meanwhile, so the first send stays
	// outstanding.
	const auto run = [&](int ms) {
		for (int t = 0; t < ms; t += 20) {
			world.clock.Advance(20);
			game->Iterate();
		}
	};
	game->ProcessRequest(AnimationShow("ATTACK_PSI", 7));
	run(300);
	EXPECT_TRUE(game->GetRunningAnimations().empty());
	EXPECT_TRUE(game->GetBackendRequests().empty());
	game->ProcessRequest(AnimationShow("ATTACK_PSI", 8));
	game->ProcessRequest(UnitMove(11, 9, 3, 3));
	run(1000);
	EXPECT_EQ(game->GetUM()->GetUnitById(11)->GetTile()->GetCoords(), (types::Vec2<size_t>(3, 3)));
	EXPECT_EQ(ids(game->GetBackendRequests()), (std::set<size_t>{ 8, 9 }));
	backend.ProcessRequests();
	ASSERT_EQ(backend.sent.size(), 1u);
	EXPECT_EQ(ids(backend.sent[0]), std::set<size_t>{ 7 });
	// Answered: the next step sends the rest together.
	game->Iterate();
	EXPECT_TRUE(game->GetBackendRequests().empty());
	backend.ProcessRequests();
	ASSERT_EQ(backend.sent.size(), 2u);
	EXPECT_EQ(ids(backend.sent[1]), (std::set<size_t>{ 8, 9 }));
	Step();
	EXPECT_EQ(backend.sent.size(), 2u);
}

input::Event Typed(input::event_type_t type, char c) {
	input::Event event;
	event.SetType(type);
	event.data.key = { true, static_cast<input::key_code_t>(input::K_A + (c - 'a')), c, input::KM_NONE };
	return event;
}

// In full screen the pointer at a window edge scrolls the view, 2 ms a tick,
// at the window's own edges (also below the map, over the bottom bar); in a
// window, off the edges or with a button held it does not.
TEST_F(GameTest, TheWindowsEdgesScrollTheViewInFullScreen) {
	MapData map(112, 56);
	StartRunning(map);
	// 20 ms: ten ticks.
	const auto moved_by = [&](int64_t x, int64_t y) {
		EXPECT_FALSE(game->HandleCameraInput(test::MouseEvent(input::EV_MOUSE_MOVE, x, y)));
		const auto before = game->GetCameraPosition();
		world.clock.Advance(20);
		game->Iterate();
		const auto after = game->GetCameraPosition();
		return types::Vec2<float>(after.x - before.x, after.y - before.y);
	};
	const auto expect_moved = [&](int64_t x, int64_t y, float dx, float dy) {
		const auto d = moved_by(x, y);
		EXPECT_NEAR(d.x, 10 * dx, 1e-5) << x << "," << y;
		EXPECT_NEAR(d.y, 10 * dy, 1e-5) << x << "," << y;
	};
	expect_moved(0, 300, 0.0f, 0.0f);
	world.Graphics().SetFullscreen();
	// In full screen the edges are one pixel wide (ten before the view
	// learnt of it).
	expect_moved(5, 300, 0.004f, 0.0f);
	world.Graphics().ResizeWindow(1024, 768);
	struct Case {
		int64_t x, y;
		float dx, dy;
	};
	for (const auto& c : { Case{ 0, 300, 0.004f, 0.0f }, Case{ 1, 300, 0.0f, 0.0f }, Case{ 1023, 300, -0.004f, 0.0f },
			 Case{ 500, 0, 0.0f, 0.006f }, Case{ 0, 0, 0.004f, 0.006f }, Case{ 500, 767, 0.0f, -0.006f },
			 Case{ 0, 767, 0.004f, -0.006f }, Case{ 1023, 300, -0.004f, 0.0f }, Case{ 500, 700, 0.0f, 0.0f },
			 Case{ 500, 300, 0.0f, 0.0f } }) {
		expect_moved(c.x, c.y, c.dx, c.dy);
	}
	// A button held: the pointer at the edge selects, it does not scroll.
	EXPECT_FALSE(game->HandleCameraInput(test::MouseEvent(input::EV_MOUSE_DOWN, 0, 300, input::MB_LEFT)));
	expect_moved(0, 300, 0.0f, 0.0f);
	EXPECT_FALSE(game->HandleCameraInput(test::MouseEvent(input::EV_MOUSE_UP, 0, 300, input::MB_LEFT)));
	expect_moved(0, 300, 0.004f, 0.0f);
	world.Graphics().SetWindowed();
	expect_moved(0, 300, 0.0f, 0.0f);
}

// z and x zoom in and out about the view's middle, one 0.3 step per move
// while held, within the zoom's range; letting go cuts the move short.
TEST_F(GameTest, HeldZoomKeysStepTheZoomUntilLetGo) {
	MapData map(112, 56);
	StartRunning(map);
	const auto zoom = [&]() { return game->GetCameraPosition().z; };
	const auto run = [&](int ms) {
		for (int t = 0; t < ms; t += 10) {
			world.clock.Advance(10);
			game->Iterate();
		}
	};
	EXPECT_TRUE(game->HandleCameraInput(Typed(input::EV_KEY_DOWN, 'z')));
	game->Iterate();
	EXPECT_TRUE(game->IsScrolling());
	run(100);
	EXPECT_NEAR(zoom(), 0.13f, 1e-5);
	// Still held: the next step has begun.
	run(50);
	EXPECT_NEAR(zoom(), 0.13f + 0.5f * 0.039f, 1e-5);
	EXPECT_FALSE(game->HandleCameraInput(Typed(input::EV_KEY_UP, 'z')));
	EXPECT_FALSE(game->IsScrolling());
	run(200);
	EXPECT_NEAR(zoom(), 0.13f + 0.5f * 0.039f, 1e-5);
	EXPECT_FLOAT_EQ(game->GetCamera()->GetScale().x, zoom());
	// Held long, the zoom stops at each end of its range.
	EXPECT_TRUE(game->HandleCameraInput(Typed(input::EV_KEY_DOWN, 'z')));
	run(1000);
	EXPECT_FLOAT_EQ(zoom(), 0.22f);
	EXPECT_FALSE(game->HandleCameraInput(Typed(input::EV_KEY_UP, 'z')));
	EXPECT_TRUE(game->HandleCameraInput(Typed(input::EV_KEY_DOWN, 'x')));
	run(2000);
	EXPECT_FLOAT_EQ(zoom(), game->GetCameraRange().min_zoom);
	EXPECT_FALSE(game->HandleCameraInput(Typed(input::EV_KEY_UP, 'x')));
	// Other letters are not the camera's.
	EXPECT_FALSE(game->HandleCameraInput(Typed(input::EV_KEY_DOWN, 'q')));
}

// Once the game has failed, its error popup up until the player leaves, the
// map and the camera take no input: no key reaches the game core, no click
// waits for its tile, and a move of the view under way stops.
TEST_F(GameTest, AFailedGameTakesNoMapOrCameraInput) {
	MapData map(112, 56);
	StartRunning(map);
	auto batch = Pieces();
	Spawn(batch, 11, 2, 2);
	batch.emplace_back(FrontendRequest::FR_TURN_STATUS);
	batch.back().data.turn_status.status = game::backend::turn::TS_ACTIVE;
	batch.emplace_back(FrontendRequest::FR_TURN_STATUS);
	batch.back().data.turn_status.status = game::backend::turn::TS_TURN_COMPLETE;
	backend.batches.push_back(std::move(batch));
	Step();
	Step();
	ASSERT_NE(game->GetUM()->GetSelectedUnit(), nullptr);
	auto* terrain = game->GetTerrainActor()->GetMeshActor();
	EXPECT_TRUE(game->HandleCameraInput(Typed(input::EV_KEY_DOWN, 'z')));
	game->HandleMapInput(test::MouseEvent(input::EV_MOUSE_DOWN, 300, 300, input::MB_LEFT));
	ASSERT_EQ(terrain->RR_GetPending<rr::GetData>().size(), 1u);
	app.Take();

	game->FailGame("broken");
	EXPECT_EQ(app.Take(), std::vector<std::string>{ "ShowError broken" });
	EXPECT_TRUE(terrain->RR_GetPending<rr::GetData>().empty());
	const auto at = game->GetCameraPosition();
	for (const auto code : { input::K_ENTER, input::K_SPACE, input::K_LEFT, input::K_KP_RIGHT_UP, input::K_TAB }) {
		EXPECT_FALSE(game->HandleMapInput(Key(code))) << code;
	}
	EXPECT_FALSE(game->HandleMapInput(test::MouseEvent(input::EV_MOUSE_DOWN, 300, 300, input::MB_LEFT)));
	EXPECT_FALSE(game->HandleCameraInput(Typed(input::EV_KEY_DOWN, 'x')));
	EXPECT_FALSE(game->HandleMapInput(test::MouseEvent(input::EV_MOUSE_SCROLL, 300, 300)));
	EXPECT_TRUE(terrain->RR_GetPending<rr::GetData>().empty());
	for (int t = 0; t < 500; t += 10) {
		world.clock.Advance(10);
		game->Iterate();
	}
	EXPECT_EQ(game->GetCameraPosition(), at);
	EXPECT_TRUE(app.Take().empty());
}

// The middle button drags the map with the pointer, in view units, from a
// press on the map until it is let go; the drag stops a smooth move.
TEST_F(GameTest, TheMiddleButtonDragsTheMap) {
	MapData map(112, 56);
	StartRunning(map);
	game->ScrollTo({ 0.5f, 0.0f, 0.1f });
	ASSERT_TRUE(game->IsScrolling());
	const auto start = game->GetCameraPosition();
	EXPECT_FALSE(game->HandleCameraInput(test::MouseEvent(input::EV_MOUSE_DOWN, 500, 300, input::MB_MIDDLE)));
	EXPECT_FALSE(game->HandleMapInput(test::MouseEvent(input::EV_MOUSE_DOWN, 500, 300, input::MB_MIDDLE)));
	EXPECT_FALSE(game->IsScrolling());
	EXPECT_TRUE(game->HandleCameraInput(test::MouseEvent(input::EV_MOUSE_MOVE, 600, 350)));
	EXPECT_TRUE(game->HandleCameraInput(test::MouseEvent(input::EV_MOUSE_MOVE, 612, 334)));
	// One pixel is a 1024th of the view across and a 544th of it down.
	EXPECT_NEAR(game->GetCameraPosition().x - start.x, 112.0f / 1024.0f, 1e-5);
	EXPECT_NEAR(game->GetCameraPosition().y - start.y, 34.0f / 544.0f, 1e-5);
	EXPECT_TRUE(game->HandleCameraInput(test::MouseEvent(input::EV_MOUSE_UP, 612, 334, input::MB_MIDDLE)));
	const auto dropped = game->GetCameraPosition();
	EXPECT_FALSE(game->HandleCameraInput(test::MouseEvent(input::EV_MOUSE_MOVE, 700, 400)));
	EXPECT_EQ(game->GetCameraPosition(), dropped);
	// A press below the map, over the bottom bar, drags nothing.
	EXPECT_FALSE(game->HandleCameraInput(test::MouseEvent(input::EV_MOUSE_DOWN, 500, 700, input::MB_MIDDLE)));
	EXPECT_FALSE(game->HandleMapInput(test::MouseEvent(input::EV_MOUSE_DOWN, 500, 700, input::MB_MIDDLE)));
	EXPECT_FALSE(game->HandleCameraInput(test::MouseEvent(input::EV_MOUSE_MOVE, 520, 300)));
	EXPECT_EQ(game->GetCameraPosition(), dropped);
}

// Without centring, a tile is brought just inside the view, one tile from
// its edge, the short way across the seam; a tile in view moves nothing.
TEST_F(GameTest, ScrollingToATileWithoutCentringMovesOnlyAsFarAsNeeded) {
	MapData map(112, 56);
	StartRunning(map);
	const float margin = 0.5f - 0.1f;
	// Where a tile lies in the view, in view units from its middle.
	const auto in_view = [&](size_t x, size_t y) {
		const auto& c = game->GetTM()->GetTile(x, y)->GetRenderData().coords;
		const auto& v = game->GetViewport();
		const auto& p = game->GetCameraPosition();
		const float period = game->GetCameraRange().max_position.x - game->GetCameraRange().min_position.x;
		float h = c.x * v.window_aspect * p.z + p.x;
		h -= period * std::round(h / period);
		return types::Vec2<float>(h, (c.y - (c.z - 2.0f)) * v.ratio.y * p.z / 1.414f + p.y);
	};
	const auto scroll = [&](size_t x, size_t y) {
		game->ScrollToTile(game->GetTM()->GetTile(x, y), false);
		const bool moving = game->IsScrolling();
		world.clock.Advance(200);
		game->Iterate();
		return moving;
	};
	// In view; east of it; south of it; south-west of it, each from where
	// the one before left the view.
	for (const auto& [x, y] : std::vector<std::pair<size_t, size_t>>{ { 58, 28 }, { 80, 28 }, { 56, 40 }, { 30, 44 } }) {
		SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
		const auto before = in_view(x, y);
		const bool inside = std::fabs(before.x) <= margin && std::fabs(before.y) <= margin;
		EXPECT_EQ(scroll(x, y), !inside);
		const auto after = in_view(x, y);
		EXPECT_NEAR(after.x, std::clamp(before.x, -margin, margin), 1e-4);
		EXPECT_NEAR(after.y, std::clamp(before.y, -margin, margin), 1e-4);
	}
	// Looking at the east end, the west end's tiles lie just across the seam.
	game->SetCameraPosition({ -2.0f, game->GetCameraPosition().y, 0.1f });
	game->UpdateCameraPosition();
	EXPECT_FALSE(scroll(2, 28));
	EXPECT_TRUE(scroll(10, 28));
	EXPECT_NEAR(in_view(10, 28).x, margin, 1e-4);
	EXPECT_NEAR(game->GetCameraPosition().x, -2.075f, 1e-4);
}

TEST_F(GameTest, StopBeforeTheMapLeavesNothingBehind) {
	Start();
	game->Stop();
	started = false;
	EXPECT_TRUE(world.Graphics().scenes.empty());
	EXPECT_EQ(game->GetTM(), nullptr);
}

}  // namespace
