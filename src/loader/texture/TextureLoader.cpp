/*
 * Runs image requests under one lock and one set of transparency settings. A request by id or name
 * first chooses its key colours, then calls the derived loader's hook, which uses them to rewrite
 * pixels and, through AppendParameters, to tell cached images apart; a scope object clears them on
 * the way out. The hooks therefore depend on being called between that setup and the clearing.
 * Plain-colour and lazy textures need no such settings and are kept in maps owned here.
 */
#include "loader/texture/TextureLoader.h"

#include <array>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "engine/Engine.h"
#include "types/Color.h"
#include "types/texture/LazyTexture.h"
#include "types/texture/Texture.h"

namespace loader {
namespace texture {

namespace {

using resource::resource_id_t;
using resource::ResourceManager;
using types::Color;

// Colours of pixels that become fully transparent, per resource.
const std::array<std::vector<uint32_t>, ResourceManager::MAX_RESOURCE_ID + 1>& TransparentColors() {
	// Built once, on the first call. Ids without an entry keep an empty list, which makes
	// ApplyTransparentColors return at once.
	static const auto table = [] {
		std::array<std::vector<uint32_t>, ResourceManager::MAX_RESOURCE_ID + 1> result;
		const uint32_t magenta = Color::RGB(255, 0, 255);
		const uint32_t purple = Color::RGB(100, 16, 156);
		const uint32_t violet = Color::RGB(152, 24, 228);
		const uint32_t cyan = Color::RGB(24, 184, 228);
		result[2] = { magenta };
		result[3] = { purple };
		result[4] = { violet };
		result[5] = { magenta };
		result[6] = { magenta };
		result[7] = { Color::RGB(124, 124, 124), cyan };
		result[8] = { violet, purple, cyan };
		result[9] = { Color::RGB(125, 0, 128) };
		result[10] = { violet, purple, cyan };
		result[11] = { magenta };
		result[12] = { magenta };
		result[13] = { purple };
		result[17] = result[18] = result[19] = { magenta };
		result[47] = { Color::RGB(0, 67, 255), Color::RGB(155, 27, 231), Color::RGB(27, 187, 231) };
		result[48] = { Color::RGB(0, 0, 0), Color::RGB(155, 27, 231), Color::RGB(27, 187, 231) };
		// The faction images: the first seven and the last seven.
		for (resource_id_t id = 49; id <= 55; id++) {
			result[id] = { magenta, Color::RGB(77, 156, 176) };
		}
		for (resource_id_t id = 56; id <= 62; id++) {
			result[id] = { purple, Color::RGB(77, 156, 176) };
		}
		return result;
	}();
	return table;
}

// The range 49 to 62 is the same as that of the two faction loops in TransparentColors, so a
// change to one must be made to the other. Resource 10 shares its colour list with 8 but differs
// from it here.
bool HasHalfTransparentColor(resource_id_t id) {
	return id == 10 || (id >= 49 && id <= 62);
}

// Images under this folder that are not resources have one transparent
// colour of their own.
const char FACTION_FOLDER[] = "facs/";
// The array's size counts the terminating zero, so 6 - 1 gives the 5 characters that are compared.
constexpr size_t FACTION_FOLDER_LENGTH = sizeof(FACTION_FOLDER) - 1;

// Touches only the bytes 'A' to 'Z', whatever the locale, so bytes of other alphabets and
// separators pass unchanged.
char LowerByte(char c) {
	return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string ToLower(const std::string& text) {
	std::string result = text;
	for (auto& c : result) {
		c = LowerByte(c);
	}
	return result;
}

// The folder alone is refused, as at least one character must follow it: "facs/" gives false,
// "FACS/a" gives true. The length check also keeps the loop inside the name.
bool StartsWithFactionFolder(const std::string& name) {
	if (name.size() <= FACTION_FOLDER_LENGTH) {
		return false;
	}
	for (size_t i = 0; i < FACTION_FOLDER_LENGTH; i++) {
		if (LowerByte(name[i]) != FACTION_FOLDER[i]) {
			return false;
		}
	}
	return true;
}

// Lets the key colours be compared as whole 32-bit values, so alpha has to match as well as red,
// green and blue.
uint32_t* PixelsOf(types::texture::Texture* texture) {
	return reinterpret_cast<uint32_t*>(texture->GetBitmap());
}

}  // namespace

// Sets the transparency settings for one public operation and clears them
// again when it ends, also by an exception. The lock is held throughout, so
// the settings before were always the empty ones.
class TextureLoader::ParametersScope {
public:
	// Declare it after the lock guard: locals are destroyed in reverse order, so the settings are
	// cleared while the lock is still held.
	explicit ParametersScope(TextureLoader* loader)
		: m_loader(loader) {}
	~ParametersScope() {
		m_loader->m_transparent_colors.clear();
		m_loader->m_is_half_transparency_enabled = false;
	}
	ParametersScope(const ParametersScope&) = delete;
	ParametersScope& operator=(const ParametersScope&) = delete;

private:
	TextureLoader* const m_loader;
};

// Frees only the maps declared in this class; a derived loader has to free the images it caches
// itself.
TextureLoader::~TextureLoader() {
	for (const auto& it : m_color_textures) {
		delete it.second;
	}
	for (const auto& it : m_lazy_textures) {
		delete it.second;
	}
}

types::texture::Texture* TextureLoader::GetTexture(resource_id_t id, uint32_t flags) {
	std::lock_guard guard(m_mutex);
	const ParametersScope scope(this);
	// Must come before the load, which reads the settings for both the cache key and the pixels.
	SetParametersFor(id);
	return LoadTextureImpl(GetPath(id), flags);
}

types::texture::Texture* TextureLoader::GetTextureRegion(resource_id_t id, uint64_t x1, uint64_t y1, uint64_t x2,
	uint64_t y2, region_flag_t region_flags, float factor, uint32_t flags) {
	std::lock_guard guard(m_mutex);
	const ParametersScope scope(this);
	// The half-transparency switch stays off here, unlike in GetTexture. For ids such as 10 or 49
	// the two calls thus append different parameters, and an implementation that keys its cache by
	// them holds the whole image twice.
	if (id <= ResourceManager::MAX_RESOURCE_ID) {
		m_transparent_colors = TransparentColors()[id];
	}
	return LoadTextureRegionImpl(GetPath(id), x1, y1, x2, y2, region_flags, factor, flags);
}

types::texture::Texture* TextureLoader::TryGetTextureByName(const std::string& name, uint32_t flags) {
	std::lock_guard guard(m_mutex);
	const ParametersScope scope(this);
	// The settings follow from the requested name, not from the path it resolves to.
	SetParametersForName(name);
	const std::string& path = TryResolveName(name);
	if (path.empty()) {
		return nullptr;
	}
	return LoadTextureImpl(path, flags);
}

std::optional<std::vector<uint32_t>> TextureLoader::TryReadPixels(
	const std::string& name, const std::vector<std::pair<uint64_t, uint64_t>>& positions) {
	std::lock_guard guard(m_mutex);
	const ParametersScope scope(this);
	SetParametersForName(name);
	const std::string& path = TryResolveName(name);
	if (path.empty()) {
		return std::nullopt;
	}
	// Owns an image that was read for this call alone, so it has to outlive the loop that reads
	// through the plain pointer.
	std::unique_ptr<types::texture::Texture> made;
	const types::texture::Texture* texture = PeekTextureImpl(path, made);
	std::vector<uint32_t> pixels;
	pixels.reserve(positions.size());
	for (const auto& [x, y] : positions) {
		if (x >= texture->GetWidth() || y >= texture->GetHeight()) {
			// A single position outside the image discards the pixels gathered so far; the caller
			// never gets a partial list.
			return std::nullopt;
		}
		pixels.push_back(texture->GetPixel(x, y));
	}
	return pixels;
}

// The second parameter is left untouched because the texture belongs to the cache; handing it over
// would free an object the cache still points to.
const types::texture::Texture* TextureLoader::PeekTextureImpl(
	const std::string& path, std::unique_ptr<types::texture::Texture>&) {
	return LoadTextureImpl(path, 0);
}

types::texture::Texture* TextureLoader::GetTextureByName(const std::string& name, uint32_t flags) {
	// No lock is taken here, since TryGetTextureByName takes it itself.
	types::texture::Texture* texture = TryGetTextureByName(name, flags);
	if (!texture) {
		throw std::runtime_error("could not load texture: " + name);
	}
	return texture;
}

types::texture::Texture* TextureLoader::GetColorTexture(const types::Color& color) {
	std::lock_guard guard(m_mutex);
	const uint32_t key = color.GetRGBA();
	const auto it = m_color_textures.find(key);
	if (it != m_color_textures.end()) {
		return it->second;
	}
	types::texture::Texture* texture = types::texture::Texture::FromColor(color);
	m_color_textures.emplace(key, texture);
	return texture;
}

types::texture::LazyTexture* TextureLoader::GetLazyTexture(const std::string& name, uint32_t flags) {
	std::lock_guard guard(m_mutex);
	// Names are compared exactly, so two spellings that differ in letter case get separate
	// handles.
	const auto it = m_lazy_textures.find(name);
	if (it != m_lazy_textures.end()) {
		return it->second;
	}
	auto* lazy = new types::texture::LazyTexture(this, name, flags);
	m_lazy_textures.emplace(name, lazy);
	return lazy;
}

// Writes four raw bytes per colour and one closing digit: three colours give 13 bytes, no colours
// just the digit. The explicit length in append keeps zero bytes inside a colour from cutting the
// key short.
void TextureLoader::AppendParameters(std::string& key) const {
	for (const uint32_t color : m_transparent_colors) {
		char bytes[sizeof(color)];
		std::memcpy(bytes, &color, sizeof(color));
		key.append(bytes, sizeof(bytes));
	}
	key += m_is_half_transparency_enabled ? '1' : '0';
}

void TextureLoader::ApplyTransparentColors(types::texture::Texture* texture) const {
	if (m_transparent_colors.empty() || texture->IsEmpty()) {
		return;
	}
	uint32_t* pixels = PixelsOf(texture);
	const uint64_t count = texture->GetWidth() * texture->GetHeight();
	const uint32_t* colors = m_transparent_colors.data();
	const size_t color_count = m_transparent_colors.size();
	for (uint64_t i = 0; i < count; i++) {
		for (size_t c = 0; c < color_count; c++) {
			if (pixels[i] == colors[c]) {
				pixels[i] = 0;
				// The pixel has just been changed, so it must not be compared with the remaining
				// colours.
				break;
			}
		}
	}
}

// Here the replacement is a half-opaque black rather than zero, and the whole 32-bit value must
// equal the key, alpha included.
void TextureLoader::ApplyHalfTransparency(types::texture::Texture* texture) const {
	if (!m_is_half_transparency_enabled || texture->IsEmpty()) {
		return;
	}
	static const uint32_t key = Color::RGB(253, 189, 118);
	static const uint32_t replacement = Color::RGBA(0, 0, 0, 127);
	uint32_t* pixels = PixelsOf(texture);
	const uint64_t count = texture->GetWidth() * texture->GetHeight();
	for (uint64_t i = 0; i < count; i++) {
		if (pixels[i] == key) {
			pixels[i] = replacement;
		}
	}
}

// An id beyond the table leaves the colours as they were, which is empty inside a fresh
// ParametersScope.
void TextureLoader::SetParametersFor(resource_id_t id) {
	if (id <= ResourceManager::MAX_RESOURCE_ID) {
		m_transparent_colors = TransparentColors()[id];
	}
	m_is_half_transparency_enabled = HasHalfTransparentColor(id);
}

void TextureLoader::SetParametersForName(const std::string& name) {
	const resource_id_t id = FindResourceIdAnyCase(name);
	// Zero means the name is no resource. A resource's own settings win over the folder's, even
	// when its name starts with "facs/".
	if (id) {
		SetParametersFor(id);
	} else if (StartsWithFactionFolder(name)) {
		m_transparent_colors.push_back(Color::RGB(100, 16, 156));
	}
}

// Tries the exact name first and falls back to the lower-case map. Without an engine or resource
// manager it reports no resource, so only the folder rule can still apply. Call it with the lock
// held, as it may fill the map.
resource_id_t TextureLoader::FindResourceIdAnyCase(const std::string& name) {
	ResourceManager* manager = g_engine ? g_engine->GetResourceManager() : nullptr;
	if (!manager) {
		return 0;
	}
	const resource_id_t id = manager->FindResourceId(name);
	if (id) {
		return id;
	}
	if (m_lower_case_ids.empty()) {
		for (resource_id_t i = 1; i <= ResourceManager::MAX_RESOURCE_ID; i++) {
			// If two file names differ only in case, emplace keeps the first, so the lower id
			// wins.
			m_lower_case_ids.emplace(ToLower(manager->GetFilename(i)), i);
		}
	}
	const auto it = m_lower_case_ids.find(ToLower(name));
	return it == m_lower_case_ids.end() ? 0 : it->second;
}

}  // namespace texture
}  // namespace loader
