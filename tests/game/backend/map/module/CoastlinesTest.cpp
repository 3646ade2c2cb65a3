// The coastline passes on hand-made coasts, seen between the pass groups of
// a real run: corners pulled back from the water, the copies queued for a
// water tile and the coastline layer's centre alpha.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../MapWorld.h"
#include "game/backend/Game.h"
#include "game/backend/Random.h"
#include "game/backend/map/Map.h"
#include "game/backend/map/MapState.h"
#include "game/backend/map/module/Module.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/TileState.h"
#include "game/backend/map/tile/Tiles.h"
#include "types/Buffer.h"
#include "types/mesh/Data.h"
#include "types/mesh/Render.h"
#include "types/texture/Texture.h"

namespace {

using game::backend::map::Map;
using game::backend::map::MapState;
using game::backend::map::MR_OK;
using game::backend::map::tile::Tile;
using game::backend::map::tile::Tiles;
using game::backend::map::tile::TileState;
using xy = std::pair<size_t, size_t>;

// Runs a function once, on the first tile of the group it is placed in.
class Once : public game::backend::map::module::Module {
	TORVIN_CLASS(Module, "Once")

public:
	// The map goes to the base class and the function is moved in. Run ignores its arguments, so
	// the function must capture whatever it needs to look at.
	Once(Map* map, std::function<void()> f)
		: Module(map)
		, m_f(std::move(f)) {}
	// Called for tile after tile, but only the first call finds a function. Clearing it turns the
	// later calls into no-ops and drops the captures, so a second initialisation of the same map
	// would not call it again.
	void Run(Tile*, TileState*, MapState*) override {
		if (m_f) {
			m_f();
			m_f = nullptr;
		}
	}

private:
	std::function<void()> m_f;
};

// Each Run builds a new map and keeps it in `maps`, so the returned pointer and its tile states
// last until the fixture is torn down. Checks made between the passes belong in the callbacks,
// because later groups go on changing the same states.
class CoastlinesTest : public ::testing::Test {
protected:
	CoastlinesTest() {
		game.Start();
		// A fixed state makes the random choices of the passes repeat from one test run to the
		// next.
		game.GetRandom()->SetState({ 9, 8, 7, 6 });
	}
	~CoastlinesTest() override {
		// The texture and meshes are deleted here, map by map, before the maps themselves go. The
		// maps were built on the game, so they are cleared before it stops.
		for (auto& map : maps) {
			delete map->GetTerrainTexture();
			delete map->GetTerrainMesh();
			delete map->GetTerrainDataMesh();
			map->ReleaseTerrainObjects();
		}
		maps.clear();
		game.Stop();
	}

	// A 12 x 8 map of land at 800 (or water everywhere), with the listed
	// tiles of the other kind; `before_coastlines2` and `before_finalize`
	// run between the groups.
	Map* Run(bool land, const std::vector<xy>& others, std::function<void(Map*)> before_coastlines2,
		std::function<void(Map*)> before_finalize = {}) {
		// These tiles only supply bytes for UnserializeTiles. The map holds its own tiles, and the
		// elevations and water flags are set on those further down.
		Tiles tiles(nullptr, 12, 8);
		tiles.Clear();
		for (Tile* tile : tiles.GetTilePointers(nullptr)) {
			tile->moisture = 2;
		}
		types::Buffer buffer(tiles.Serialize().ToString());
		maps.push_back(std::make_unique<Map>(&game));
		Map* map = maps.back().get();
		EXPECT_EQ(map->UnserializeTiles(&buffer), MR_OK);
		for (Tile* tile : map->GetTiles()->GetTilePointers(nullptr)) {
			for (int64_t* corner : tile->elevation.corners) {
				*corner = land ? 800 : -2500;
			}
			*tile->elevation.center = land ? 800 : -2500;
			// The flag is set by hand and Update is not called, so a listed tile differs from the
			// rest in its flag alone. On a water map, for example, a listed land tile still lies
			// at -2500.
			tile->is_water = !land;
		}
		for (const auto& [x, y] : others) {
			// Listed tiles take the opposite kind: with `land` true they become water, with `land`
			// false they become land.
			map->GetTile(x, y)->is_water = land;
		}
		auto& groups = map->GetMainModules();
		// Placed at the front of group 3, the callback sees what groups 0 to 2 left. It is called
		// unchecked, so it must not be empty, whereas `before_finalize` may be. Both insertions
		// have to precede Initialize, which runs the groups.
		groups[3].insert(groups[3].begin(), new Once(map, [map, before_coastlines2]() { before_coastlines2(map); }));
		if (before_finalize) {
			groups[4].insert(groups[4].begin(), new Once(map, [map, before_finalize]() { before_finalize(map); }));
		}
		EXPECT_EQ(map->Initialize(cancel), MR_OK);
		return map;
	}

