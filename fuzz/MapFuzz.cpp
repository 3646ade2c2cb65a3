// Feeds arbitrary bytes to the map's two readers: the tiles of a host's
// world (as a joining player reads them) and the map's full serialised
// form. A refused full form leaves the map as it was; one that reads
// writes itself back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "game/backend/map/Map.h"
#include "game/backend/map/MapState.h"
#include "game/backend/map/tile/Tiles.h"
#include "types/Buffer.h"
#include "types/mesh/Data.h"
#include "types/mesh/Render.h"
#include "types/texture/Texture.h"
#include "Check.h"
#include "MapRelease.h"

namespace {

using game::backend::map::Map;

using fuzz::Check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const std::string bytes(reinterpret_cast<const char*>(data), size);
	Map map(nullptr);
	{
		types::Buffer buffer(bytes);
		const auto result = map.UnserializeTiles(&buffer);
		Check(buffer.GetReadPosition() == 0);
		Check((result == game::backend::map::MR_OK) == (map.GetTiles() != nullptr));
	}
	game::backend::map::tile::Tiles* tiles = map.GetTiles();
	try {
		types::Buffer buffer(bytes);
		map.Unserialize(buffer);
	} catch (const std::runtime_error&) {
		Check(map.GetTiles() == tiles);
		Check(map.GetMapState() == nullptr);
		return 0;
	}
	Check(map.GetMapState()->dimensions.x == map.GetWidth());
	const std::string written = map.Serialize().ToString();
	Map again(nullptr);
	types::Buffer buffer(written);
	again.Unserialize(buffer);
	Check(again.Serialize().ToString() == written);
	fuzz::ReleaseTerrain(map);
	fuzz::ReleaseTerrain(again);
	return 0;
}
