#include "loader/font/FreeType.h"

#include <cstring>
#include <stdexcept>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

#include "types/Font.h"

namespace loader {
namespace font {

namespace {

// Closes the face on every way out, so a glyph that fails to load leaks
// nothing.
class Face {
public:
	Face() = default;
	~Face() {
		if (m_face) {
			FT_Done_Face(m_face);
		}
	}
	Face(const Face&) = delete;
	Face& operator=(const Face&) = delete;

	FT_Face m_face = nullptr;
};

// The slot's bitmap as 8-bit coverage, width * rows bytes row after row.
// Outline glyphs come as such already, though their rows may be padded or
// stored bottom-up; glyphs from embedded bitmaps may come one bit or a few
// bits per pixel and are converted first.
std::unique_ptr<unsigned char[]> CopyCoverage(FT_Library library, const FT_Bitmap& source) {
	const size_t width = source.width;
	const size_t rows = source.rows;
	auto coverage = std::make_unique<unsigned char[]>(width * rows);

	const FT_Bitmap* bitmap = &source;
	FT_Bitmap converted;
	FT_Bitmap_Init(&converted);
	unsigned levels = 256;
	if (source.pixel_mode != FT_PIXEL_MODE_GRAY) {
		if (FT_Bitmap_Convert(library, &source, &converted, 1) != 0) {
			FT_Bitmap_Done(library, &converted);
			// A pixel format the library cannot convert draws as blank.
			return coverage;
		}
		bitmap = &converted;
		levels = converted.num_grays;
	} else if (source.num_grays > 1) {
		levels = source.num_grays;
	}

	const int pitch = bitmap->pitch;
	const unsigned char* row = bitmap->buffer;
	if (pitch < 0) {
		// Bottom-up storage: the buffer starts at the last row.
		row -= static_cast<ptrdiff_t>(pitch) * static_cast<ptrdiff_t>(rows - 1);
	}
	for (size_t y = 0; y < rows; y++, row += pitch) {
		unsigned char* out = coverage.get() + y * width;
		if (levels == 256) {
			std::memcpy(out, row, width);
		} else {
			for (size_t x = 0; x < width; x++) {
				out[x] = static_cast<unsigned char>(row[x] * 255u / (levels - 1));
			}
		}
	}
	FT_Bitmap_Done(library, &converted);
	return coverage;
}

}  // namespace

FreeType::~FreeType() {
	if (m_freetype) {
		FT_Done_FreeType(m_freetype);
	}
}

void FreeType::Start() {
	if (m_freetype) {
		return;
	}
	const FT_Error error = FT_Init_FreeType(&m_freetype);
	if (error) {
		m_freetype = nullptr;
		throw std::runtime_error("Unable to initialize FreeType: " + std::to_string(error));
	}
}

void FreeType::Stop() {
	if (m_freetype) {
		FT_Done_FreeType(m_freetype);
		m_freetype = nullptr;
	}
}

std::unique_ptr<types::Font> FreeType::LoadFontImpl(
	const std::string& name, const std::vector<unsigned char>& bytes, uint8_t size) {
	const std::string font_name = name + ":" + std::to_string(size);
	Log("Loading font \"" + font_name + "\"");
	auto font = std::make_unique<types::Font>(font_name);

	Face face;
	// The bytes stay with the caller and outlive the face.
	const FT_Error error = FT_New_Memory_Face(
		m_freetype, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face.m_face);
	if (error) {
		face.m_face = nullptr;
		throw std::runtime_error("Unable to load font \"" + name + "\": " + std::to_string(error));
	}
	// A size the face cannot take shows in the glyphs, not here.
	FT_Set_Pixel_Sizes(face.m_face, 0, size);
	font->m_dimensions = { 0.0f, 0.0f };

	for (unsigned c = 32; c < types::Font::kGlyphCount; c++) {
		const FT_Error glyph_error = FT_Load_Char(face.m_face, c, FT_LOAD_RENDER);
		if (glyph_error) {
			throw std::runtime_error(
				"Font \"" + name + "\" bitmap loading failed: " + std::to_string(glyph_error));
		}
		const FT_GlyphSlot slot = face.m_face->glyph;
		auto& glyph = font->m_glyphs[c];
		// 26.6 fixed point to whole pixels, rounding down.
		glyph.ax = static_cast<int32_t>(slot->advance.x >> 6);
		glyph.ay = static_cast<int32_t>(slot->advance.y >> 6);
		glyph.width = slot->bitmap.width;
		glyph.rows = slot->bitmap.rows;
		glyph.left = slot->bitmap_left;
		glyph.top = slot->bitmap_top;
		if (glyph.width > 0 && glyph.rows > 0) {
			glyph.bitmap = CopyCoverage(m_freetype, slot->bitmap);
		}
		font->m_dimensions.x += static_cast<float>(glyph.width);
		if (static_cast<float>(glyph.rows) > font->m_dimensions.y) {
			font->m_dimensions.y = static_cast<float>(glyph.rows);
		}
	}
	return font;
}

}  // namespace font
}  // namespace loader
