// The seeds of the map-state fuzz target are what the writer writes today,
// so a change of the format shows here first. With TORVIN_WRITE_SEEDS=1 in
// the environment the test writes them instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/backend/map/MapState.h"
#include "types/Buffer.h"
#include "types/texture/Texture.h"

namespace {

using game::backend::map::MapState;

// Builds small map states by hand, serialises them and compares the bytes with the files stored in
// the corpus. State makes one state from a size and two switches, and the test gathers the results
// under seed names and halves one of them for a truncated input. The values come only from the
// coordinates and the switches, so repeated runs describe the same state.
std::string State(unsigned w, unsigned h, bool river, bool sprite) {
	MapState ms;
	ms.dimensions = { w, h };
	ms.origin = { 0.5f - (w + 1) / 4.0f, 0.5f - (h + 1) / 4.0f };
	// The size has to be set before this call, which makes the records that GetTileState hands out
	// below.
	ms.LinkTileStates(nullptr);
	for (size_t y = 0; y < h; y++) {
		for (size_t x = y & 1; x < w; x += 2) {
			auto* ts = ms.GetTileState(x, y);
			ts->coord = { x * 0.5f, y * 0.5f };
			ts->elevations.left = static_cast<int64_t>(x) * 100 - 300;
			ts->layers[0].indices.center = static_cast<uint32_t>(x + y * w);
			// In the 4x2 seed the sums are 0, 2, 2 and 4, so (0,0) and (3,1) get water and both
			// values of the flag are stored.
			ts->has_water = (x + y) % 4 == 0;
			ts->moisture_texture = new types::texture::Texture("MoistureOriginal", 56, 56);
			ts->moisture_texture->SetPixel(x, y, 0xff00ff00);
			if (river && x == 0) {
				ts->river_texture = new types::texture::Texture("RiverOriginal", 56, 56);
			}
			if (sprite) {
				ts->sprites.push_back({ "Terrain_Monolith [ 304 0 ] [ 100 62 ]", x + 1, "Monolith", { 304, 0 } });
			}
		}
	}
	return ms.Serialize().ToString();
}

TEST(MapStateSeedTest, SeedsAreWhatTheWriterWrites) {
	const std::string small = State(2, 1, true, true);
	const std::vector<std::pair<std::string, std::string>> seeds = {
		{ "plain-2x1", State(2, 1, false, false) },
		{ "river-sprite-2x1", small },
		{ "four-tiles-4x2", State(4, 2, true, false) },
		{ "empty", State(0, 0, false, false) },
		{ "cut", small.substr(0, small.size() / 2) },
	};
	const std::string dir = std::string(TORVIN_SOURCE_DIR) + "/fuzz/corpus/MapState/";
	const char* write = std::getenv("TORVIN_WRITE_SEEDS");
	for (const auto& [name, bytes] : seeds) {
		// The null test goes first, since a std::string must not be built from a null pointer.
		if (write && std::string(write) == "1") {
			std::ofstream(dir + name, std::ios::binary) << bytes;
			continue;
		}
		std::ifstream in(dir + name, std::ios::binary);
		ASSERT_TRUE(in.good()) << name;
		const std::string stored{ std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
		EXPECT_EQ(stored, bytes) << name;
	}
}

}  // namespace