	// Members are destroyed in reverse order, so `world` is set up before the game and outlives
	// it.
	test::MapWorld world;
	game::backend::Game game;
	std::atomic<bool> cancel{ false };
	std::vector<std::unique_ptr<Map>> maps;
};

TEST_F(CoastlinesTest, LeftCornerPulledBackOnlyWithAnEdgeNeighbourInWater) {
	types::Vec3 moved;
	types::Vec2<float> moved_tex;
	TileState::tex_coord_t cell;
	float x = 0;
	// Seen from (4, 4), the listed tiles are W at (2, 4), NW at (3, 3) and SW at (3, 5): a step
	// along a row is two columns, a diagonal step one column and one row. The values are copied
	// out because the checks come after the whole run.
	Run(true, { { 2, 4 }, { 3, 3 }, { 3, 5 } }, [&](Map* map) {
		const TileState* ts = map->GetTileState(4, 4);
		moved = ts->layers[0].coords.left;
		moved_tex = ts->layers[0].tex_coords.left;
		cell = ts->tex_coord;
		x = ts->coord.x;
	});
	// The corner normally lies half a unit left of the centre. It moves 0.15 to the right, into
	// the land.
	EXPECT_FLOAT_EQ(moved.x, x - 0.5f + 0.15f);
	// Unmoved, the left corner samples one pixel inside the cell's x1 and y2 edges. The pull
	// shifts both coordinates inwards: with a cell from 224 to 280 each way, x becomes 224 + 1 +
	// 8.568 = 233.568 and y becomes 280 - 1 - 8.568 = 270.432.
	EXPECT_FLOAT_EQ(moved_tex.x, cell.x1 + 1 + 8.568f);
	EXPECT_FLOAT_EQ(moved_tex.y, cell.y2 - 1 - 8.568f);

	// Water at W alone moves nothing.
	Run(true, { { 2, 4 } }, [&](Map* map) {
		const TileState* ts = map->GetTileState(4, 4);
		EXPECT_FLOAT_EQ(ts->layers[0].coords.left.x, ts->coord.x - 0.5f);
		EXPECT_FLOAT_EQ(ts->layers[0].tex_coords.left.x, ts->tex_coord.x1 + 1);
	});
}

TEST_F(CoastlinesTest, OpenWaterGetsNothing) {
	Run(false, { { 10, 0 } }, [&](Map* map) {
		const TileState* ts = map->GetTileState(4, 4);
		// White is the tint the tile started with, so the coastline layer was left alone.
		EXPECT_EQ(ts->layers[2].colors.center, types::Color(1.0f, 1.0f, 1.0f, 1.0f));
		// The copies land three map heights further down the texture. One height is 8 rows of 56
		// pixels, 448, so the offset is 1344.
		const uint64_t dest_y = static_cast<uint64_t>(ts->tex_coord.y1) + 3 * 56 * 8;
		for (const auto& copy : map->GetMapState()->deferred_copies) {
			// Only copies aimed at this tile count, as the land at (10, 0) may queue some for its
			// own neighbours.
			EXPECT_FALSE(copy.dest_x == ts->tex_coord.x1 && copy.dest_y == dest_y);
		}
	});
}

TEST_F(CoastlinesTest, WaterBelowLandQueuesThatLand) {
	float before = 0;
	float after = 0;
	Run(
		false, { { 4, 2 }, { 3, 3 }, { 5, 3 } },
		[&](Map* map) {
			const TileState* ts = map->GetTileState(4, 4);
			const uint64_t dest_x = static_cast<uint64_t>(ts->tex_coord.x1);
			const uint64_t dest_y = static_cast<uint64_t>(ts->tex_coord.y1) + 3 * 56 * 8;
			std::vector<MapState::copy_from_after_t> mine;
			for (const auto& copy : map->GetMapState()->deferred_copies) {
				if (copy.dest_x == dest_x && copy.dest_y == dest_y) {
					mine.push_back(copy);
				}
			}
			// Three land neighbours, N, NW and NE, still give a single copy. Its source is the
			// cell of N, tile (4, 2), which begins at 224, 112.
			ASSERT_EQ(mine.size(), 1u);
			EXPECT_EQ(mine[0].mode, 0xc4u | 0x21u);
			EXPECT_EQ(mine[0].x1, 4u * 56);
			EXPECT_EQ(mine[0].y1, 2u * 56);
			before = ts->layers[2].colors.center.GetValue().a;
			EXPECT_FLOAT_EQ(before, 0.4f / 1.5f);
		},
		[&](Map* map) { after = map->GetTileState(4, 4)->layers[2].colors.center.GetValue().a; });
	// Two land edge neighbours side by side strengthen the coast.
	EXPECT_GT(after, before * 1.9f);

	// Land only at NW and SE: no strengthening.
	Run(
		false, { { 3, 3 }, { 5, 5 } },
		[&](Map* map) { before = map->GetTileState(4, 4)->layers[2].colors.center.GetValue().a; },
		[&](Map* map) { after = map->GetTileState(4, 4)->layers[2].colors.center.GetValue().a; });
	// NW and SE face each other across the tile, so no two land neighbours are adjacent. The alpha
	// may stay or fall, but not rise.
	EXPECT_LE(after, before);
}

}  // namespace
