/*
 * Renders the glyphs of codes 32 to 127 into one atlas in the constructor and notes each glyph's
 * cell in m_symbols; the other methods work from these two. GetColoredTexture derives and caches a
 * tinted atlas per colour pair, GetSymbolSprites makes shared sprites from its cells, and
 * GetTextTexture copies its cells into a new texture. Text bytes go through CodeOf one by one, so
 * the sprites and offsets of the same text have equal length and match by index.
 */
#include "game/frontend/text/InstancedFont.h"

#include <algorithm>
#include <atomic>

#include "game/frontend/Types.h"
#include "game/frontend/sprite/InstancedSpriteManager.h"
#include "types/Color.h"
#include "types/Font.h"
#include "types/texture/Texture.h"

namespace game {
namespace frontend {
namespace text {

namespace {

constexpr uint8_t kFirstCode = 32;
constexpr uint8_t kLastCode = 127;
constexpr uint8_t kReplacementCode = '?';
// Four outline layers make L = 4 and P = 2 * 4 + 1 = 9.
constexpr uint32_t L = InstancedFont::kOutlineLayers;
constexpr uint32_t P = InstancedFont::kCellMargin;

// Numbers the text textures of every font, over the whole process.
std::atomic<uint64_t> g_next_text_texture_id{ 1 };

// Works on single bytes, so a character that takes two bytes in UTF-8 comes out as two question
// marks. The result is a valid index into m_symbols for any input.
uint8_t CodeOf(const char c) {
	const auto code = static_cast<uint8_t>(c);
	return code >= kFirstCode && code <= kLastCode ? code : kReplacementCode;
}

// The pixel becomes the component-wise maximum of itself and the colour.
void Lighten(types::texture::Texture* texture, uint64_t x, uint64_t y, const types::Color::rgba_t& c) {
	const auto current = types::Color::FromRGBA(texture->GetPixel(x, y)).GetValue();
	texture->SetPixel(x, y,
		types::Color(std::max(current.r, c.r), std::max(current.g, c.g), std::max(current.b, c.b),
			std::max(current.a, c.a)));
}

}  // namespace

InstancedFont::InstancedFont(sprite::InstancedSpriteManager* ism, const types::Font* font)
	: m_ism(ism)
	, m_font(font)
	, m_font_name(font->m_name) {
	const auto& glyphs = font->m_glyphs;

	uint64_t width = 0;
	int64_t height = 0;
	for (uint32_t code = kFirstCode; code <= kLastCode; code++) {
		const auto& glyph = glyphs[code];
		width += glyph.width + P;
		// A glyph reaching below its cell's top never sets the height.
		height = std::max(height, static_cast<int64_t>(glyph.rows) + glyph.top + P);
	}
	width += 2 * (L + P);
	height += 2 * (L + P);
	m_base_texture = new types::texture::Texture("InstancedFont_" + m_font_name + "_BASE", width,
		static_cast<uint64_t>(height), 0);

	uint32_t cell_x[kLastCode + 1] = {};
	uint32_t x = P;
	for (uint32_t code = kFirstCode; code <= kLastCode; code++) {
		cell_x[code] = x;
		x += P + glyphs[code].width;
	}

	// Every covered pixel of every glyph, with the glyph's cell origin.
	const auto for_each_covered = [&](const auto& f) {
		for (uint32_t code = kFirstCode; code <= kLastCode; code++) {
			const auto& glyph = glyphs[code];
			// A glyph without a bitmap still has its cell, which stays blank.
			if (!glyph.bitmap) {
				continue;
			}
			for (uint32_t r = 0; r < glyph.rows; r++) {
				for (uint32_t c = 0; c < glyph.width; c++) {
					const uint8_t v = glyph.bitmap[r * glyph.width + c];
					if (v) {
						// The ink starts L pixels inside the cell to leave room for the outline. A
						// glyph 10 wide with its cell at 9 has ink in columns 13 to 22 and outline
						// in 9 to 26; the cell ends at 27 and the next one starts at 28, so
						// neighbours do not bleed into each other.
						f(cell_x[code] + L + c, P + L + r, static_cast<float>(v) / 256.0f);
					}
				}
			}
		}
	};

	// Layer n stamps the glyphs in black, shifted by n + 1 pixels in eight directions, so the
	// outline fades with distance. Lighten keeps the maximum, so a faint outer layer cannot weaken
	// a stronger inner one where they overlap, and the white pass below wins over the black.
	for (uint32_t n = 0; n < L; n++) {
		const int64_t d = n + 1;
		const int64_t offsets[8][2] = { { -d, 0 }, { 0, -d }, { d, 0 }, { 0, d }, { -d, -d }, { d, -d }, { d, d },
			{ -d, d } };
		for (const auto& offset : offsets) {
			for_each_covered([&](uint64_t px, uint64_t py, float coverage) {
				// The negative offsets are added to unsigned coordinates. The sum still lands on
				// the right pixel, because px and py are at least P + L = 13 and no shift exceeds
				// 4.
				Lighten(m_base_texture, px + offset[0], py + offset[1],
					types::Color::rgba_t(0.0f, 0.0f, 0.0f, coverage * kOutlineAlphas[n]));
			});
		}
	}
	for_each_covered([&](uint64_t px, uint64_t py, float coverage) {
		Lighten(m_base_texture, px, py, types::Color::rgba_t(1.0f, 1.0f, 1.0f, coverage));
	});

	for (uint32_t code = kFirstCode; code <= kLastCode; code++) {
		const auto& glyph = glyphs[code];
		// The third member, the anchor, equals the cell's corner, so the sprite manager shifts a
		// glyph sprite by minus half its size.
		m_symbols[code] = {
			{ cell_x[code], P },
			{ glyph.width + P, glyph.rows + P },
			{ cell_x[code], P },
			{ glyph.left, glyph.top },
			{ glyph.ax, glyph.ay },
		};
	}
}

InstancedFont::~InstancedFont() {
	for (auto& [key, texture] : m_colored_textures) {
		delete texture;
	}
	delete m_base_texture;
}

const InstancedFont::symbol_t& InstancedFont::GetSymbol(const uint8_t code) const {
	return m_symbols[CodeOf(static_cast<char>(code))];
}

std::vector<types::Vec2<float>> InstancedFont::GetSymbolOffsets(const std::string& text) const {
	std::vector<types::Vec2<float>> offsets;
	offsets.reserve(text.size());
	float pen = 0.0f;
	for (const char c : text) {
		const auto& symbol = m_symbols[CodeOf(c)];
		// Summed as int64_t because wh.x is unsigned: a negative bearing larger than the cell
		// width would otherwise wrap to a huge value.
		offsets.push_back({ static_cast<float>(static_cast<int64_t>(symbol.wh.x) + symbol.bearing.x) * kSymbolScale.x + pen,
			static_cast<float>(symbol.bearing.y) * kSymbolScale.y });
		pen += static_cast<float>(symbol.bearing.x + symbol.advance.x) * kSymbolScale.x;
	}
	// A second pass, since the full advance is known only now. Two glyphs with wh.x 19, bearing 1
	// and advance 12 first get x = 0.06 and 0.099; the pen ends at 0.078, and taking off half of
	// it leaves 0.021 and 0.06.
	for (auto& offset : offsets) {
		offset.x -= pen / 2.0f;
	}
	return offsets;
}

types::texture::Texture* InstancedFont::GetColoredTexture(
	const types::Color& color, const types::Color& shadow_color) {
	// Colour in the upper half, shadow in the lower, so swapping the two gives a different entry.
	// The cast has to precede the shift, which needs 64 bits.
	const uint64_t key = (static_cast<uint64_t>(color.GetRGBA()) << 32) | shadow_color.GetRGBA();
	const auto it = m_colored_textures.find(key);
	if (it != m_colored_textures.end()) {
		return it->second;
	}
	auto* texture = new types::texture::Texture("InstancedFont_" + m_font_name + "_" + std::to_string(key),
		m_base_texture->GetWidth(), m_base_texture->GetHeight(), types::texture::Texture::TF_MIPMAPS);
	texture->ColorizeFrom(m_base_texture, color, shadow_color);
	texture->FullUpdate();
	m_colored_textures.emplace(key, texture);
	return texture;
}

std::vector<sprite::InstancedSprite*> InstancedFont::GetSymbolSprites(
	const std::string& text, const types::Color& color, const types::Color& shadow_color) {
	auto* texture = GetColoredTexture(color, shadow_color);
	// The cells lie at the same place in every tinted atlas, and the sprite manager's key ignores
	// the texture. Without the colours in the name, a second colour pair would get the sprites of
	// the first.
	const std::string suffix = "_" + std::to_string(color.GetRGBA()) + "_" + std::to_string(shadow_color.GetRGBA());
	std::vector<sprite::InstancedSprite*> sprites;
	sprites.reserve(text.size());
	for (const char c : text) {
		const uint8_t code = CodeOf(c);
		const auto& symbol = m_symbols[code];
		sprites.push_back(m_ism->GetInstancedSprite("InstancedFont_" + m_font_name + "_sym_" + std::to_string(code) + suffix,
			texture, symbol.xy, symbol.wh, symbol.cxy,
			{ static_cast<float>(symbol.wh.x) * kSymbolScale.x, static_cast<float>(symbol.wh.y) * kSymbolScale.y },
			ZL_TEXT, 0.0f));
	}
	return sprites;
}

types::texture::Texture* InstancedFont::GetTextTexture(const std::string& text,
	const types::Color& background_color, const types::Color& color, const types::Color& shadow_color,
	const uint8_t margin) {
	uint64_t cells_width = 0;
	uint64_t cells_height = 0;
	for (const char c : text) {
		const auto& symbol = m_symbols[CodeOf(c)];
		cells_width += symbol.wh.x;
		cells_height = std::max<uint64_t>(cells_height, symbol.wh.y);
	}
	// Two cells 19 wide and 25 high with a margin of 2 give 38 + 4 + 1 = 43 by 29. The extra
	// column keeps the width above zero even for an empty text without margin.
	const uint64_t width = cells_width + 2 * margin + 1;
	const uint64_t height = cells_height + 2 * margin;
	auto* texture = new types::texture::Texture(
		"Texture_" + m_font_name + "_" + std::to_string(g_next_text_texture_id.fetch_add(1)), width, height,
		types::texture::Texture::TF_MIPMAPS);
	// An empty text without margin has height 0, and height - 1 would wrap.
	if (height > 0) {
		texture->Fill(0, 0, width - 1, height - 1, background_color);
	}
	const auto* colored = GetColoredTexture(color, shadow_color);
	uint64_t cursor = margin;
	for (const char c : text) {
		const auto& symbol = m_symbols[CodeOf(c)];
		// The source corners are inclusive, hence the - 1. Cells are placed by their full width;
		// bearing and advance play no part here.
		texture->AddFrom(colored, types::texture::AM_MERGE, symbol.xy.x, symbol.xy.y, symbol.xy.x + symbol.wh.x - 1,
			symbol.xy.y + symbol.wh.y - 1, cursor, margin, 0, 1.0f);
		cursor += symbol.wh.x;
	}
	texture->FullUpdate();
	return texture;
}

}  // namespace text
}  // namespace frontend
}  // namespace game
