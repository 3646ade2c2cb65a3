// The grid: layout, neighbour links with wrap, shared corners, the edge
// treatment, validation and the map-file body, including hostile bodies.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/Tiles.h"
#include "support/BufferItems.h"
#include "support/LogCapture.h"
#include "types/Buffer.h"
#include "util/random/Random.h"

namespace {

using game::backend::map::tile::Tile;
using game::backend::map::tile::Tiles;
using test::IntItem;
using test::Item;

// Every tile in grid order.
std::vector<Tile*> GridTiles(Tiles& tiles) {
	// A null cancel flag means that the listing cannot be stopped early.
	return tiles.GetTilePointers(nullptr);
}

// Distinct values on every corner, shared or not, and every terrain field.
void FillTiles(Tiles& tiles) {
	// The counter runs through all the loops below, so no two corner values are the same and a
	// corner read into its neighbour shows.
	int64_t next = -1000;
	// The top vertices form two rows of the grid's width, walked here as one run. With width 0 the
	// loop does not start, so the division by the width is never reached.
	for (size_t x = 0; x < 2 * tiles.GetWidth(); x++) {
		*tiles.TopVertexAt(x % tiles.GetWidth(), x / tiles.GetWidth()) = next++;
	}
	for (size_t x = 0; x < tiles.GetWidth(); x++) {
		*tiles.TopRightVertexAt(x) = next++;
	}
	for (Tile* t : GridTiles(tiles)) {
		t->elevation_data.bottom = next += 37;
		// The counter is still negative on small grids, and then the remainder is too, so these
		// fields do not always end up in 0 to 3. The round trips only need them to come back
		// unchanged.
		t->moisture = next % 4;
		t->rockiness = (next / 4) % 4;
		t->bonus = (next / 16) % 4;
		t->features = static_cast<uint16_t>(next * 131);
		t->terraforming = static_cast<uint16_t>(next * 7);
	}
	// Centre and water depend on the corners, so they are computed once all the corners are in
	// place.
	for (Tile* t : GridTiles(tiles)) {
		t->Update();
	}
}

bool HasLine(const test::LogCapture& log, const std::string& text) {
	for (const auto& line : log.Lines()) {
		// Only the end of a line is compared, so whatever the logger puts before the message does
		// not matter. The length check comes first because the subtraction is unsigned and would
		// wrap for a line shorter than the text.
		if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0) {
			return true;
		}
	}
	return false;
}

TEST(TilesTest, LayoutOfAFourByFourGrid) {
	Tiles tiles(nullptr, 4, 4);
	// There is one record per grid position, but only the eight positions where x + y is even hold
	// a tile.
	EXPECT_EQ(tiles.GetRecordCount(), 16u);
	EXPECT_EQ(tiles.GetVector().size(), 16u);
	std::vector<std::pair<size_t, size_t>> coordinates;
	for (const Tile* t : GridTiles(tiles)) {
		coordinates.emplace_back(t->x, t->y);
		EXPECT_EQ(t->tiles, &tiles);
	}
	const std::vector<std::pair<size_t, size_t>> expected = {
		{ 0, 0 }, { 2, 0 }, { 1, 1 }, { 3, 1 }, { 0, 2 }, { 2, 2 }, { 1, 3 }, { 3, 3 },
	};
	EXPECT_EQ(coordinates, expected);
	// Tile (x, y) sits in record y * width + x / 2, so (1, 1) is 1 * 4 + 0 = 4. The second half of
	// each row's records stays without a tile.
	EXPECT_EQ(tiles.At(1, 1), &tiles.GetVector()[4]);
	// The wrong parity names the record of the row's tile.
	EXPECT_EQ(tiles.At(1, 0), tiles.At(0, 0));
	EXPECT_EQ(tiles.At(0, 1), tiles.At(1, 1));
	EXPECT_THROW(tiles.At(4, 0), std::out_of_range);
	EXPECT_THROW(tiles.At(0, 4), std::out_of_range);
	// The second argument picks one of two rows and is 0 by default, so column 8 is out of range
	// for a width of 4 and does not run on into the second row.
	EXPECT_THROW(tiles.TopVertexAt(8), std::out_of_range);
	EXPECT_THROW(tiles.TopVertexAt(0, 2), std::out_of_range);
	EXPECT_THROW(tiles.TopRightVertexAt(4), std::out_of_range);
	const Tiles& view = tiles;
	EXPECT_EQ(view.At(3, 3), tiles.At(3, 3));
}

