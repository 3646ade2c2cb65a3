/*
 * Measures text by looking up each byte in the glyph table, and marks the renderer's link when the
 * font is destroyed.
 */
#include "types/Font.h"

#include "common/ObjectLink.h"

namespace types {

Font::Font(const std::string& name)
	: m_name(name) {}

Font::~Font() {
	if (m_link) {
		m_link->MarkRemoved();
	}
}

int64_t Font::GetTextWidth(const char* text) const {
	int64_t width = 0;
	// Read as unsigned so that bytes from 128 up do not become negative indices; text must be
	// non-null and zero-terminated.
	for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
		if (*p < kGlyphCount) {
			width += m_glyphs[*p].ax;
		}
	}
	return width;
}

uint64_t Font::GetTextHeight(const char* text) const {
	int64_t height = 0;
	for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
		if (*p < kGlyphCount) {
			const glyph_t& glyph = m_glyphs[*p];
			const int64_t h = static_cast<int64_t>(glyph.ay) + glyph.rows;
			if (h > height) {
				height = h;
			}
		}
	}
	// An atlas height of 20 gives at least 17, even for empty text.
	const float atlas = m_dimensions.y - 3.0f;
	if (atlas > static_cast<float>(height)) {
		return static_cast<uint64_t>(atlas);
	}
	return static_cast<uint64_t>(height);
}

}  // namespace types
