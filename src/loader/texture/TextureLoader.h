#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/Mutex.h"
#include "loader/Loader.h"

namespace types {
class Color;
namespace texture {
class Texture;
class LazyTexture;
}  // namespace texture
}  // namespace types

namespace loader {
namespace texture {

// The texture loader: turns image files into textures, cuts regions and makes
// plain-colour textures, and caches all of them. Every texture it hands out
// belongs to its caches and lives until the loader is destroyed; callers only
// borrow it.
//
// The legacy images mark see-through pixels with key colours that depend on
// the image, and some mark half-transparent ones with one more key colour;
// the loader knows them per resource id and applies them while loading.
//
// Called from the main and the game thread: every public operation holds the
// loader's lock for the whole load, so the transparency settings of a load
// belong to that one call.
class TextureLoader : public Loader {
	TORVIN_CLASS(Loader, "TextureLoader")

public:
	// Region flags of GetTextureRegion, applied in this order: rotate, flip,
	// alpha, contrast, then the region mark.
	typedef uint8_t region_flag_t;
	// Mirrors across the main diagonal, so width and height swap.
	static constexpr region_flag_t RF_ROTATE = 1;
	static constexpr region_flag_t RF_FLIPV = 2;
	// Sets the texture's region mark, which its serialised form carries.
	static constexpr region_flag_t RF_MARK = 8;
	// Every alpha byte becomes factor * 255.
	static constexpr region_flag_t RF_ALPHA = 16;
	// Red, green and blue times the factor, capped at 255.
	static constexpr region_flag_t RF_CONTRAST = 32;

	~TextureLoader() override;

	// The whole image of a resource, with its key colours applied. Texture
	// flags go to the texture unchanged.
	types::texture::Texture* GetTexture(resource::resource_id_t id, uint32_t flags = 0);
	// The inclusive rectangle (x1, y1)-(x2, y2) of a resource's image as a
	// texture of its own (flags 0); the same region, flags and factor give
	// the same object whatever the texture flags. A rectangle outside the
	// image or with reversed corners is refused with std::runtime_error.
	types::texture::Texture* GetTextureRegion(resource::resource_id_t id, uint64_t x1, uint64_t y1, uint64_t x2,
		uint64_t y2, region_flag_t region_flags = 0, float factor = 1.0f, uint32_t flags = 0);
	// The image of that file name, or null when the name does not resolve. A
	// name of a resource in any letter case gets the resource's key colours;
	// other images under "facs/" get the faction folder's.
	virtual types::texture::Texture* TryGetTextureByName(const std::string& name, uint32_t flags);
	// As TryGetTextureByName; std::runtime_error when the name does not
	// resolve.
	types::texture::Texture* GetTextureByName(const std::string& name, uint32_t flags = 0);
	// The pixels at the (x, y) positions of the image of that file name, as
	// TryGetTextureByName gives them; nothing when the name does not resolve
	// or a position lies outside the image. An image that is not cached
	// already is read for this alone and not kept: a few pixels of a large
	// picture need not hold the picture.
	std::optional<std::vector<uint32_t>> TryReadPixels(
		const std::string& name, const std::vector<std::pair<uint64_t, uint64_t>>& positions);
	// A 1 x 1 texture of the colour, shared by colours of the same bytes.
	types::texture::Texture* GetColorTexture(const types::Color& color);
	// A handle that loads the name on first use; one per name, and the flags
	// of the first request stay.
	types::texture::LazyTexture* GetLazyTexture(const std::string& name, uint32_t flags = 0);

protected:
	// At most a few colours, in the order of the table they come from.
	typedef std::vector<uint32_t> colors_t;

	// Implementations: load or cut under the current transparency settings
	// and cache the result. Called with the lock held, from the operations
	// above only.
	virtual types::texture::Texture* LoadTextureImpl(const std::string& path, uint32_t flags) = 0;
	virtual types::texture::Texture* LoadTextureRegionImpl(const std::string& path, uint64_t x1, uint64_t y1,
		uint64_t x2, uint64_t y2, region_flag_t region_flags, float factor, uint32_t flags) = 0;
	// The image LoadTextureImpl gives for the path: the cached one where
	// there is one, otherwise one that `made` owns and the cache does not
	// keep. This default caches it as LoadTextureImpl does.
	virtual const types::texture::Texture* PeekTextureImpl(
		const std::string& path, std::unique_ptr<types::texture::Texture>& made);

	// The settings of the load in progress: the colours whose pixels become
	// all zero, and whether the half-transparent key colour becomes
	// (0, 0, 0, 127). Empty and false between calls.
	colors_t m_transparent_colors;
	bool m_is_half_transparency_enabled = false;

	// Appends the settings in a fixed-size form, so that cache keys tell
	// loads with other settings apart.
	void AppendParameters(std::string& key) const;
	// Every pixel equal to one of the transparent colours becomes all zero.
	void ApplyTransparentColors(types::texture::Texture* texture) const;
	// With the switch on, every pixel of the half-transparent key colour
	// becomes (0, 0, 0, 127).
	void ApplyHalfTransparency(types::texture::Texture* texture) const;

private:
	class ParametersScope;

	void SetParametersFor(resource::resource_id_t id);
	// The settings a load by file name gets.
	void SetParametersForName(const std::string& name);
	// The resource id of a file name in any letter case; 0 when none.
	resource::resource_id_t FindResourceIdAnyCase(const std::string& name);

	common::Mutex m_mutex;
	std::unordered_map<uint32_t, types::texture::Texture*> m_color_textures;
	std::unordered_map<std::string, types::texture::LazyTexture*> m_lazy_textures;
	// Lower-case table names to ids, built on first use.
	std::unordered_map<std::string, resource::resource_id_t> m_lower_case_ids;
};

}  // namespace texture
}  // namespace loader