TEST(TilesTest, NeighboursWrapSidewaysAndStopAtThePoles) {
	Tiles tiles(nullptr, 4, 4);
	auto at = [&](size_t x, size_t y) { return tiles.At(x, y); };
	EXPECT_EQ(at(0, 0)->W, at(2, 0));
	EXPECT_EQ(at(2, 0)->E, at(0, 0));
	EXPECT_EQ(at(0, 0)->NW, at(0, 0));
	EXPECT_EQ(at(0, 0)->N, at(0, 0));
	EXPECT_EQ(at(0, 0)->NE, at(0, 0));
	EXPECT_EQ(at(0, 2)->SW, at(3, 3));
	EXPECT_EQ(at(1, 3)->S, at(1, 3));
	EXPECT_EQ(at(3, 3)->SE, at(3, 3));
	// Column 3 + 1 wraps to 0, one row up.
	EXPECT_EQ(at(3, 1)->NE, at(0, 0));
	EXPECT_EQ(at(3, 1)->SE, at(0, 2));
	// N is two rows up, so the second row lacks it as well and the tile stands in for itself.
	EXPECT_EQ(at(1, 1)->N, at(1, 1));
	EXPECT_EQ(at(0, 2)->N, at(0, 0));
	EXPECT_EQ(at(0, 2)->S, at(0, 2));
	EXPECT_EQ(at(0, 2)->NW, at(3, 1));
	EXPECT_EQ(at(1, 3)->W, at(3, 3));
	EXPECT_EQ(at(3, 3)->E, at(1, 3));
}

// Links of every tile of grids with even and odd heights agree with the
// coordinate rules and with each other.
TEST(TilesTest, LinksAreConsistentOnEveryTile) {
	// With width 2 the steps W and E wrap back to the tile itself, and with height 1 the same row
	// is both top and bottom.
	for (const auto& [w, h] : std::vector<std::pair<uint32_t, uint32_t>>{ { 2, 1 }, { 2, 3 }, { 8, 6 }, { 10, 7 }, { 6, 2 } }) {
		Tiles tiles(nullptr, w, h);
		std::set<const Tile*> seen;
		for (Tile* t : GridTiles(tiles)) {
			const size_t x = t->x, y = t->y;
			SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " at " + t->ToString());
			seen.insert(t);
			for (Tile* n : t->neighbours) {
				ASSERT_NE(n, nullptr);
			}
			// The width is added before subtracting because the values are unsigned: at x = 0 and
			// width 8 this gives 6 and not a wrapped number.
			EXPECT_EQ(t->W, tiles.At((x + w - 2) % w, y));
			EXPECT_EQ(t->E, tiles.At((x + 2) % w, y));
			EXPECT_EQ(t->NW, y == 0 ? t : tiles.At((x + w - 1) % w, y - 1));
			EXPECT_EQ(t->NE, y == 0 ? t : tiles.At((x + 1) % w, y - 1));
			EXPECT_EQ(t->N, y < 2 ? t : tiles.At(x, y - 2));
			EXPECT_EQ(t->SW, y + 1 == h ? t : tiles.At((x + w - 1) % w, y + 1));
			EXPECT_EQ(t->SE, y + 1 == h ? t : tiles.At((x + 1) % w, y + 1));
			// The two last rows have no tile two rows down. On a grid of height 1 or 2 that is
			// every row.
			EXPECT_EQ(t->S, y + 2 >= h ? t : tiles.At(x, y + 2));
			// Opposite links meet where both exist.
			EXPECT_EQ(t->W->E, t);
			if (y > 0) {
				EXPECT_EQ(t->NW->SE, t);
				EXPECT_EQ(t->NE->SW, t);
			}
			// Shared corners are one value.
			EXPECT_EQ(t->elevation.left, t->W->elevation.right);
			// A tile stores only its bottom corner and its centre; the other three point into
			// neighbours or, in the top row, into the extra vertex rows.
			EXPECT_EQ(t->elevation.bottom, &t->elevation_data.bottom);
			EXPECT_EQ(t->elevation.center, &t->elevation_data.center);
			if (y > 0) {
				EXPECT_EQ(t->elevation.right, t->NE->elevation.bottom);
				EXPECT_EQ(t->elevation.left, t->NW->elevation.bottom);
				EXPECT_EQ(t->elevation.top, t->NW->elevation.right);
				EXPECT_EQ(t->elevation.top, t->NE->elevation.left);
			}
			if (y >= 2) {
				EXPECT_EQ(t->elevation.top, t->N->elevation.bottom);
			}
			if (y == 0) {
				// No row lies above this one to own these corners, so they come from the extra
				// vertices.
				EXPECT_EQ(t->elevation.top, tiles.TopVertexAt(x));
				EXPECT_EQ(t->elevation.right, tiles.TopRightVertexAt(x));
			}
			// The array has to keep this order, since loops over the corners match entries by
			// index.
			const std::array<int64_t*, 4> corners = {
				t->elevation.left, t->elevation.top, t->elevation.right, t->elevation.bottom
			};
			EXPECT_EQ(t->elevation.corners, corners);
		}
		// Half of each row's positions hold tiles, so 8 x 6 gives 24 and 2 x 1 gives 1. A tile
		// listed twice would make the set smaller.
		EXPECT_EQ(seen.size(), size_t(w / 2) * h);
	}
}

