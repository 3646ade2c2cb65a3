// The first pass on hand-made neighbourhoods: placement, the elevation
// adjustments where land meets water, and the water flags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/backend/map/Map.h"
#include "game/backend/map/MapState.h"
#include "game/backend/map/module/Prepare.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/TileState.h"
#include "game/backend/map/tile/Tiles.h"

namespace {

using game::backend::map::Map;
using game::backend::map::MapState;
using game::backend::map::module::Prepare;
using game::backend::map::tile::Tile;
using game::backend::map::tile::Tiles;
using game::backend::map::tile::TileState;

// Runs a single Prepare pass on one tile at a time, without initialising a map. The tiles and the
// MapState are built by hand, and changes to them carry over between the Run calls of a test, so a
// case must reset what an earlier one set.
class PrepareTest : public ::testing::Test {
protected:
	PrepareTest() {
		// The size must match `tiles`, because Run looks up the state by the tile's own
		// coordinates. It is set before the tile states are linked.
		ms.dimensions = { 8, 6 };
		ms.origin = { -1.75f, -1.25f };
		ms.first_run = true;
		ms.LinkTileStates(nullptr);
		tiles.Clear();
		// All land at 500 unless a case says otherwise.
		for (Tile* tile : tiles.GetTilePointers(nullptr)) {
			for (int64_t* corner : tile->elevation.corners) {
				*corner = 500;
			}
		}
		// A second loop, so that Update derives its values, the water flag among them, only once
		// the corners of all tiles are written.
		for (Tile* tile : tiles.GetTilePointers(nullptr)) {
			tile->Update();
		}
	}

	// The returned state belongs to `ms`, and another Run on the same tile overwrites it.
	TileState* Run(Tile* tile) {
		TileState* ts = ms.GetTileState(tile->x, tile->y);
		pass.Run(tile, ts, &ms);
		return ts;
	}

