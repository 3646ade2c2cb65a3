#pragma once

#include <cstdint>
#include <memory>

#include "support/SyntheticInstall.h"
#include "support/TempDir.h"

namespace loader {
namespace sound {
class SDL2;
class SoundLoader;
}  // namespace sound
namespace texture {
class SDL2;
class TextureLoader;
}  // namespace texture
}  // namespace loader
namespace resource {
class ResourceManager;
}
namespace game {
namespace backend {
class Game;
namespace map {
class Map;
}
}  // namespace backend
}  // namespace game

namespace test {

// What an engine needs to initialise a map (a synthetic installation, its
// resource manager and a texture loader), and small maps built with it for
// tests of what stands on the map: units, bases, animations. A sound loader
// of the same installation is there for animations that name sounds.
//
// Hand GetResourceManager and GetTextureLoader to the engine; call Release
// while the engine still exists, after the game has let go of its map.
class SmallMap {
public:
	SmallMap();
	~SmallMap();

	resource::ResourceManager* GetResourceManager() const { return m_resource_manager.get(); }
	loader::texture::TextureLoader* GetTextureLoader() const;
	// Reads the installation's sounds by name.
	loader::sound::SoundLoader* GetSoundLoader() const;

	// An initialised map of w by h land tiles, handed to the game, which
	// deletes it when it stops.
	game::backend::map::Map* Build(game::backend::Game* game, uint32_t w, uint32_t h) const;

	// Frees the loaders' textures and sounds.
	void Release();

private:
	SyntheticInstall m_install;
	TempDir m_data;
	std::unique_ptr<resource::ResourceManager> m_resource_manager;
	std::unique_ptr<loader::texture::SDL2> m_loader;
	std::unique_ptr<loader::sound::SDL2> m_sound_loader;
};

}  // namespace test
