// The seeds of the map-file fuzz target are what the grid's writer writes
// today, so a change of the body's format shows here first. With
// TORVIN_WRITE_SEEDS=1 in the environment the test writes them instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/Tiles.h"
#include "types/Buffer.h"

namespace {

using game::backend::map::tile::Tile;
using game::backend::map::tile::Tiles;

// Builds small map grids with made-up but repeatable contents, serialises them and compares the
// bytes with the stored seed files of the same names. Grid makes the well-formed inputs, and
// Header puts a different size in front of the tail of one of them to get inputs whose size and
// body disagree. The test needs fixed contents, because any change in a value changes the bytes.
std::string Grid(uint32_t width, uint32_t height, bool fill, bool validated) {
	Tiles tiles(nullptr, width, height);
	tiles.Clear();
	if (fill) {
		// The bottoms alternate in sign and grow in magnitude: -700, 830, -920, 1050 and so on.
		int64_t next = -700;
		for (Tile* tile : tiles.GetTilePointers(nullptr)) {
			tile->elevation_data.bottom = next;
			next = -next + (next < 0 ? 130 : -90);
			tile->moisture = static_cast<uint8_t>(tile->x % 4);
			tile->rockiness = static_cast<uint8_t>(tile->y % 4);
			tile->bonus = static_cast<uint8_t>((tile->x + tile->y) % 4);
			tile->features = static_cast<uint16_t>(1u << (tile->x % 15));
			tile->terraforming = static_cast<uint16_t>(tile->y * 3);
		}
		for (size_t x = 0; x < width; x++) {
			*tiles.TopRightVertexAt(x) = static_cast<int64_t>(x) - 3;
			*tiles.TopVertexAt(x) = 5 - static_cast<int64_t>(x);
		}
		// Updating is a pass of its own, so that it starts only after the bottoms and the top
		// vertices are all set.
		for (Tile* tile : tiles.GetTilePointers(nullptr)) {
			tile->Update();
		}
	}
	if (validated) {
		tiles.Validate(nullptr);
	}
	return tiles.Serialize().ToString();
}

std::string Header(int64_t width, int64_t height, const std::string& rest) {
	types::Buffer buffer;
	buffer.WriteInt(width);
	buffer.WriteInt(height);
	return buffer.ToString() + rest;
}

TEST(MapFileSeedTest, SeedsAreWhatTheWriterWrites) {
	const std::string tiny = Grid(4, 2, true, false);
	// The last three entries drop the first 28 bytes of the 4x2 grid and claim another size for
	// what remains.
	const std::vector<std::pair<std::string, std::string>> seeds = {
		{ "tiny-4x2", tiny },
		{ "cleared-4x4", Grid(4, 4, false, false) },
		{ "filled-10x7-validated", Grid(10, 7, true, true) },
		{ "narrow-2x5", Grid(2, 5, true, false) },
		{ "empty", Grid(0, 0, false, false) },
		{ "huge-size", Header(1ll << 31, 1ll << 31, tiny.substr(28)) },
		{ "odd-width", Header(3, 2, tiny.substr(28)) },
		{ "more-tiles-than-bytes", Header(40, 40, tiny.substr(28)) },
	};
	const std::string dir = std::string(TORVIN_SOURCE_DIR) + "/fuzz/corpus/MapFile/";
	const char* write = std::getenv("TORVIN_WRITE_SEEDS");
	for (const auto& [name, bytes] : seeds) {
		if (write && std::string(write) == "1") {
			std::ofstream(dir + name, std::ios::binary) << bytes;
			continue;
		}
		std::ifstream in(dir + name, std::ios::binary);
		ASSERT_TRUE(in.good()) << name;
		// Stream buffer iterators skip no whitespace, so the bytes arrive unchanged.
		const std::string stored{ std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
		EXPECT_EQ(stored, bytes) << name;
	}
}

}  // namespace
