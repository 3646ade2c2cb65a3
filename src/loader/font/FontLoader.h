#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "loader/Loader.h"

namespace types {
class Font;
}

namespace loader {
namespace font {

// Renders TrueType files into glyph tables once per file and pixel size and
// keeps them for its lifetime; callers borrow the fonts. Fonts by resource id
// and by name share one cache, keyed by the name and the size, so an id and
// the table's name for it give the same font. Used from the main thread
// only, so it has no lock.
class FontLoader : public Loader {
	TORVIN_CLASS(Loader, "FontLoader")

public:
	FontLoader();
	~FontLoader() override;
	FontLoader(const FontLoader&) = delete;
	FontLoader& operator=(const FontLoader&) = delete;

	// A font of the installation, keyed and named after the table's file name.
	types::Font* GetFont(resource::resource_id_t id, uint8_t size);
	// Any font file the resource manager resolves, keyed by the name exactly
	// as given and named after the resolved path.
	types::Font* GetFontByName(const std::string& name, uint8_t size);
	// The font built into the program.
	types::Font* GetBuiltinFont(uint8_t size);

	// Renders the glyphs 32 to 127 of the file at the pixel size into a new
	// font named name + ":" + size. Never returns null: failures throw.
	virtual std::unique_ptr<types::Font> LoadFontImpl(
		const std::string& name, const std::vector<unsigned char>& bytes, uint8_t size) = 0;

private:
	typedef std::unordered_map<uint8_t, std::unique_ptr<types::Font>> sizes_t;

	types::Font* Find(const std::string& name, uint8_t size) const;
	types::Font* Store(const std::string& name, uint8_t size, std::unique_ptr<types::Font> font);

	// By name, then by size: the key is the name and the size, looked up
	// without building a text for every request.
	std::unordered_map<std::string, sizes_t> m_fonts;
	std::array<std::unique_ptr<types::Font>, 256> m_builtin_fonts;
};

}  // namespace font
}  // namespace loader
