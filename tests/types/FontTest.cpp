/*
 * Checks how a font measures text, using glyph tables filled by hand so that no font file has to
 * be loaded, and that a sound holds its sample buffer. The glyph helper writes advances and bitmap
 * sizes straight into the table; the tests then compare widths and heights with sums worked out
 * from those numbers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "types/Font.h"
#include "types/Sound.h"

namespace {

using types::Font;

void SetGlyph(Font& font, unsigned char code, int32_t ax, int32_t ay, uint32_t width, uint32_t rows) {
	Font::glyph_t& g = font.m_glyphs[code];
	g.ax = ax;
	g.ay = ay;
	g.width = width;
	g.rows = rows;
	// A glyph without area keeps its bitmap as it was; otherwise the buffer holds one byte per
	// pixel, 10 * 3 = 30 for the A of the width test.
	if (width * rows != 0) {
		g.bitmap.reset(new unsigned char[width * rows]);
		std::memset(g.bitmap.get(), 0xff, width * rows);
	}
}

TEST(FontTest, FreshFontMeasuresNothing) {
	const Font font("font.ttf:12");
	EXPECT_EQ(font.m_name, "font.ttf:12");
	EXPECT_EQ(font.GetNamespace(), "Font::");
	EXPECT_EQ(font.GetTextWidth("Hello"), 0);
	// With no atlas height set the floor must come out as 0; an unsigned 0 - 3 would wrap to a
	// huge height.
	EXPECT_EQ(font.GetTextHeight("Hello"), 0u);
	EXPECT_EQ(font.GetTextHeight(""), 0u);
	EXPECT_EQ(font.m_link, nullptr);
	EXPECT_EQ(font.m_glyphs[u8'A'].bitmap, nullptr);
}

TEST(FontTest, WidthSumsAdvancesAndHeightHasAFloor) {
	Font font("font.ttf:20");
	font.m_dimensions = types::Vec2<float>(900, 20);
	SetGlyph(font, 'A', 11, 0, 10, 3);
	SetGlyph(font, 'B', 12, 0, 9, 2);
	SetGlyph(font, 'T', 9, 0, 8, 20);
	SetGlyph(font, 'y', 7, 2, 6, 19);
	EXPECT_EQ(font.GetTextWidth(""), 0);
	EXPECT_EQ(font.GetTextWidth("AB"), 23);
	EXPECT_EQ(font.GetTextWidth("ABBA"), 46);
	// At least the atlas height minus 3.
	EXPECT_EQ(font.GetTextHeight("AB"), 17u);
	EXPECT_EQ(font.GetTextHeight(""), 17u);
	EXPECT_EQ(font.GetTextHeight("AT"), 20u);
	// The y has 19 rows and an ay of 2, and 19 + 2 = 21 beats both the 3 rows of A and the floor
	// of 17.
	EXPECT_EQ(font.GetTextHeight("Ay"), 21u);
	// Control characters have no glyphs: nothing wide.
	EXPECT_EQ(font.GetTextWidth("\t\n\x01"), 0);
}

// The width literal is split before its last A because a hex escape would take that letter as
// another digit. The sum is 11 + 0 + 0 + 11 = 22.
TEST(FontTest, BytesBeyondTheTableMeasureZero) {
	Font font("font.ttf:20");
	SetGlyph(font, 'A', 11, 0, 10, 30);
	// UTF-8 "é" is two bytes above 127; a signed char would index below the
	// table.
	EXPECT_EQ(font.GetTextWidth("A\xc3\xa9" "A"), 22);
	EXPECT_EQ(font.GetTextHeight("\xc3\xa9\xff"), 0u);
	EXPECT_EQ(font.GetTextHeight("\xffZ" "A"), 30u);
}

TEST(SoundTest, OwnsItsSamples) {
	types::Sound sound;
	EXPECT_EQ(sound.GetNamespace(), "Sound::");
	sound.m_buffer.reset(new uint8_t[64]());
	sound.m_buffer_size = 64;
	sound.m_freq = 22050;
	sound.m_channels = 1;
	sound.m_name = "click.wav";
	EXPECT_EQ(sound.m_buffer[63], 0u);
}

}  // namespace
