/*
 * Loads fonts on demand and keeps one per name and size, so repeated requests get the same object.
 * A lookup miss reads the file, has LoadFontImpl build the font and stores it; the loader owns the
 * fonts, and callers get plain pointers.
 */
#include "loader/font/FontLoader.h"

#include "embedded/Embedded.h"
#include "platform/FileSystem.h"
#include "types/Font.h"
#include "util/FS.h"

namespace loader {
namespace font {

namespace {

const std::string BUILTIN_NAME = "<BUILTIN>";

}  // namespace

FontLoader::FontLoader() = default;

FontLoader::~FontLoader() = default;

types::Font* FontLoader::GetFont(resource::resource_id_t id, uint8_t size) {
	const std::string& filename = GetFilename(id);
	types::Font* font = Find(filename, size);
	if (font) {
		return font;
	}
	const auto bytes = util::FS::ReadBinaryFile(GetPath(id), platform::PATH_SEPARATOR);
	// Storing follows loading, so a load that throws leaves no entry and the next request tries
	// again.
	return Store(filename, size, LoadFontImpl(filename, bytes, size));
}

types::Font* FontLoader::GetFontByName(const std::string& name, uint8_t size) {
	types::Font* font = Find(name, size);
	if (font) {
		return font;
	}
	const std::string& path = ResolveName(name);
	const auto bytes = util::FS::ReadBinaryFile(path, platform::PATH_SEPARATOR);
	// The cache key is the name as given, not the path, so two names that resolve to one file load
	// it twice.
	return Store(name, size, LoadFontImpl(path, bytes, size));
}

types::Font* FontLoader::GetBuiltinFont(uint8_t size) {
	auto& font = m_builtin_fonts[size];
	if (!font) {
		// A file of the same relative path on disk takes precedence.
		const auto bytes = util::FS::ReadBinaryFile(embedded::BUILTIN_FONT, platform::PATH_SEPARATOR);
		font = LoadFontImpl(BUILTIN_NAME, bytes, size);
	}
	return font.get();
}

types::Font* FontLoader::Find(const std::string& name, uint8_t size) const {
	const auto by_name = m_fonts.find(name);
	if (by_name == m_fonts.end()) {
		return nullptr;
	}
	const auto by_size = by_name->second.find(size);
	return by_size == by_name->second.end() ? nullptr : by_size->second.get();
}

types::Font* FontLoader::Store(const std::string& name, uint8_t size, std::unique_ptr<types::Font> font) {
	// The pointer is taken before the move, which leaves font empty.
	types::Font* result = font.get();
	m_fonts[name][size] = std::move(font);
	return result;
}

}  // namespace font
}  // namespace loader
