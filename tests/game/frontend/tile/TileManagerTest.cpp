/*
 * Checks the grid of map tiles: which coordinates hold a tile, how each tile is linked to its
 * eight neighbours, and how the selected tile is kept. Tiles exist only where x and y are both
 * even or both odd, so a straight step moves by 2 and a diagonal one by 1 on each axis. Columns
 * wrap round the map, while a step past the top or bottom row leads back to the tile itself.
 * InitTiles has to run before tiles are fetched.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "game/frontend/tile/Tile.h"
#include "game/frontend/tile/TileManager.h"

namespace {

using game::frontend::tile::direction_t;
using game::frontend::tile::Tile;
using game::frontend::tile::TileManager;
using Coords = types::Vec2<size_t>;

Coords At(Tile* tile, direction_t direction) {
	return tile->GetNeighbour(direction)->GetCoords();
}

TEST(TileManagerTest, NeighboursWrapEastWestAndStopAtThePoles) {
	TileManager tm;
	tm.InitTiles({ 4, 4 });
	auto* corner = tm.GetTile(0, 0);
	EXPECT_EQ(corner->GetCoords(), Coords(0, 0));
	EXPECT_EQ(At(corner, game::frontend::tile::D_NONE), Coords(0, 0));
	// From x = 0 a step west wraps to 4 - 2 = 2, which on a map this narrow is also the tile to
	// the east.
	EXPECT_EQ(At(corner, game::frontend::tile::D_W), Coords(2, 0));
	EXPECT_EQ(At(corner, game::frontend::tile::D_NW), Coords(0, 0));
	EXPECT_EQ(At(corner, game::frontend::tile::D_N), Coords(0, 0));
	EXPECT_EQ(At(corner, game::frontend::tile::D_NE), Coords(0, 0));
	EXPECT_EQ(At(corner, game::frontend::tile::D_E), Coords(2, 0));
	EXPECT_EQ(At(corner, game::frontend::tile::D_SE), Coords(1, 1));
	EXPECT_EQ(At(corner, game::frontend::tile::D_S), Coords(0, 2));
	// Diagonal steps wrap too: x goes from 0 to 3 while y moves down by 1.
	EXPECT_EQ(At(corner, game::frontend::tile::D_SW), Coords(3, 1));

	auto* last = tm.GetTile({ 3, 3 });
	EXPECT_EQ(At(last, game::frontend::tile::D_W), Coords(1, 3));
	EXPECT_EQ(At(last, game::frontend::tile::D_E), Coords(1, 3));
	EXPECT_EQ(At(last, game::frontend::tile::D_NW), Coords(2, 2));
	EXPECT_EQ(At(last, game::frontend::tile::D_NE), Coords(0, 2));
	EXPECT_EQ(At(last, game::frontend::tile::D_N), Coords(3, 1));
	EXPECT_EQ(At(last, game::frontend::tile::D_SE), Coords(3, 3));
	EXPECT_EQ(At(last, game::frontend::tile::D_S), Coords(3, 3));
	EXPECT_EQ(At(last, game::frontend::tile::D_SW), Coords(3, 3));

	auto* second_row = tm.GetTile(1, 1);
	// A straight step north needs two rows, so row 1 stays on itself, although its diagonals still
	// reach row 0.
	EXPECT_EQ(At(second_row, game::frontend::tile::D_N), Coords(1, 1));
	EXPECT_EQ(At(second_row, game::frontend::tile::D_NW), Coords(0, 0));
	EXPECT_EQ(At(second_row, game::frontend::tile::D_NE), Coords(2, 0));
	EXPECT_EQ(At(second_row, game::frontend::tile::D_W), Coords(3, 1));

	try {
		// One past the eight directions; the value must be refused and named in the message.
		corner->GetNeighbour(static_cast<direction_t>(9));
		FAIL() << "no error";
	} catch (const std::runtime_error& e) {
		EXPECT_STREQ(e.what(), "unknown tile direction: 9");
	}
	// Inside the map, but x and y differ in parity, so no tile is there.
	EXPECT_THROW(tm.GetTile(1, 0), std::out_of_range);
	EXPECT_THROW(tm.GetTile(4, 0), std::out_of_range);
	EXPECT_THROW(tm.GetTile(0, 4), std::out_of_range);
}

TEST(TileManagerTest, EveryLinkAwayFromThePolesLeadsBack) {
	TileManager tm;
	tm.InitTiles({ 12, 8 });
	const std::pair<direction_t, direction_t> opposites[] = {
		{ game::frontend::tile::D_W, game::frontend::tile::D_E },
		{ game::frontend::tile::D_NW, game::frontend::tile::D_SE },
		{ game::frontend::tile::D_N, game::frontend::tile::D_S },
		{ game::frontend::tile::D_NE, game::frontend::tile::D_SW },
	};
	size_t tiles = 0;
	for (size_t y = 0; y < 8; y++) {
		// Starts at 0 on even rows and 1 on odd ones, which visits exactly the coordinates that
		// hold a tile.
		for (size_t x = y % 2; x < 12; x += 2) {
			auto* tile = tm.GetTile(x, y);
			tiles++;
			for (const auto& [there, back] : opposites) {
				auto* a = tile->GetNeighbour(there);
				// A self link marks the edge at a pole and has no way back: the tile south of it
				// would lead to a different tile.
				if (a != tile) {
					EXPECT_EQ(a->GetNeighbour(back), tile) << tile->GetCoords().ToString() << " " << int(there);
				}
				auto* b = tile->GetNeighbour(back);
				if (b != tile) {
					EXPECT_EQ(b->GetNeighbour(there), tile) << tile->GetCoords().ToString() << " " << int(back);
				}
			}
			// Only the two rows at each pole have themselves as a neighbour.
			const bool pole = y < 2 || y >= 6;
			bool any_self = false;
			// Starts at 1 to leave out D_NONE, which returns the tile itself everywhere.
			for (uint8_t d = 1; d <= 8; d++) {
				any_self = any_self || tile->GetNeighbour(static_cast<direction_t>(d)) == tile;
			}
			EXPECT_EQ(any_self, pole) << tile->GetCoords().ToString();
		}
	}
	// Eight rows of six tiles; guards against the loops skipping some and passing for that reason.
	EXPECT_EQ(tiles, 12u * 8 / 2);
}

TEST(TileManagerTest, OddWidthsAreRefusedAndSelectionIsKept) {
	TileManager tm;
	// With an odd width a wrap would change the parity of x and land between tiles, for example
	// from x = 4 to 1 on a width of 5.
	EXPECT_THROW(tm.InitTiles({ 5, 4 }), std::runtime_error);
	// The refused call leaves the manager usable for a valid size.
	tm.InitTiles({ 4, 2 });
	EXPECT_EQ(tm.GetSelectedTile(), nullptr);
	tm.SetSelectedTile(tm.GetTile(1, 1));
	EXPECT_EQ(tm.GetSelectedTile(), tm.GetTile(1, 1));
	tm.DeselectTile();
	EXPECT_EQ(tm.GetSelectedTile(), nullptr);
}

}  // namespace
