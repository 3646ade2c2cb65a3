#pragma once

#include <cstdint>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "types/Vec2.h"

namespace types {
class Color;
class Font;
namespace texture {
class Texture;
}
}  // namespace types

namespace game {
namespace frontend {
namespace sprite {
class InstancedSpriteManager;
struct InstancedSprite;
}  // namespace sprite
namespace text {

// A font rendered once into a glyph atlas (white glyphs with a fading black
// outline), from which texts on the map are drawn as instanced glyph sprites
// and short texts are rendered into textures of their own. Bytes without a
// glyph (outside 32 to 127) are drawn as '?'.
class InstancedFont {
public:
	// The place of one glyph in the atlas.
	struct symbol_t {
		types::Vec2<uint32_t> xy;
		types::Vec2<uint32_t> wh;
		types::Vec2<uint32_t> cxy;
		types::Vec2<int32_t> bearing;
		types::Vec2<int32_t> advance;
	};

	// Outline layers and the margin they need around every glyph.
	static constexpr float kOutlineAlphas[] = { 1.0f, 1.0f, 0.5f, 0.25f };
	static constexpr uint32_t kOutlineLayers = std::size(kOutlineAlphas);
	static constexpr uint32_t kCellMargin = 2 * kOutlineLayers + 1;
	// World units per atlas pixel.
	static constexpr types::Vec2<float> kSymbolScale = { 0.003f, 0.004f };

	// Builds the atlas and the symbols at once. Neither the sprite manager nor
	// the font is owned.
	InstancedFont(sprite::InstancedSpriteManager* ism, const types::Font* font);
	InstancedFont(const InstancedFont&) = delete;
	InstancedFont& operator=(const InstancedFont&) = delete;
	// The glyph sprites stay with the sprite manager.
	~InstancedFont();

	const std::string& GetFontName() const { return m_font_name; }
	const types::texture::Texture* GetBaseTexture() const { return m_base_texture; }
	const symbol_t& GetSymbol(uint8_t code) const;

	// One glyph position per byte, relative to the text's centre.
	std::vector<types::Vec2<float>> GetSymbolOffsets(const std::string& text) const;
	// One sprite per byte, shared by every text of this font in these colours.
	std::vector<sprite::InstancedSprite*> GetSymbolSprites(
		const std::string& text, const types::Color& color, const types::Color& shadow_color);
	// The atlas in these colours; made once, owned by the font.
	types::texture::Texture* GetColoredTexture(const types::Color& color, const types::Color& shadow_color);
	// The glyph cells side by side on the background; the caller owns it.
	types::texture::Texture* GetTextTexture(const std::string& text, const types::Color& background_color,
		const types::Color& color, const types::Color& shadow_color, uint8_t margin);

private:
	sprite::InstancedSpriteManager* const m_ism;
	const types::Font* const m_font;
	const std::string m_font_name;
	types::texture::Texture* m_base_texture = nullptr;
	// Indexed by character code; only 32 to 127 are filled.
	symbol_t m_symbols[128] = {};
	std::unordered_map<uint64_t, types::texture::Texture*> m_colored_textures;
};

}  // namespace text
}  // namespace frontend
}  // namespace game
