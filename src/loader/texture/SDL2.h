#pragma once

#include <string>
#include <unordered_map>

#include "loader/texture/TextureLoader.h"

namespace loader {
namespace texture {

// Loads image files into RGBA textures through ImageDecoder and keeps them.
class SDL2 : public TextureLoader {
	TORVIN_CLASS(TextureLoader, "SDL2")

public:
	~SDL2() override;

	void Start() override {}
	void Stop() override {}
	void Iterate() override {}

protected:
	types::texture::Texture* LoadTextureImpl(const std::string& path, uint32_t flags) override;
	types::texture::Texture* LoadTextureRegionImpl(const std::string& path, uint64_t x1, uint64_t y1, uint64_t x2,
		uint64_t y2, region_flag_t region_flags, float factor, uint32_t flags) override;
	const types::texture::Texture* PeekTextureImpl(
		const std::string& path, std::unique_ptr<types::texture::Texture>& made) override;

private:
	// Keyed by the path, or the region's name, then a '\0' and the
	// transparency settings: a path never holds a '\0', and the same file
	// loaded with other settings has other pixels.
	std::unordered_map<std::string, types::texture::Texture*> m_loaded_textures;
	std::unordered_map<std::string, types::texture::Texture*> m_region_textures;
	// Reused for building keys, so a cached request allocates nothing.
	std::string m_image_key;
	std::string m_region_key;
};

}  // namespace texture
}  // namespace loader
