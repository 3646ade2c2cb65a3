// The map's render state: its records are laid out and linked like the
// tiles, and its buffer form comes back whole or is refused before it
// allocates for sizes the bytes cannot hold.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/backend/map/MapState.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/Tiles.h"
#include "types/Buffer.h"
#include "types/texture/Texture.h"

namespace {

using game::backend::map::MapState;
using game::backend::map::tile::Tile;
using game::backend::map::tile::Tiles;
using game::backend::map::tile::TileState;

// Checks how a map state lays out, links, relinks and restores its tile records and the moisture
// memory beside them. Link sets the size and then builds the records from it, an order the tests
// depend on because LinkTileStates takes no size of its own. The layout tests compare addresses
// and offsets, against the tile grid where there is one. The buffer tests fill a linked state,
// pass it through Serialize and Unserialize, and feed in forged headers that must be refused.
void Link(MapState& ms, unsigned w, unsigned h) {
	ms.dimensions = { w, h };
	ms.LinkTileStates(nullptr);
}

TEST(MapStateTest, LayoutOfAFourByFourMap) {
	MapState ms;
	Link(ms, 4, 4);
	ASSERT_EQ(ms.GetTileStates().size(), 16u);
	// Each row takes as many records as the map is wide, with its tiles packed at the front. Row 1
	// therefore starts at 4, and column 3 is its second tile, which gives 4 + 1 = 5.
	EXPECT_EQ(ms.GetTileState(3, 1), &ms.tile_states[5]);
	// Rows wrap around: west of the first tile in row 1 is the last one in that row.
	EXPECT_EQ(ms.GetTileState(1, 1)->W, ms.GetTileState(3, 1));
	// The top and bottom rows have no neighbour above respectively below.
	EXPECT_EQ(ms.GetTileState(0, 0)->N, ms.GetTileState(0, 0));
	EXPECT_EQ(ms.GetTileState(0, 0)->NW, ms.GetTileState(0, 0));
	EXPECT_EQ(ms.GetTileState(1, 3)->S, ms.GetTileState(1, 3));
	EXPECT_EQ(ms.GetTileState(1, 3)->SE, ms.GetTileState(1, 3));
	for (const auto& [x, y] : { std::pair<size_t, size_t>{ 4, 0 }, { 0, 4 }, { 100, 100 } }) {
		EXPECT_THROW(ms.GetTileState(x, y), std::out_of_range) << x << "x" << y;
	}
}

TEST(MapStateTest, LinksMatchTheTileGridForSeveralSizes) {
	// The odd heights end on a row that starts at column 0, like the first row, which the even
	// height does not.
	for (const auto& [w, h] : { std::pair<unsigned, unsigned>{ 2, 1 }, { 4, 2 }, { 6, 5 }, { 10, 7 } }) {
		SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
		Tiles tiles(nullptr, w, h);
		MapState ms;
		Link(ms, w, h);
		ASSERT_EQ(ms.tile_states.size(), tiles.GetRecordCount());
		const Tile* base = tiles.GetVector().data();
		const TileState* state_base = ms.tile_states.data();
		for (Tile* tile : tiles.GetTilePointers(nullptr)) {
			const TileState* ts = ms.GetTileState(tile->x, tile->y);
			// The two vectors hold different types, so positions are compared as offsets from each
			// one's first element.
			EXPECT_EQ(ts - state_base, tile - base);
			// This order has to match the neighbours array of Tile, which starts at west and goes
			// clockwise.
			const TileState* links[] = { ts->W, ts->NW, ts->N, ts->NE, ts->E, ts->SE, ts->S, ts->SW };
			for (size_t d = 0; d < 8; d++) {
				EXPECT_EQ(links[d] - state_base, tile->neighbours[d] - base)
					<< "tile " << tile->x << "x" << tile->y << " direction " << d + 1;
			}
		}
	}
}

TEST(MapStateTest, RelinkingDropsOldRecordsAndCancelStopsEarly) {
	MapState ms;
	Link(ms, 4, 2);
	ms.GetTileState(0, 0)->has_water = true;
	Link(ms, 6, 3);
	EXPECT_EQ(ms.tile_states.size(), 18u);
	EXPECT_FALSE(ms.GetTileState(0, 0)->has_water);

	const std::atomic<bool> cancel(true);
	ms.dimensions = { 4, 4 };
	// A flag that is already raised does not prevent the allocation: all 16 records exist
	// afterwards, and those not reached keep null links.
	ms.LinkTileStates(&cancel);
	EXPECT_EQ(ms.tile_states.size(), 16u);
	// Only the first record was linked.
	EXPECT_NE(ms.GetTileState(0, 0)->E, nullptr);
	EXPECT_EQ(ms.GetTileState(2, 0)->E, nullptr);
}

// Every tile's moisture cell has a place of its own in one zeroed block,
// which relinking replaces.
TEST(MapStateTest, MoistureCellsShareOneBlock) {
	// Both sizes need six cells, 2 x 3 and 3 x 2. At width 5 the odd row has only columns 1 and 3,
	// so one of its three cells belongs to no tile.
	for (const auto& [w, h] : { std::pair<unsigned, unsigned>{ 4, 3 }, { 5, 2 } }) {
		SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
		MapState ms;
		Link(ms, w, h);
		const size_t cell = MapState::GetMoistureCellSize();
		EXPECT_EQ(cell, 56u * 56u * 4u);
		EXPECT_EQ(ms.GetMoistureBitmapsSize(), (w + 1) / 2 * h * cell);
		unsigned char* block = ms.GetMoistureBitmaps();
		std::vector<bool> taken((w + 1) / 2 * h, false);
		for (size_t y = 0; y < h; y++) {
			for (size_t x = y & 1; x < w; x += 2) {
				unsigned char* bitmap = ms.GetMoistureBitmap(ms.GetTileState(x, y));
				// A pointer below the block would turn into a huge unsigned offset here, which the
				// bound check below rejects before taken is indexed.
				const size_t offset = static_cast<size_t>(bitmap - block);
				ASSERT_EQ(offset % cell, 0u) << x << "x" << y;
				ASSERT_LT(offset / cell, taken.size()) << x << "x" << y;
				EXPECT_FALSE(taken[offset / cell]) << x << "x" << y;
				taken[offset / cell] = true;
				EXPECT_EQ(bitmap[0], 0u);
				EXPECT_EQ(bitmap[cell - 1], 0u);
				// Dirties the cell so that the check after relinking can tell a fresh zeroed block
				// from the old one.
				bitmap[cell - 1] = 9;
			}
		}
		EXPECT_EQ(ms.GetMoistureBitmaps(), block);
		// Records past a row's tiles and records of another state have none.
		EXPECT_THROW(ms.GetMoistureBitmap(&ms.tile_states[w - 1]), std::out_of_range);
		TileState other;
		EXPECT_THROW(ms.GetMoistureBitmap(&other), std::out_of_range);

		// A texture over a cell goes with its record, before the block.
		ms.GetTileState(0, 0)->moisture_texture =
			new types::texture::Texture(ms.GetMoistureBitmap(ms.GetTileState(0, 0)), "MoistureOriginal", 56, 56);
		Link(ms, w, h);
		EXPECT_EQ(ms.GetMoistureBitmap(ms.GetTileState(0, 0))[cell - 1], 0u);
		// This texture is still attached when ms goes out of scope, so destruction meets the same
		// order of texture and block as relinking did.
		ms.GetTileState(1, 1)->moisture_texture =
			new types::texture::Texture(ms.GetMoistureBitmap(ms.GetTileState(1, 1)), "MoistureOriginal", 56, 56);
	}
}

// Needs a state that is already linked, as it walks the tiles by the dimensions. The scale fits
// the 4x2 map of the caller: 280 is 5 x 56 and 448 is 2 x 56 x 4.
void FillMapState(MapState& ms) {
	ms.first_run = true;
	ms.origin = { -0.75f, -0.25f };
	ms.texture_scale = { 1.0f / 280.0f, 1.0f / 448.0f };
	uint32_t n = 1;
	for (size_t y = 0; y < ms.dimensions.y; y++) {
		for (size_t x = y & 1; x < ms.dimensions.x; x += 2) {
			TileState* ts = ms.GetTileState(x, y);
			ts->coord = { static_cast<float>(x), static_cast<float>(y) };
			// The counter moves on between the two uses, so the first tile gets index 1 and pixel
			// 2, the next 2 and 3. Records restored in the wrong place would then show.
			ts->layers[1].indices.top = n++;
			ts->moisture_texture = new types::texture::Texture("MoistureOriginal", 56, 56);
			ts->moisture_texture->SetPixel(3, 4, n);
		}
	}
	ms.deferred_copies.push_back({});
}

TEST(MapStateTest, RoundTrip) {
	MapState original;
	Link(original, 4, 2);
	FillMapState(original);
	types::Buffer buffer = original.Serialize();

	MapState copy;
	// A stale entry in the target shows that reading empties the queue, and does not merely leave
	// out the one queued in the original.
	copy.deferred_copies.push_back({});
	copy.Unserialize(buffer);
	EXPECT_EQ(buffer.GetRemaining(), 0u);
	EXPECT_TRUE(copy.first_run);
	EXPECT_EQ(copy.origin, original.origin);
	EXPECT_EQ(copy.dimensions, original.dimensions);
	EXPECT_EQ(copy.texture_scale, original.texture_scale);
	EXPECT_TRUE(copy.deferred_copies.empty());
	ASSERT_EQ(copy.tile_states.size(), 8u);
	for (const auto& [x, y] : { std::pair<size_t, size_t>{ 0, 0 }, { 2, 0 }, { 1, 1 }, { 3, 1 } }) {
		const TileState* a = original.GetTileState(x, y);
		const TileState* b = copy.GetTileState(x, y);
		EXPECT_EQ(a->coord, b->coord);
		EXPECT_EQ(a->layers[1].indices.top, b->layers[1].indices.top);
		ASSERT_NE(b->moisture_texture, nullptr);
		EXPECT_EQ(b->moisture_texture->GetPixel(3, 4), a->moisture_texture->GetPixel(3, 4));
	}
	// Linked on the reading side.
	EXPECT_EQ(copy.GetTileState(1, 1)->W, copy.GetTileState(3, 1));
}

TEST(MapStateTest, RefusedSizes) {
	// Writes only the leading fields, in the order they are read: first_run, origin, dimensions
	// and texture scale. No tile data follows, so a size with tiles can never be satisfied.
	const auto forged = [](types::Vec2<unsigned int> dimensions) {
		types::Buffer buffer;
		buffer.WriteBool(false);
		buffer.WriteVec2f({});
		buffer.WriteVec2u(dimensions);
		buffer.WriteVec2f({});
		return buffer;
	};
	// The two messages separate sizes refused outright from sizes that are acceptable but lack
	// bytes. 256 x 128 passes the first check with 32768 records while 514 x 2 fails it with 1028,
	// so the record count alone does not decide.
	const struct {
		types::Vec2<unsigned int> dimensions;
		const char* error;
	} cases[] = {
		{ { 3, 2 }, "invalid map state size ( 3 x 2 )" },
		{ { 1u << 20, 2 }, "invalid map state size ( 1048576 x 2 )" },
		{ { 4000, 4000 }, "invalid map state size ( 4000 x 4000 )" },
		{ { 4, 2 }, "map state too short for its size ( 4 x 2 )" },
		{ { 256, 128 }, "map state too short for its size ( 256 x 128 )" },
		{ { 514, 2 }, "invalid map state size ( 514 x 2 )" },
	};
	for (const auto& c : cases) {
		MapState ms;
		types::Buffer buffer = forged(c.dimensions);
		try {
			ms.Unserialize(buffer);
			// Reached only when nothing was thrown; an exception of another type passes the
			// handler and fails the test.
			ADD_FAILURE() << c.error;
		} catch (const std::runtime_error& e) {
			EXPECT_STREQ(e.what(), c.error);
		}
		// Still empty, so the refusal came before any record was made.
		EXPECT_TRUE(ms.tile_states.empty());
	}
	// An empty map reads back empty.
	MapState ms;
	// With no tiles the leading fields are the whole form, so the same short buffer is complete
	// here.
	types::Buffer empty = forged({ 0, 0 });
	ms.Unserialize(empty);
	EXPECT_TRUE(ms.tile_states.empty());
}

}  // namespace