TEST(TilesTest, ACornerIsSharedByFourTiles) {
	Tiles tiles(nullptr, 4, 4);
	tiles.At(0, 0)->elevation_data.bottom = -42;
	EXPECT_EQ(*tiles.At(1, 1)->elevation.left, -42);
	// Through the wrap of (3,1)'s NE to (0,0).
	EXPECT_EQ(*tiles.At(3, 1)->elevation.right, -42);
	EXPECT_EQ(*tiles.At(0, 2)->elevation.top, -42);

	// The same sharing away from the wrap, written this time through a neighbour's pointer: the
	// right corner of (2, 2) is stored as the bottom of (3, 1).
	Tiles big(nullptr, 8, 6);
	*big.At(2, 2)->elevation.right = 77;
	EXPECT_EQ(*big.At(4, 2)->elevation.left, 77);
	EXPECT_EQ(*big.At(3, 1)->elevation.bottom, 77);
	EXPECT_EQ(*big.At(3, 3)->elevation.top, 77);
}

TEST(TilesTest, ResizeRefusesOddAndOversizedGrids) {
	Tiles tiles(nullptr, 4, 4);
	// A marker value, to show that a refused size leaves both the records and their contents
	// alone.
	tiles.At(2, 2)->moisture = 3;
	// The last pair has an even width, and its product wraps to 2 in 32 bits, so a record count
	// taken in that width would look tiny.
	for (const auto& [w, h] : std::vector<std::pair<uint32_t, uint32_t>>{
			 { 3, 4 }, { 5, 1 }, { Tiles::kMaxWidth + 2, 1 }, { 2, Tiles::kMaxHeight + 1 }, { 2048, 1024 },
			 { 0xfffffffe, 0xffffffff } }) {
		EXPECT_THROW(tiles.Resize(w, h), std::runtime_error) << w << "x" << h;
		EXPECT_EQ(tiles.GetWidth(), 4u);
		EXPECT_EQ(tiles.GetHeight(), 4u);
		EXPECT_EQ(tiles.At(2, 2)->moisture, 3);
	}
	// The constructor refuses the same sizes as Resize.
	EXPECT_THROW(Tiles(nullptr, 7, 2), std::runtime_error);
	// One row past the record limit, then the largest planet and the limit.
	constexpr uint32_t wide = 256;
	// The limit has to be a multiple of 256 for the final check to hold, since rows * 256 must
	// give it back exactly.
	constexpr auto rows = static_cast<uint32_t>(Tiles::kMaxRecords / wide);
	EXPECT_THROW(tiles.Resize(wide, rows + 1), std::runtime_error);
	tiles.Resize(180, 90);
	EXPECT_EQ(tiles.GetRecordCount(), 16200u);
	tiles.Resize(wide, rows);
	EXPECT_EQ(tiles.GetRecordCount(), Tiles::kMaxRecords);
}

