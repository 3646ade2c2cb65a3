#pragma once

#include <cstdint>

#include "common/Class.h"
#include "types/Font.h"

namespace graphics {
namespace opengl {

class OpenGL;

// The glyphs of one font side by side in a single row of an RGBA texture
// (white, with the glyph coverage as alpha), and where each glyph starts.
class FontTexture : public common::Class {
	TORVIN_CLASS(common::Class, "FontTexture")

public:
	// Builds the texture with the context current; texture unit 0 is left
	// selected.
	FontTexture(OpenGL* opengl, types::Font* font);
	FontTexture(const FontTexture&) = delete;
	FontTexture& operator=(const FontTexture&) = delete;
	~FontTexture() override;

	// False when the font's atlas size cannot be a texture (no glyph bitmaps,
	// not finite, or beyond what the context allows); the texture then holds
	// no image and nothing may be laid out from it.
	bool HasAtlas() const { return m_has_atlas; }
	uint32_t GetTexture() const { return m_texture; }
	// Left and top edge of each glyph as a fraction of the atlas size.
	float GetSOffset(size_t code) const { return m_s_offsets[code]; }
	float GetTOffset(size_t code) const { return m_t_offsets[code]; }

private:
	float m_s_offsets[types::Font::kGlyphCount] = {};
	float m_t_offsets[types::Font::kGlyphCount] = {};
	uint32_t m_texture = 0;
	bool m_has_atlas = false;
};

}  // namespace opengl
}  // namespace graphics
