// The tile record on its own: directions, the water rule, locks and the
// tile's item in a map file. Tiles are always records of a grid.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/Tiles.h"
#include "support/BufferItems.h"
#include "types/Buffer.h"

namespace {

using game::backend::map::tile::direction_t;
using game::backend::map::tile::Tile;
using game::backend::map::tile::Tiles;
namespace tile = game::backend::map::tile;
using test::IntItem;

TEST(TileTest, NeighbourByDirection) {
	Tiles tiles(nullptr, 8, 6);
	Tile* t = tiles.At(3, 3);
	const std::vector<std::pair<direction_t, Tile*>> expected = {
		{ tile::D_NONE, t },
		{ tile::D_W, tiles.At(1, 3) },
		{ tile::D_NW, tiles.At(2, 2) },
		{ tile::D_N, tiles.At(3, 1) },
		{ tile::D_NE, tiles.At(4, 2) },
		{ tile::D_E, tiles.At(5, 3) },
		{ tile::D_SE, tiles.At(4, 4) },
		{ tile::D_S, tiles.At(3, 5) },
		{ tile::D_SW, tiles.At(2, 4) },
	};
	for (const auto& [direction, neighbour] : expected) {
		EXPECT_EQ(t->GetNeighbour(direction), neighbour) << int(direction);
	}
	// Neither the names nor the neighbours array has an entry for D_NONE, hence the shift by one:
	// index 0 is direction 1, which is W.
	const std::vector<std::string> names = { "W", "NW", "N", "NE", "E", "SE", "S", "SW" };
	for (size_t i = 0; i < names.size(); i++) {
		EXPECT_EQ(Tile::GetDirectionName(static_cast<direction_t>(i + 1)), names[i]);
		EXPECT_EQ(t->neighbours[i], t->GetNeighbour(static_cast<direction_t>(i + 1)));
	}
	try {
		t->GetNeighbour(static_cast<direction_t>(9));
		FAIL() << "no error";
	} catch (const std::runtime_error& e) {
		EXPECT_STREQ(e.what(), "unknown tile direction: 9");
	}
	EXPECT_TRUE(t->IsAdjacentTo(tiles.At(5, 3)));
	// Tile (7, 3) is two steps E, so adjacency covers direct links only.
	EXPECT_FALSE(t->IsAdjacentTo(tiles.At(7, 3)));
	// D_NONE returns the tile itself, but that does not count as adjacency.
	EXPECT_FALSE(t->IsAdjacentTo(t));
	// A tile of the top row stands in for its missing neighbours.
	EXPECT_TRUE(tiles.At(0, 0)->IsAdjacentTo(tiles.At(0, 0)));
}

TEST(TileTest, CentreAndWaterFromTheCorners) {
	struct row_t {
		int64_t left, top, right, bottom;
		int64_t center;
		bool water;
	};
	// The centre is the mean of the four corners, cut toward zero. In these rows a tile is water
	// exactly when at least three of its five values, centre included, are below zero. For -10,
	// -10, 5, 5 the sum is -10, the centre -2, and two corners plus the centre make three.
	const std::vector<row_t> rows = {
		{ -10, -10, 5, 5, -2, true },
		{ -1, -1, -1, 5, 0, true },
		{ -1, -1, 5, 5, 2, false },
		// Truncation toward zero: -1 / 4 is 0, so only two values are below.
		{ -2, -1, 1, 1, 0, false },
		{ -3, -3, 1, 1, -1, true },
		{ 0, 0, 0, 0, 0, false },
		{ -1, -1, -1, -1, -1, true },
		{ -3500, 3500, -3500, 3500, 0, false },
		// Sums beyond 64 bits still give their mean.
		{ INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX, false },
		{ INT64_MIN, INT64_MIN, INT64_MIN, INT64_MIN, INT64_MIN, true },
		{ INT64_MIN, INT64_MAX, INT64_MIN, INT64_MAX, 0, false },
	};
	Tiles tiles(nullptr, 4, 4);
	// One tile serves all the rows, since Update works both results out again from the corners and
	// must not depend on the row before.
	Tile* t = tiles.At(1, 1);
	for (const auto& row : rows) {
		*t->elevation.left = row.left;
		*t->elevation.top = row.top;
		*t->elevation.right = row.right;
		*t->elevation.bottom = row.bottom;
		// Corners are written through pointers, so the tile does not learn of the change; centre
		// and water stay old until this call.
		t->Update();
		EXPECT_EQ(*t->elevation.center, row.center) << row.left << " " << row.top << " " << row.right << " " << row.bottom;
		EXPECT_EQ(t->is_water, row.water) << row.left << " " << row.top << " " << row.right << " " << row.bottom;
	}
}

TEST(TileTest, ClearZeroesSharedCornersAndTerrainButNotTheCentre) {
	Tiles tiles(nullptr, 4, 4);
	Tile* t = tiles.At(2, 2);
	for (int64_t* corner : t->elevation.corners) {
		*corner = -7;
	}
	// This makes the centre -7 and the tile water, so the checks after Clear have something to
	// tell apart.
	t->Update();
	t->moisture = 2;
	t->rockiness = 3;
	t->bonus = 1;
	t->features = 0x7fff;
	t->terraforming = 0x1fff;
	t->Clear();
	for (const int64_t* corner : t->elevation.corners) {
		EXPECT_EQ(*corner, 0);
	}
	// The W neighbour's right corner is this tile's left one.
	EXPECT_EQ(*t->W->elevation.right, 0);
	// Clear leaves the centre alone, so it no longer matches the corners until the next Update,
	// while the water flag is already reset.
	EXPECT_EQ(*t->elevation.center, -7);
	EXPECT_FALSE(t->is_water);
	EXPECT_EQ(t->moisture + t->rockiness + t->bonus + t->features + t->terraforming, 0);
}

TEST(TileTest, LocksHaveOneOwnerAndNoCount) {
	Tiles tiles(nullptr, 2, 1);
	Tile* t = tiles.At(0, 0);
	EXPECT_FALSE(t->IsLocked());
	t->Lock(3);
	EXPECT_TRUE(t->IsLocked());
	EXPECT_TRUE(t->IsLockedBy(3));
	EXPECT_FALSE(t->IsLockedBy(5));
	// A second lock is not refused: it replaces the owner, and slot 3 loses its hold without an
	// Unlock.
	t->Lock(5);
	EXPECT_FALSE(t->IsLockedBy(3));
	EXPECT_TRUE(t->IsLockedBy(5));
	t->Unlock();
	EXPECT_FALSE(t->IsLocked());
	EXPECT_FALSE(t->IsLockedBy(5));
	// Unlock keeps the last owner's number, so locked_by means nothing by itself. IsLockedBy has
	// to look at the lock state too, as the line above shows.
	EXPECT_EQ(t->locked_by, 5u);
	t->Lock(3);
	t->Lock(3);
	// Two locks by the same owner end with one Unlock.
	t->Unlock();
	EXPECT_FALSE(t->IsLocked());
}

// Twelve Int items as a reader outside the engine would write them.
std::string TileItem(const std::vector<int64_t>& values) {
	std::string bytes;
	for (int64_t value : values) {
		bytes += IntItem(value);
	}
	return bytes;
}

TEST(TileTest, ItemHoldsTwelveIntsInOrder) {
	Tiles tiles(nullptr, 4, 4);
	Tile* t = tiles.At(3, 1);
	*t->elevation.left = -5;
	*t->elevation.top = 6;
	*t->elevation.right = -300;
	*t->elevation.bottom = 1ll << 40;
	// The centre is part of the item, so it has to be up to date before writing. Here it is (-5 +
	// 6 - 300 + 2^40) / 4 = 274877906869, which does not fit in 32 bits.
	t->Update();
	t->moisture = 1;
	t->rockiness = 2;
	t->bonus = 3;
	t->features = 0x4005;
	t->terraforming = 0x1001;
	const std::string bytes = Tile::Serialize(t).ToString();
	// Twelve Int items of 14 bytes each make 168.
	EXPECT_EQ(bytes.size(), 168u);
	// The order is x, y, centre, left, top, right, bottom, moisture, rockiness, bonus, features,
	// terraforming.
	EXPECT_EQ(bytes, TileItem({ 3, 1, *t->elevation.center, -5, 6, -300, 1ll << 40, 1, 2, 3, 0x4005, 0x1001 }));
}

TEST(TileTest, ReadingKeepsLowBitsAndRecomputesTheCentre) {
	Tiles tiles(nullptr, 4, 4);
	Tile* t = tiles.At(2, 2);
	types::Buffer buffer(TileItem({ 2, 2, 999, -3, -3, 1, 1, 300, 259, 513, 0x12345, 0x1ffff }));
	Tile::Unserialize(t, buffer);
	// The stored centre of 999 is ignored: (-3 - 3 + 1 + 1) / 4 is -1, and with two corners below
	// zero that makes the tile water.
	EXPECT_EQ(*t->elevation.center, -1);
	EXPECT_TRUE(t->is_water);
	EXPECT_EQ(*t->elevation.left, -3);
	EXPECT_EQ(*t->elevation.bottom, 1);
	// Larger values are not refused but cut to their low bits: 300 - 256 is 44, 259 - 256 is 3 and
	// 513 - 512 is 1. The two last fields keep 16 bits, so 0x12345 becomes 0x2345.
	EXPECT_EQ(t->moisture, 44);
	EXPECT_EQ(t->rockiness, 3);
	EXPECT_EQ(t->bonus, 1);
	EXPECT_EQ(t->features, 0x2345);
	EXPECT_EQ(t->terraforming, 0xffff);
	// The corners went where the neighbours see them.
	EXPECT_EQ(*t->W->elevation.right, -3);
	EXPECT_EQ(*t->N->elevation.bottom, -3);
}

TEST(TileTest, RefusedItemsChangeNothing) {
	Tiles tiles(nullptr, 4, 4);
	Tile* t = tiles.At(2, 2);
	// The refused items carry moisture 2 and corners of 1, so values taken over before an error
	// would differ from this snapshot.
	t->moisture = 1;
	const std::string before = Tile::Serialize(t).ToString();
	const std::string good = TileItem({ 2, 2, 0, 1, 1, 1, 1, 2, 2, 2, 2, 2 });
	// The coordinates in an item have to name the tile being read, so an item for another tile of
	// the same row is refused too. The short case lacks exactly one Int, so the error comes only
	// at the last field.
	const std::vector<std::pair<std::string, std::string>> cases = {
		{ "short", good.substr(0, good.size() - 14) },
		{ "cut inside an item", good.substr(0, good.size() - 3) },
		{ "other coordinates", TileItem({ 0, 2, 0, 1, 1, 1, 1, 2, 2, 2, 2, 2 }) },
		{ "negative coordinates", TileItem({ -2, 2, 0, 1, 1, 1, 1, 2, 2, 2, 2, 2 }) },
		{ "a string item", std::string("\x04\x00\x00\x00\x00\x00", 6) + good },
	};
	for (const auto& [name, bytes] : cases) {
		types::Buffer buffer(bytes);
		EXPECT_THROW(Tile::Unserialize(t, buffer), std::runtime_error) << name;
		EXPECT_EQ(Tile::Serialize(t).ToString(), before) << name;
	}
	std::string bad_checksum = good;
	// Byte 20 lies in the second Int item, which spans bytes 14 to 27, so the first item still
	// reads well before the error.
	bad_checksum[20] ^= 1;
	types::Buffer buffer(bad_checksum);
	EXPECT_THROW(Tile::Unserialize(t, buffer), std::runtime_error);
	EXPECT_EQ(Tile::Serialize(t).ToString(), before);
}

TEST(TileTest, TextAndIdentityShowTheCoordinates) {
	// The size is chosen so that (12, 34) and (13, 35) both exist; a tile's x and y are both even
	// or both odd.
	Tiles tiles(nullptr, 14, 36);
	EXPECT_EQ(tiles.At(0, 0)->ToString(), "@[ 0 0 ]");
	EXPECT_EQ(tiles.At(12, 34)->ToString(), "@[ 12 34 ]");
	types::Buffer identity;
	Tile::SerializeWrapped(&identity, tiles.At(13, 35));
	// The wrapped form is only the two coordinates, not the twelve values of the full item.
	EXPECT_EQ(identity.ToString(), IntItem(13) + IntItem(35));
}

}  // namespace