TEST(TilesTest, ResizeLogsOnlyWhenTheSizeChanges) {
	test::LogCapture log;
	Tiles tiles(nullptr, 80, 40);
	EXPECT_TRUE(HasLine(log, "Initializing tiles ( 80 x 40 )"));
	// Drops the line written by the constructor, so the next check sees only what Resize logs.
	log.Clear();
	tiles.Resize(80, 40);
	EXPECT_TRUE(log.Lines().empty());
	// A smaller grid relinks; records that hold no tile link nowhere.
	tiles.Resize(4, 2);
	EXPECT_TRUE(HasLine(log, "Initializing tiles ( 4 x 2 )"));
	EXPECT_EQ(tiles.GetRecordCount(), 8u);
	// Shows that the links were rebuilt: column 4 existed in the old grid, whereas with width 4
	// the step E wraps to 0.
	EXPECT_EQ(tiles.At(2, 0)->E, tiles.At(0, 0));
	// Row 0 has four records for two tiles, so records 0 and 1 are in use and record 3 is empty.
	EXPECT_TRUE(tiles.GetVector().HasRecord(1));
	EXPECT_FALSE(tiles.GetVector().HasRecord(3));
	tiles.Resize(6, 4);
	// Growing again has to relink too: (5, 3) is now in the bottom row, and its NE step wraps from
	// column 6 to 0.
	EXPECT_EQ(tiles.At(5, 3)->SE, tiles.At(5, 3));
	EXPECT_EQ(tiles.At(5, 3)->NE, tiles.At(0, 2));
}

TEST(TilesTest, ValidateReportsOnceAndStopsWhenCancelled) {
	test::LogCapture log;
	Tiles tiles(nullptr, 8, 8);
	tiles.Clear();
	// Two values above the limit of 3 are planted in otherwise zeroed tiles, so exactly two
	// reports are due.
	tiles.At(3, 7)->moisture = 5;
	tiles.At(4, 0)->rockiness = 200;
	std::atomic<bool> cancel{ true };
	tiles.Validate(&cancel);
	// A cancelled run must not mark the grid as validated, or the next call would skip the work.
	EXPECT_FALSE(tiles.IsValidated());
	EXPECT_TRUE(tiles.GetTilePointers(&cancel).empty());
	cancel = false;
	log.Clear();
	tiles.Validate(&cancel);
	EXPECT_TRUE(tiles.IsValidated());
	EXPECT_TRUE(HasLine(log, "Validating map"));
	EXPECT_TRUE(HasLine(log, "tile moisture overflow ( 5 > 3 ) at 3x7"));
	EXPECT_TRUE(HasLine(log, "tile rockiness overflow ( 200 > 3 ) at 4x0"));
	// The heading and the two reports, with nothing logged twice.
	EXPECT_EQ(log.Lines().size(), 3u);
	// Validation only reports; the value that is too large stays in the tile.
	EXPECT_EQ(tiles.At(3, 7)->moisture, 5);
	log.Clear();
	tiles.Validate(&cancel);
	// The grid is already validated, so the second call returns without logging anything.
	EXPECT_TRUE(log.Lines().empty());
	EXPECT_EQ(tiles.GetTilePointers(&cancel).size(), 32u);
}

