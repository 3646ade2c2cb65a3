#pragma once

#include <cstdint>
#include <string>

namespace loader {
namespace texture {
class TextureLoader;
}
}  // namespace loader

namespace types {
namespace texture {

class Texture;

// A texture loaded by name on first use. The texture belongs to the loader's
// cache; a failed load is remembered and never tried again.
class LazyTexture {
public:
	LazyTexture(loader::texture::TextureLoader* loader, const std::string& filename, uint32_t flags);

	const std::string& GetFilename() const { return m_filename; }
	// Null after a failed load.
	Texture* Get();

private:
	loader::texture::TextureLoader* const m_loader;
	const std::string m_filename;
	const uint32_t m_flags;
	Texture* m_texture = nullptr;
	bool m_is_load_tried = false;
};

}  // namespace texture
}  // namespace types
