// Feeds arbitrary bytes to the reader of a map-file body, which is also how
// the tiles of a host's world reach a joining player. A body is taken whole
// or not at all; one that reads writes itself back in a form that reads
// again to the same bytes, and every tile of it is linked.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/Tiles.h"
#include "types/Buffer.h"
#include "Check.h"

namespace {

using game::backend::map::tile::Tile;
using game::backend::map::tile::Tiles;

using fuzz::Check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const std::string bytes(reinterpret_cast<const char*>(data), size);
	Tiles tiles(nullptr, 4, 2);
	tiles.Clear();
	tiles.At(1, 1)->elevation_data.bottom = -3;
	tiles.At(1, 1)->Update();
	const std::string before = tiles.Serialize().ToString();
	try {
		types::Buffer buffer(bytes);
		tiles.Unserialize(buffer);
	} catch (const std::runtime_error&) {
		Check(tiles.Serialize().ToString() == before);
		return 0;
	}
	for (const Tile* tile : tiles.GetTilePointers(nullptr)) {
		for (const Tile* neighbour : tile->neighbours) {
			Check(neighbour != nullptr && neighbour->tiles == &tiles);
		}
		Check(tiles.At(tile->x, tile->y) == tile);
	}
	tiles.Validate(nullptr);
	const std::string written = tiles.Serialize().ToString();
	Tiles again(nullptr, 0, 0);
	types::Buffer buffer(written);
	again.Unserialize(buffer);
	Check(buffer.GetRemaining() == 7);
	again.Validate(nullptr);
	Check(again.Serialize().ToString() == written);
	return 0;
}
