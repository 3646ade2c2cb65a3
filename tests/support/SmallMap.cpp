/*
 * Prepares the resources for map tests and builds small maps without a map file: tiles are filled
 * by hand, serialised, and read into a new map that is then initialised and given to the game. The
 * loaders and the resource manager belong to this object, the finished map to the game.
 */
#include "support/SmallMap.h"

#include <atomic>
#include <stdexcept>

#include "game/backend/Game.h"
#include "game/backend/map/Map.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/Tiles.h"
#include "loader/sound/SDL2.h"
#include "loader/texture/SDL2.h"
#include "resource/ResourceManager.h"
#include "types/Buffer.h"

namespace test {

SmallMap::SmallMap()
	: m_install(synthinstall::Layout::GOG_STEAM)
	, m_resource_manager(std::make_unique<resource::ResourceManager>(m_data.Path()))
	, m_loader(std::make_unique<loader::texture::SDL2>())
	, m_sound_loader(std::make_unique<loader::sound::SDL2>()) {
	m_resource_manager->Init({ m_install.GetDirectory() }, resource::IT_AUTO);
}

SmallMap::~SmallMap() {
	Release();
}

loader::texture::TextureLoader* SmallMap::GetTextureLoader() const {
	return m_loader.get();
}

loader::sound::SoundLoader* SmallMap::GetSoundLoader() const {
	return m_sound_loader.get();
}

game::backend::map::Map* SmallMap::Build(game::backend::Game* game, uint32_t w, uint32_t h) const {
	using game::backend::map::tile::Tile;
	game::backend::map::tile::Tiles tiles(nullptr, w, h);
	tiles.Clear();
	for (size_t x = 0; x < w; x++) {
		*tiles.TopVertexAt(x) = 300;
		*tiles.TopRightVertexAt(x) = 300;
	}
	// The bottom elevation is 200, 300 or 400 by (x + y) % 3: the tile at 1, 1 gets 400.
	for (Tile* tile : tiles.GetTilePointers(nullptr)) {
		// Uneven land, so neighbouring tiles have render coordinates apart.
		tile->elevation_data.bottom = 200 + static_cast<int64_t>((tile->x + tile->y) % 3) * 100;
		tile->moisture = 2;
		tile->rockiness = 1;
	}
	// A pass of its own, so that Update runs only after all tiles have their values.
	for (Tile* tile : tiles.GetTilePointers(nullptr)) {
		tile->Update();
	}
	auto* map = new game::backend::map::Map(game);
	types::Buffer buffer(tiles.Serialize().ToString());
	const std::atomic<bool> cancel{ false };
	// The map is still owned here until SetMapForTest, so a failure of either step deletes it
	// before throwing.
	if (map->UnserializeTiles(&buffer) != game::backend::map::MR_OK ||
		map->Initialize(cancel) != game::backend::map::MR_OK) {
		delete map;
		throw std::runtime_error("small test map did not initialise");
	}
	game->SetMapForTest(map);
	return map;
}

void SmallMap::Release() {
	// Resetting an empty pointer does nothing, so the destructor may call this again after a test
	// has.
	m_sound_loader.reset();
	m_loader.reset();
}

}  // namespace test
