#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/Class.h"
#include "types/Vec2.h"

namespace common {
class ObjectLink;
}

namespace types {

// One typeface rendered at one pixel size: glyph bitmaps and metrics for the
// codes 0 to 127 (the font loader fills 32 to 127), and the size of the
// one-row glyph atlas the renderer builds from them. Filled by the loader,
// unchanged afterwards except for the link, which the renderer sets once.
class Font : public common::Class {
	TORVIN_CLASS(common::Class, "Font")

public:
	static constexpr size_t kGlyphCount = 128;

	struct glyph_t {
		int32_t ax = 0;  // horizontal pen advance, whole pixels
		int32_t ay = 0;  // vertical pen advance
		uint32_t width = 0;  // bitmap size in pixels
		uint32_t rows = 0;
		int32_t left = 0;  // bitmap offset from the pen position
		int32_t top = 0;  // top row's height above the baseline
		// width * rows bytes of 8-bit coverage, row by row; null when empty.
		std::unique_ptr<unsigned char[]> bitmap;
	};

	// The key the font was loaded under: source name, ":" and pixel size.
	explicit Font(const std::string& name);
	Font(const Font&) = delete;
	Font& operator=(const Font&) = delete;
	// Marks the link removed, so the renderer drops its texture.
	~Font() override;

	// Text is measured one byte per character. Bytes beyond the table (128 to
	// 255) measure 0.
	int64_t GetTextWidth(const char* text) const;
	// The largest advance y + rows over the text, but at least the atlas
	// height minus 3.
	uint64_t GetTextHeight(const char* text) const;

	std::string m_name;
	glyph_t m_glyphs[kGlyphCount];
	// x: the summed bitmap widths of glyphs 32 to 127; y: their largest height.
	Vec2<float> m_dimensions;
	// The renderer's texture for this font; null until it makes one.
	common::ObjectLink* m_link = nullptr;
};

}  // namespace types
