// The script events the frontend raises, heard by scripts of a generated
// game as the interface scripts hear them: on the game ("start_ui" and the
// selections) and on its map (the previews), each naming the game's own
// tile, unit or base, or null.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "game/backend/Game.h"
#include "game/backend/map/Map.h"
#include "game/backend/map/tile/Tile.h"
#include "gc/Space.h"
#include "game/frontend/GeneratedGame.h"
#include "game/frontend/base/Base.h"
#include "game/frontend/base/BaseManager.h"
#include "game/frontend/tile/Tile.h"
#include "game/frontend/tile/TileManager.h"
#include "game/frontend/unit/Unit.h"
#include "game/frontend/unit/UnitManager.h"

namespace {

using CoreTile = game::backend::map::tile::Tile;

class ScriptEventsDisplayTest : public test::GeneratedGame {
protected:
	// What the scripts heard since the last look, one line per event.
	std::string Heard() { return Script("let h = s.heard; s.heard = ''; return h;"); }

	void StartListening();
	// Steps with the clock running, so that moves and animations end.
	void Settle(int steps) {
		for (int i = 0; i < steps; i++) {
			g_now += 20;
			Step();
		}
	}
};

// How each event names what it carries.
const char* const LISTEN = R"(
s.heard = '';
let where = (object) => {
	if (object == null) {
		return 'null';
	}
	return #to_string(object.x) + ',' + #to_string(object.y);
};
let at = (object) => {
	if (object == null) {
		return 'null';
	}
	return '#' + #to_string(object.id) + '@' + where(object.get_tile());
};
let hear = (line) => {
	s.heard = s.heard + line + '\n';
};
s.on_game = (game) => {
	game.on('start_ui', (e) => { hear('start_ui'); });
	game.on('tile_select', (e) => { hear('tile_select ' + where(e.tile)); });
	game.on('unit_select', (e) => { hear('unit_select ' + at(e.unit)); });
	game.on('base_select', (e) => { hear('base_select ' + at(e.base)); });
};
s.on_map = (map) => {
	map.on('tile_preview', (e) => { hear('tile_preview ' + where(e.tile)); });
	map.on('unit_preview', (e) => { hear('unit_preview ' + at(e.unit)); });
	map.on('base_preview', (e) => { hear('base_preview ' + at(e.base)); });
};
)";

// The game started with LISTEN's handlers on the game and on its map.
void ScriptEventsDisplayTest::StartListening() {
	m_osk->GetGCSpace()->Accumulate(m_osk.get(), [&]() {
		osk::ExecutionPointer ep;
		m_script_ctx->CreateVariable("game", m_game.Wrap(m_osk->GetGCSpace(), m_ctx, {}, ep), {}, ep);
	});
	Script(LISTEN);
	Script("s.on_game(game);");
	m_frontend->Start();
	// The map's handlers go on once the game has made its map, before the
	// view is built on it.
	for (int i = 0; i < 200 && !m_game.GetMap(); i++) {
		Step();
	}
	ASSERT_NE(m_game.GetMap(), nullptr);
	ASSERT_FALSE(m_frontend->IsInitialized());
	Script("s.on_map(game.get_map());");
	for (int i = 0; i < 200 && !m_frontend->IsInitialized(); i++) {
		Step();
	}
	ASSERT_TRUE(m_frontend->IsInitialized());
	ASSERT_TRUE(m_app->errors.empty());
}

