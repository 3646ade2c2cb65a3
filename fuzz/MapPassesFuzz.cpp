// Feeds arbitrary bytes to the map-file reader, as a map file or a host's
// world reaches it, then runs the render passes over the tiles read: the
// passes meet whatever elevations and terrain values the tiles carry. They
// either refuse with a runtime error or leave every tile with a centre that
// lies between its corners and agrees with its kind.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/Engine.h"
#include "game/backend/Game.h"
#include "game/backend/Random.h"
#include "game/backend/map/Map.h"
#include "game/backend/map/MapState.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/TileState.h"
#include "game/backend/map/tile/Tiles.h"
#include "loader/texture/SDL2.h"
#include "resource/ResourceManager.h"
#include "synthinstall/SyntheticInstall.h"
#include "types/Buffer.h"
#include "types/mesh/Data.h"
#include "types/mesh/Render.h"
#include "types/texture/Texture.h"
#include "Check.h"
#include "MapRelease.h"
#include "RunFolder.h"

namespace {

using game::backend::map::Map;
using game::backend::map::tile::Tile;

using fuzz::Check;

// Larger grids only take longer: the passes look at a tile's neighbours.
constexpr uint64_t kMaxPassTiles = 64;

// The legacy images the passes draw from, and the game whose generator they
// draw with; made once for the whole run and never destroyed.
struct PassWorld {
	PassWorld()
		: root(fuzz::NewRunFolder("torvin-fuzz-passes"))
		, resources((root / "data").string()) {
		synthinstall::SyntheticInstall(synthinstall::Layout::GOG_STEAM, synthinstall::LetterCase::AS_IS)
			.Write((root / "nebu").string());
		std::filesystem::create_directories(root / "data");
		engine = std::make_unique<Engine>(nullptr, nullptr, &resources, nullptr, &textures, nullptr, nullptr, nullptr,
			nullptr, nullptr, nullptr, nullptr, nullptr);
		resources.Init({ (root / "nebu").string() }, resource::IT_AUTO);
		game.Start();
	}

	std::filesystem::path root;
	resource::ResourceManager resources;
	loader::texture::SDL2 textures;
	std::unique_ptr<Engine> engine;
	game::backend::Game game;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	static PassWorld* const world = new PassWorld();
	const std::string bytes(reinterpret_cast<const char*>(data), size);
	Map map(&world->game);
	types::Buffer buffer(bytes);
	if (map.UnserializeTiles(&buffer) != game::backend::map::MR_OK ||
		static_cast<uint64_t>(map.GetWidth()) * map.GetHeight() > kMaxPassTiles) {
		return 0;
	}
	world->game.GetRandom()->SetState({ 1, 2, 3, 4 });
	const std::atomic<bool> cancel(false);
	try {
		map.Initialize(cancel);
	} catch (const std::runtime_error&) {
		fuzz::ReleaseTerrain(map);
		return 0;
	}
	for (const Tile* tile : map.GetTiles()->GetTilePointers(nullptr)) {
		const auto& e = map.GetTileState(tile)->elevations;
		Check(e.center >= std::min({ e.left, e.top, e.right, e.bottom }));
		Check(e.center <= std::max({ e.left, e.top, e.right, e.bottom }));
		Check(tile->is_water ? *tile->elevation.center < 0 : *tile->elevation.center > 0);
	}
	fuzz::ReleaseTerrain(map);
	return 0;
}