TEST(TilesTest, RandomizeEdgesSetsTheOuterRowsCorners) {
	Tiles tiles(nullptr, 8, 6);
	tiles.Clear();
	for (Tile* t : GridTiles(tiles)) {
		// Every bottom corner gets a value that the edge treatment does not produce, so touched
		// and untouched corners can be told apart.
		t->elevation_data.bottom = 9;
		t->Update();
	}
	for (size_t x = 0; x < 16; x++) {
		*tiles.TopVertexAt(x % 8, x / 8) = 9;
	}
	util::random::Random random(12345);
	// The second generator has the same seed and replays the draws, which gives the expected
	// values without reading them from the grid.
	util::random::Random draws(12345);
	tiles.RandomizeEdges(random);
	std::vector<int64_t> v;
	// One draw for each of the four tiles in the top row and the four in the bottom row.
	for (int i = 0; i < 8; i++) {
		v.push_back(draws.GetBool() ? 1 : -1);
	}
	// Equal states show that exactly eight draws were used; one more or less would shift whatever
	// is generated afterwards.
	EXPECT_EQ(random.GetState(), draws.GetState());
	// Even draws go to the top row, odd ones to the bottom row. A tile's
	// left corner is its W neighbour's right one, written again by the next
	// draw; the first tile's left corner is written last, by the last tile.
	for (size_t x = 0; x < 8; x += 2) {
		const Tile* t = tiles.At(x, 0);
		EXPECT_EQ(*t->elevation.top, 0) << x;
		// Tile (0, 0) first puts v[0] into its right corner, which is also the left one of (2, 0);
		// then (2, 0) writes v[2] over it. Tile (6, 0) comes last and puts v[6] into its right
		// corner, which is the left one of (0, 0).
		EXPECT_EQ(*t->elevation.left, x == 0 ? v[6] : v[x]) << x;
	}
	// The bottom row is row 5, so its tiles sit at odd columns and match the odd draws.
	for (size_t i = 1; i < 8; i += 2) {
		const Tile* t = tiles.At(i, 5);
		EXPECT_EQ(*t->elevation.bottom, 0) << i;
		EXPECT_EQ(*t->elevation.left, i == 1 ? v[7] : v[i]) << i;
	}
	EXPECT_EQ(*tiles.At(4, 0)->elevation.right, v[6]);
	// The rows between keep their corners.
	EXPECT_EQ(*tiles.At(2, 2)->elevation.top, 9);
	EXPECT_EQ(*tiles.At(3, 3)->elevation.right, 9);
	// Holds for the edge rows too, so their centres have to be recomputed after the last corner is
	// written, not tile by tile with corners that still change.
	for (const Tile* t : GridTiles(tiles)) {
		const int64_t sum = *t->elevation.left + *t->elevation.top + *t->elevation.right + *t->elevation.bottom;
		EXPECT_EQ(*t->elevation.center, sum / 4) << t->ToString();
	}
}

// A tile is its twelve Int items packed into one item of the string type: 168 bytes of data and 6
// around it, 174 in all.
std::string TileListItem(const std::vector<int64_t>& values) {
	std::string data;
	for (int64_t value : values) {
		data += IntItem(value);
	}
	return Item('\x04', data);
}

TEST(TilesTest, BodyOfATinyGridByteForByte) {
	Tiles tiles(nullptr, 4, 2);
	tiles.Clear();
	*tiles.TopVertexAt(0) = -1;
	*tiles.TopRightVertexAt(0) = 2;
	*tiles.TopVertexAt(2) = 3;
	*tiles.TopRightVertexAt(2) = -4;
	// The corner values all differ, so an item that took a neighbour's corner would not match.
	tiles.At(0, 0)->elevation_data.bottom = 5;
	tiles.At(2, 0)->elevation_data.bottom = -6;
	tiles.At(1, 1)->elevation_data.bottom = 7;
	tiles.At(3, 1)->elevation_data.bottom = -8;
	tiles.At(2, 0)->moisture = 1;
	tiles.At(1, 1)->rockiness = 2;
	tiles.At(3, 1)->bonus = 3;
	tiles.At(3, 1)->features = 0x4001;
	tiles.At(0, 0)->terraforming = 0x1000;
	// The centres in the expected bytes come from here: (-4 - 1 + 2 + 5) / 4 = 0, (2 + 3 - 4 - 6)
	// / 4 = -1, (5 + 2 - 6 + 7) / 4 = 2 and (-6 - 4 + 5 - 8) / 4 = -3, all cut toward zero.
	for (Tile* t : GridTiles(tiles)) {
		t->Update();
	}
	// Corners: (0,0) left is (2,0)'s right -4; (1,1) top is (0,0)'s right 2,
	// its right (2,0)'s bottom -6, its left (3,1)'s right, (0,0)'s bottom 5.
	const std::string expected = IntItem(4) + IntItem(2) +
		TileListItem({ 0, 0, 0, -4, -1, 2, 5, 0, 0, 0, 0, 0x1000 }) +
		TileListItem({ 2, 0, -1, 2, 3, -4, -6, 1, 0, 0, 0, 0 }) +
		TileListItem({ 1, 1, 2, 5, 2, -6, 7, 0, 2, 0, 0, 0 }) +
		TileListItem({ 3, 1, -3, -6, -4, 5, -8, 0, 0, 3, 0x4001, 0 }) + Item('\x01', std::string(1, '\0'));
	// The body is width, height, the tiles in grid order and one closing Bool.
	EXPECT_EQ(tiles.Serialize().ToString(), expected);
	EXPECT_EQ(Item('\x04', std::string(168, 'x')).size(), 174u);
}