TEST_F(ScriptEventsDisplayTest, SelectionsAndPreviewsReachTheScripts) {
	ASSERT_NO_FATAL_FAILURE(StartListening());
	// The centre tile of the 24 x 12 map is selected, with nothing on it,
	// before the interface is told to start.
	EXPECT_EQ(Heard(), "tile_select 12,6\ntile_preview 12,6\nunit_preview null\nstart_ui\n");

	// The player's unit and base, the unit elsewhere, both on land.
	const std::string data = std::string(TORVIN_SOURCE_DIR) + "/data/TORVIN_data/default";
	Script("#include('" + data + "/game/events')(game); #include('" + data + "/units/defs').define(game);");
	Settle(10);
	CoreTile* home = nullptr;
	CoreTile* field = nullptr;
	auto* map = m_game.GetMap();
	for (size_t y = 2; y + 2 < map->GetHeight() && !field; y++) {
		for (size_t x = y % 2; x < map->GetWidth() && !field; x += 2) {
			auto* tile = map->GetTile(x, y);
			if (!tile->is_water && !tile->E->is_water) {
				home = tile;
				field = tile->E;
			}
		}
	}
	ASSERT_NE(field, nullptr);
	const auto tile_of = [](const CoreTile* tile) {
		return "game.get_tm().get_tile(" + std::to_string(tile->x) + ", " + std::to_string(tile->y) + ")";
	};
	const auto place = [](const CoreTile* tile) { return std::to_string(tile->x) + "," + std::to_string(tile->y); };
	m_game.WithRW([&]() {
		Script("let player = game.get_player(0);"
			   "player.add_production_choice('STOCKPILE_ENERGY', { type: 'custom', name: 'Stockpile Energy',"
			   "  render: { type: 'sprite', file: 'facs/fac038.pcx', x: 0, y: 0, w: 215, h: 215 },"
			   "  hint: 'Minerals to Energy', intent: 'build' });"
			   "s.base = game.get_bm().spawn_base(player, " + tile_of(home) + ", { production: 'STOCKPILE_ENERGY' }).id;"
			   "s.unit = game.get_um().spawn_unit({ def: 'MindWorms', owner: player, tile: " + tile_of(field) +
			   ", morale: 1, health: 1.0 }).id;");
	});
	Settle(5);
	ASSERT_TRUE(m_frontend->IsTurnActive());
	ASSERT_TRUE(m_app->errors.empty());
	const std::string unit = "#" + Script("return s.unit;") + "@" + place(field);
	const std::string base = "#" + Script("return s.base;") + "@" + place(home);
	auto* front_unit = m_frontend->GetUM()->GetUnitById(std::stoull(Script("return s.unit;")));
	ASSERT_NE(front_unit, nullptr);
	// The turn's first unit was selected as the turn began.
	EXPECT_NE(Heard().find("unit_select " + unit + "\n"), std::string::npos);

	// A pick selects what stands on the tile, the base first; an empty tile
	// is selected itself and previews no unit.
	const auto select = [&](const CoreTile* tile) {
		m_frontend->SetSelectionMode(game::frontend::Game::SM_OBJECT);
		m_frontend->SelectTileOrUnit(m_frontend->GetTM()->GetTile(tile->x, tile->y), 0);
		return Heard();
	};
	EXPECT_EQ(select(home), "tile_preview " + place(home) + "\nbase_preview " + base + "\nbase_select " + base + "\n");
	// The unit's selection previews its tile (and so the unit), then tells
	// of the unit once more with its selection.
	EXPECT_EQ(select(field),
		"tile_preview " + place(field) + "\nunit_preview " + unit + "\nunit_preview " + unit + "\nunit_select " + unit +
			"\n");
	const CoreTile* empty = field->E->E;
	EXPECT_EQ(select(empty),
		"tile_select " + place(empty) + "\ntile_preview " + place(empty) + "\nunit_preview null\n");
	// The base's tile selected as a tile previews the base, for want of a
	// unit on it.
	m_frontend->SetSelectionMode(game::frontend::Game::SM_TILE);
	m_frontend->SelectTileOrUnit(m_frontend->GetTM()->GetTile(home->x, home->y), 0);
	EXPECT_EQ(Heard(), "tile_select " + place(home) + "\ntile_preview " + place(home) + "\nbase_preview " + base + "\n");
	// A frontend unit or base the game no longer holds is previewed as null.
	auto* front_base = m_frontend->GetBM()->GetBaseById(std::stoull(Script("return s.base;")));
	ASSERT_NE(front_base, nullptr);
	m_game.WithRW([&]() { Script("game.get_um().despawn_unit(s.unit); game.get_bm().despawn_base(s.base);"); });
	m_frontend->UpdateUnitPreview(front_unit);
	m_frontend->UpdateBasePreview(front_base);
	EXPECT_EQ(Heard(), "unit_preview null\nbase_preview null\n");
}

// A preview waits for the script space's thread while the game thread's
// reset deletes the map: it finds no map when it runs, and fires on none.
TEST_F(ScriptEventsDisplayTest, APreviewWhoseMapWentMeanwhileFiresOnNone) {
	ASSERT_NO_FATAL_FAILURE(StartListening());
	Heard();
	gc::Space* space = m_osk->GetGCSpace();
	std::thread other([]() {});
	const auto other_id = other.get_id();
	other.join();
	space->SetOwnerThread(other_id);
	m_frontend->UpdateTilePreview(m_frontend->GetTM()->GetTile(2, 2));
	EXPECT_GT(space->GetQueuedCount(), 0u);
	m_game.ResetGame();
	EXPECT_EQ(m_game.GetMap(), nullptr);
	space->SetOwnerThread(std::this_thread::get_id());
	space->ProcessPendingAccumulations();
	EXPECT_EQ(Heard(), "");
	EXPECT_TRUE(m_app->errors.empty());
}

}  // namespace