	Map map{ nullptr };
	Tiles tiles{ nullptr, 8, 6 };
	MapState ms;
	Prepare pass{ &map };
	// Two or more rows and columns from every edge, so the eight neighbours are all ordinary
	// tiles. It is declared after `tiles`, which it points into.
	Tile* center = tiles.At(4, 2);
};

TEST_F(PrepareTest, PlacesTheTileAndItsCellOnTheFirstRun) {
	TileState* ts = Run(center);
	// Half a unit per column and row from the origin: x is 2 - 1.75 = 0.25 and y is 1 - 1.25 =
	// -0.25.
	EXPECT_EQ(ts->coord, (types::Vec2<float>{ 4 * 0.5f - 1.75f, 2 * 0.5f - 1.25f }));
	// Cells are 56 pixels square: 4 * 56 = 224 and 2 * 56 = 112 give the first corner, and adding
	// 28 gives the middle.
	EXPECT_EQ(ts->tex_coord.x1, 224.0f);
	EXPECT_EQ(ts->tex_coord.y1, 112.0f);
	EXPECT_EQ(ts->tex_coord.x2, 280.0f);
	EXPECT_EQ(ts->tex_coord.y2, 168.0f);
	EXPECT_EQ(ts->tex_coord.x, 252.0f);
	EXPECT_EQ(ts->tex_coord.y, 140.0f);
	for (const auto& layer : ts->layers) {
		EXPECT_EQ(layer.colors.top, types::Color(1.0f, 1.0f, 1.0f, 1.0f));
		EXPECT_FALSE(layer.reserved_flag);
	}
}

TEST_F(PrepareTest, LandAmongLandKeepsItsCornersRaisedToMinusThree) {
	*center->elevation.left = -100;
	*center->elevation.top = 40;
	*center->elevation.right = 700;
	*center->elevation.bottom = 600;
	// Still land by the majority rule: centre 310, one corner below 0.
	center->Update();
	// Forced to land, so that no corner of the centre tile meets water, whatever the lowered
	// corners mean for the neighbours.
	for (Tile* n : center->neighbours) {
		n->is_water = false;
	}
	ASSERT_FALSE(center->is_water);
	TileState* ts = Run(center);
	EXPECT_EQ(ts->elevations.left, -3);
	EXPECT_EQ(ts->elevations.top, 40);
	EXPECT_EQ(ts->elevations.right, 700);
	EXPECT_EQ(ts->elevations.bottom, 600);
	// The centre is computed again from the adjusted corners: 1337 / 4 gives 334, not the 310 that
	// Update derived from the raw ones.
	EXPECT_EQ(ts->elevations.center, (-3 + 40 + 700 + 600) / 4);
	EXPECT_FALSE(ts->is_coastline_corner);
	// One corner at or below 0.
	EXPECT_TRUE(ts->has_water);
}

TEST_F(PrepareTest, CornersSharedWithWaterAndWaterTiles) {
	// One water neighbour to the north-east: the top and right corners meet
	// it.
	center->NE->is_water = true;
	TileState* ts = Run(center);
	EXPECT_EQ(ts->elevations.left, 500);
	// A land corner that touches water is set to 3, just above sea level, however high it was. The
	// centre follows: 1006 / 4 gives 251.
	EXPECT_EQ(ts->elevations.top, 3);
	EXPECT_EQ(ts->elevations.right, 3);
	EXPECT_EQ(ts->elevations.bottom, 500);
	EXPECT_EQ(ts->elevations.center, (500 + 3 + 3 + 500) / 4);
	EXPECT_FALSE(ts->has_water);

	// A water tile: at most -1 everywhere, -1 where land meets it.
	center->NE->is_water = false;
	center->is_water = true;
	*center->elevation.bottom = -900;
	ts = Run(center);
	// The bottom corner was set to -900 and is only held to the upper limit, while the left one,
	// 500 before, must come out at exactly -1.
	for (const int64_t e : { ts->elevations.left, ts->elevations.top, ts->elevations.right, ts->elevations.bottom }) {
		EXPECT_LE(e, -1);
	}
	EXPECT_EQ(ts->elevations.left, -1);
	EXPECT_FALSE(ts->is_coastline_corner);
	EXPECT_TRUE(ts->has_water);
}

TEST_F(PrepareTest, CoastlineCornerNeedsTwoWaterNeighboursSideBySide) {
	const struct {
		const char* name;
		std::vector<Tile* Tile::*> water;
		bool corner;
	} cases[] = {
		{ "N and S", { &Tile::N, &Tile::S }, false },
		{ "N and NE", { &Tile::N, &Tile::NE }, true },
		{ "SW and W (ring wraps)", { &Tile::SW, &Tile::W }, true },
		{ "W, N, E, S", { &Tile::W, &Tile::N, &Tile::E, &Tile::S }, false },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		// The flags of the previous case are still set on the same neighbours, so they are cleared
		// first.
		for (Tile* n : center->neighbours) {
			n->is_water = false;
		}
		for (Tile* Tile::*link : c.water) {
			(center->*link)->is_water = true;
		}
		TileState* ts = Run(center);
		// Adjacency decides, not the number of water neighbours: W, N, E and S make four, yet no
		// two of them are side by side in the ring.
		EXPECT_EQ(ts->is_coastline_corner, c.corner);
		if (c.corner) {
			EXPECT_TRUE(ts->has_water);
		}
	}
}

TEST_F(PrepareTest, ExtremeCornersGiveTheirTrueMean) {
	// What a map file or a peer may hold: corners whose sum does not fit
	// 64 bits. A water tile's corners are first lowered to at most -1.
	const int64_t max = INT64_MAX;
	const int64_t min = INT64_MIN;
	// The mean is exact, then cut towards zero. Three times max plus 1, divided by 4, is 3 * 2^61
	// - 0.5, which gives ...855. In the fourth row each max is first lowered to -1, so the mean is
	// -2^62 - 0.5 and gives -2^62. The last row is -3 * 2^61 - 1.75 and gives ...857.
	const struct {
		int64_t left, top, right, bottom;
		bool water;
		int64_t center;
	} cases[] = {
		{ max, max, max, max, false, max },
		{ max, max, max, 1, false, 6917529027641081855 },
		{ min, min, min, min, true, min },
		{ min, max, min, max, true, -4611686018427387904 },
		{ min, min, -7, min, true, -6917529027641081857 },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::to_string(c.left) + " " + std::to_string(c.top) + " " + std::to_string(c.right) + " " +
			std::to_string(c.bottom));
		// The neighbours are of the tile's own kind, so no corner is replaced by a shoreline value
		// of 3 or -1.
		for (Tile* n : center->neighbours) {
			n->is_water = c.water;
		}
		center->is_water = c.water;
		*center->elevation.left = c.left;
		*center->elevation.top = c.top;
		*center->elevation.right = c.right;
		*center->elevation.bottom = c.bottom;
		EXPECT_EQ(Run(center)->elevations.center, c.center);
	}
}

}  // namespace