TEST(TilesTest, RoundTripsRestoreEveryValue) {
	// The sizes include grids without tiles, whose body is just the two sizes and the flag, 35
	// bytes.
	for (const auto& [w, h] : std::vector<std::pair<uint32_t, uint32_t>>{ { 4, 4 }, { 10, 7 }, { 2, 1 }, { 0, 0 }, { 6, 0 } }) {
		Tiles source(nullptr, w, h);
		FillTiles(source);
		const std::string bytes = source.Serialize().ToString();
		// The target starts empty, so the read has to take the size from the body before it can
		// place a tile.
		Tiles copy(nullptr, 0, 0);
		types::Buffer buffer(bytes);
		copy.Unserialize(buffer);
		EXPECT_EQ(copy.GetWidth(), w);
		EXPECT_EQ(copy.GetHeight(), h);
		EXPECT_EQ(copy.Serialize().ToString(), bytes) << w << "x" << h;
		// The trailing flag stays unread.
		EXPECT_EQ(buffer.GetRemaining(), 7u);
		std::vector<Tile*> a = GridTiles(source), b = GridTiles(copy);
		ASSERT_EQ(a.size(), b.size());
		for (size_t i = 0; i < a.size(); i++) {
			for (size_t c = 0; c < 4; c++) {
				EXPECT_EQ(*a[i]->elevation.corners[c], *b[i]->elevation.corners[c]);
			}
			// Water is not among the twelve stored values; it has to be worked out again from the
			// corners on reading.
			EXPECT_EQ(a[i]->is_water, b[i]->is_water);
		}
		// Reading into a grid of other sizes replaces it whole.
		Tiles other(nullptr, 8, 8);
		// The target is larger than most of the sources, so leftovers of its own 8 x 8 tiles would
		// show in the bytes.
		other.CopyFrom(source);
		EXPECT_EQ(other.Serialize().ToString(), bytes);
	}
}

TEST(TilesTest, ReadingRecomputesCentresAndForgetsValidation) {
	Tiles source(nullptr, 4, 2);
	source.Clear();
	source.Validate(nullptr);
	std::string bytes = source.Serialize().ToString();
	// Tile (1,1): centre 50 in the file, all corners -1: the centre read back
	// is the computed one and the tile is water.
	const std::string replaced = TileListItem({ 1, 1, 50, 0, 0, 0, -1, 0, 0, 0, 0, 0 });
	// The two sizes take 28 bytes and the tiles (0, 0) and (2, 0) take 174 each, so this is where
	// the item of (1, 1) starts. The replacement has the same length, which keeps the rest in
	// place.
	const size_t offset = 28 + 2 * 174;
	bytes.replace(offset, 174, replaced);
	// Corners from the other tiles are 0, so only the bottom one is below.
	Tiles copy(nullptr, 0, 0);
	// Validated first, so that the read has a mark to take away.
	copy.Validate(nullptr);
	types::Buffer buffer(bytes);
	copy.Unserialize(buffer);
	// The sum of the corners is -1 and -1 / 4 is 0, so neither the stored 50 nor a value below
	// zero may appear.
	EXPECT_EQ(*copy.At(1, 1)->elevation.center, 0);
	EXPECT_FALSE(copy.At(1, 1)->is_water);
	EXPECT_FALSE(copy.IsValidated());
}

