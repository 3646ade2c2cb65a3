#pragma once

#include <cstdint>
#include <string>

#include "loader/Loader.h"

namespace types {
namespace texture {
class Texture;
}
}  // namespace types

namespace loader {
namespace texture {

// The texture loader: turns image files into textures, cuts regions and makes
// plain-colour textures, and caches all of them. Every texture it hands out
// belongs to its caches and lives until the loader is destroyed; callers only
// borrow it.
class TextureLoader : public Loader {
	TORVIN_CLASS(Loader, "TextureLoader")

public:
	// The texture of the named image file, or null when the name does not
	// resolve to a loadable image.
	virtual types::texture::Texture* TryGetTextureByName(const std::string& name, uint32_t flags) = 0;
};

}  // namespace texture
}  // namespace loader