TEST(TilesTest, HostileBodiesAreRefusedAndChangeNothing) {
	Tiles tiles(nullptr, 4, 2);
	FillTiles(tiles);
	const std::string good = tiles.Serialize().ToString();
	std::string bad_coordinates = good;
	// The second tile item belongs to (2, 0) but now claims (0, 0), so an item's coordinates are
	// checked against its position in the body.
	bad_coordinates.replace(28 + 174, 174, TileListItem({ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }));
	std::string bad_checksum = good;
	// The changed bit is in the last of the four tiles, so three have already been read well when
	// the error comes.
	bad_checksum[28 + 3 * 174 + 100] ^= 0x10;
	// A width of 2^32 + 4 would become a valid 4 if it were cut to 32 bits before the check. A 40
	// x 40 grid needs 800 tile items, while the body holds four.
	const std::vector<std::pair<std::string, std::string>> cases = {
		{ "empty", "" },
		{ "width only", IntItem(4) },
		{ "huge size", IntItem(1ll << 31) + IntItem(1ll << 31) + good.substr(28) },
		{ "size beyond 32 bits", IntItem((1ll << 32) + 4) + IntItem(2) + good.substr(28) },
		{ "negative width", IntItem(-4) + IntItem(2) + good.substr(28) },
		{ "negative height", IntItem(4) + IntItem(-2) + good.substr(28) },
		{ "odd width", IntItem(3) + IntItem(2) + good.substr(28) },
		{ "too many records", IntItem(2048) + IntItem(1024) + good.substr(28) },
		{ "more tiles than bytes", IntItem(40) + IntItem(40) + good.substr(28) },
		{ "one tile short", good.substr(0, 28 + 3 * 174) },
		{ "cut in the last tile", good.substr(0, good.size() - 20) },
		{ "tile at the wrong place", bad_coordinates },
		{ "bad checksum", bad_checksum },
		{ "width as a string", Item('\x04', "4") + IntItem(2) + good.substr(28) },
	};
	for (const auto& [name, bytes] : cases) {
		types::Buffer buffer(bytes);
		EXPECT_THROW(tiles.Unserialize(buffer), std::runtime_error) << name;
		EXPECT_EQ(tiles.Serialize().ToString(), good) << name;
		// The links must survive as well, here the one that wraps from column 3 to 0.
		EXPECT_EQ(tiles.At(3, 1)->NE, tiles.At(0, 0)) << name;
	}
	// A body without the trailing flag still reads: the flag is not read.
	types::Buffer buffer(good.substr(0, good.size() - 7));
	Tiles copy(nullptr, 0, 0);
	copy.Unserialize(buffer);
	// Writing adds the flag again, so the result equals the full body and not the shortened one.
	EXPECT_EQ(copy.Serialize().ToString(), good);
}

TEST(TilesTest, FourByFourBodyWithSevenTilesFailsOnTheEighth) {
	Tiles tiles(nullptr, 4, 4);
	tiles.Clear();
	const std::string good = tiles.Serialize().ToString();
	// Seven tile items, then the flag and padding so the size check passes.
	const std::string seven = good.substr(0, 28 + 7 * 174) + Item('\x01', std::string(1, '\0')) + std::string(170, '\0');
	// The flag item and the padding make 177 bytes, a little more than the 174 of a tile, so the
	// body is long enough for eight. The error has to come from the eighth item, which is a Bool
	// where a tile is expected.
	types::Buffer buffer(seven);
	Tiles copy(nullptr, 0, 0);
	try {
		copy.Unserialize(buffer);
		FAIL() << "no error";
	} catch (const std::runtime_error& e) {
		EXPECT_NE(std::string(e.what()).find("unexpected type"), std::string::npos) << e.what();
	}
	// The size in the body was valid, yet the grid keeps its old one because the read failed
	// later.
	EXPECT_EQ(copy.GetWidth(), 0u);
}

}  // namespace
