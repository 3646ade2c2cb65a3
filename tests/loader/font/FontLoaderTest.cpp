#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "embedded/Embedded.h"
#include "loader/font/FreeType.h"
#include "support/ErrorOf.h"
#include "support/InstalledEngine.h"
#include "types/Font.h"

namespace {

using loader::font::FreeType;
using types::Font;

// The text is the prefix followed by a non-zero error code in decimal.
bool IsCodedError(const std::string& text, const std::string& prefix) {
	if (text.compare(0, prefix.size(), prefix) != 0 || text.size() == prefix.size() || text[prefix.size()] == '0') {
		return false;
	}
	return text.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
}

std::string ReadFile(const std::string& path) {
	std::ifstream in(path, std::ios::binary);
	if (!in) {
		throw std::runtime_error("cannot read " + path);
	}
	return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

uint32_t Be32(const std::string& bytes, size_t at) {
	uint32_t value = 0;
	for (size_t i = 0; i < 4; i++) {
		value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
	}
	return value;
}

// The font with its glyph outlines overwritten: the face opens, the space
// (which has no outline) renders, and every other glyph fails.
std::string WithBrokenOutlines(std::string font) {
	const size_t tables = (static_cast<unsigned char>(font.at(4)) << 8) | static_cast<unsigned char>(font.at(5));
	for (size_t i = 0; i < tables; i++) {
		const size_t record = 12 + 16 * i;
		if (font.compare(record, 4, "glyf") == 0) {
			std::memset(&font[Be32(font, record + 8)], 0xff, Be32(font, record + 12));
			return font;
		}
	}
	throw std::runtime_error("no glyph table");
}

// A bitmap font of one strike at 8 pixels with a space and an "A" of 5 x 3
// pixels, which the library hands out one bit per pixel.
const char* const BITMAP_FONT =
	"STARTFONT 2.1\n"
	"FONT -test-bitmap-medium-r-normal--8-80-75-75-c-80-iso10646-1\n"
	"SIZE 8 75 75\n"
	"FONTBOUNDINGBOX 8 8 0 -1\n"
	"STARTPROPERTIES 3\n"
	"PIXEL_SIZE 8\n"
	"FONT_ASCENT 7\n"
	"FONT_DESCENT 1\n"
	"ENDPROPERTIES\n"
	"CHARS 2\n"
	"STARTCHAR space\n"
	"ENCODING 32\n"
	"SWIDTH 500 0\n"
	"DWIDTH 6 0\n"
	"BBX 0 0 0 0\n"
	"BITMAP\n"
	"ENDCHAR\n"
	"STARTCHAR A\n"
	"ENCODING 65\n"
	"SWIDTH 500 0\n"
	"DWIDTH 7 0\n"
	"BBX 5 3 1 0\n"
	"BITMAP\n"
	"88\n"
	"50\n"
	"F8\n"
	"ENDCHAR\n"
	"ENDFONT\n";

class FontLoaderTest : public ::testing::Test {
protected:
	explicit FontLoaderTest(synthinstall::Layout layout = synthinstall::Layout::GOG_STEAM)
		: m_installed(layout) {
		m_loader.Start();
	}
	~FontLoaderTest() override { m_loader.Stop(); }

	// How often a font of that name was rendered.
	size_t Loads(const std::string& font_name) const {
		const std::string line = "<" + m_loader.GetFullName() + "> Loading font \"" + font_name + "\"";
		size_t count = 0;
		for (const auto& it : m_installed.Lines()) {
			count += it == line;
		}
		return count;
	}

	// A file of the data directory's default tree, which names resolve to.
	std::string WriteDataFile(const std::string& name, const std::string& content) const {
		return m_installed.GetDataDirectory().WriteFile("default/" + name, content);
	}

	test::InstalledEngine m_installed;
	FreeType m_loader;
};

class LegacyFontLoaderTest : public FontLoaderTest {
protected:
	LegacyFontLoaderTest()
		: FontLoaderTest(synthinstall::Layout::LEGACY) {}
};

TEST_F(FontLoaderTest, IdAndNameShareOneFontPerSize) {
	Font* by_id = m_loader.GetFont(63, 14);
	ASSERT_NE(by_id, nullptr);
	EXPECT_EQ(by_id->m_name, "arialn.ttf:14");
	EXPECT_EQ(m_loader.GetFont(63, 14), by_id);
	EXPECT_EQ(m_loader.GetFontByName("arialn.ttf", 14), by_id);
	EXPECT_EQ(Loads("arialn.ttf:14"), 1u);

	Font* larger = m_loader.GetFont(63, 16);
	EXPECT_NE(larger, by_id);
	EXPECT_EQ(larger->m_name, "arialn.ttf:16");
	EXPECT_GT(larger->m_dimensions.y, by_id->m_dimensions.y);

	// The key is the name as written: another spelling of the same file is
	// another font, named after the resolved path.
	Font* upper = m_loader.GetFontByName("ARIALN.TTF", 14);
	EXPECT_NE(upper, by_id);
	EXPECT_EQ(upper->m_name, m_installed.GetResourceManager()->ResolveName("ARIALN.TTF") + ":14");
	EXPECT_EQ(m_loader.GetFontByName("ARIALN.TTF", 14), upper);

	// A name first asked for by name is then found by its id as well.
	Font* bold = m_loader.GetFontByName("arialnb.ttf", 12);
	EXPECT_EQ(m_loader.GetFont(64, 12), bold);
	EXPECT_EQ(Loads(m_installed.GetResourceManager()->ResolveName("arialnb.ttf") + ":12"), 1u);
}

TEST_F(LegacyFontLoaderTest, OverriddenIdKeepsItsTableName) {
	// This layout has no bold font: id 64 reads the regular file but keeps
	// its own key and name.
	Font* bold = m_loader.GetFont(64, 14);
	Font* regular = m_loader.GetFont(63, 14);
	ASSERT_NE(bold, regular);
	EXPECT_EQ(bold->m_name, "arialnb.ttf:14");
	for (size_t c = 32; c < Font::kGlyphCount; c++) {
		ASSERT_EQ(bold->m_glyphs[c].ax, regular->m_glyphs[c].ax) << c;
		ASSERT_EQ(bold->m_glyphs[c].width, regular->m_glyphs[c].width) << c;
	}
}

TEST_F(FontLoaderTest, BuiltinFontPerSize) {
	Font* small = m_loader.GetBuiltinFont(12);
	Font* large = m_loader.GetBuiltinFont(20);
	ASSERT_NE(small, large);
	EXPECT_EQ(small->m_name, "<BUILTIN>:12");
	EXPECT_EQ(large->m_name, "<BUILTIN>:20");
	EXPECT_EQ(m_loader.GetBuiltinFont(12), small);
	EXPECT_EQ(Loads("<BUILTIN>:12"), 1u);
	EXPECT_EQ(Loads("<BUILTIN>:20"), 1u);
	EXPECT_GT(large->m_dimensions.x, small->m_dimensions.x);
	EXPECT_GT(large->m_dimensions.y, small->m_dimensions.y);

	// The built-in font has a cache of its own, apart from the names.
	EXPECT_THROW(m_loader.GetFontByName("<BUILTIN>", 12), std::runtime_error);

	// It is monospaced: every printable character advances the same whole
	// number of pixels, about six tenths of the size.
	for (Font* font : { small, large }) {
		const int32_t advance = font->m_glyphs[u8'M'].ax;
		for (unsigned c = 32; c < 127; c++) {
			ASSERT_EQ(font->m_glyphs[c].ax, advance) << font->m_name << " " << c;
		}
		const auto size = font == small ? 12 : 20;
		EXPECT_GE(advance, size / 2);
		EXPECT_LE(advance, size * 7 / 10);
	}
}

TEST_F(FontLoaderTest, GlyphRecords) {
	for (Font* font : { m_loader.GetFont(63, 14), m_loader.GetBuiltinFont(16) }) {
		SCOPED_TRACE(font->m_name);
		for (size_t c = 0; c < 32; c++) {
			const auto& glyph = font->m_glyphs[c];
			EXPECT_EQ(glyph.ax | glyph.ay | glyph.left | glyph.top, 0);
			EXPECT_EQ(glyph.width | glyph.rows, 0u);
			EXPECT_EQ(glyph.bitmap, nullptr);
		}
		EXPECT_EQ(font->GetTextWidth("\t\n\x01"), 0);

		const auto& space = font->m_glyphs[u8' '];
		EXPECT_GT(space.ax, 0);
		EXPECT_EQ(space.width * space.rows, 0u);
		EXPECT_EQ(space.bitmap, nullptr);

		float width_sum = 0;
		uint32_t max_rows = 0;
		for (size_t c = 32; c < Font::kGlyphCount; c++) {
			const auto& glyph = font->m_glyphs[c];
			width_sum += static_cast<float>(glyph.width);
			max_rows = std::max(max_rows, glyph.rows);
			EXPECT_EQ(glyph.ay, 0) << c;
			if (c > ' ' && c < 127) {
				ASSERT_GT(glyph.width * glyph.rows, 0u) << c;
				ASSERT_NE(glyph.bitmap, nullptr) << c;
			}
		}
		EXPECT_EQ(font->m_dimensions.x, width_sum);
		EXPECT_EQ(font->m_dimensions.y, static_cast<float>(max_rows));

		// Glyphs sit on the baseline: a capital reaches above it and nothing
		// below it, a "g" reaches below.
		const auto& capital = font->m_glyphs[u8'E'];
		EXPECT_EQ(capital.top, static_cast<int32_t>(capital.rows));
		EXPECT_GT(static_cast<int32_t>(font->m_glyphs[u8'g'].rows), font->m_glyphs[u8'g'].top);
		// A vertical bar looks the same on every row between its ends, which
		// only holds when the rows are copied apart.
		const auto& bar = font->m_glyphs[u8'|'];
		ASSERT_GT(bar.rows, 6u);
		const unsigned char* first = bar.bitmap.get() + 2 * bar.width;
		EXPECT_GT(std::accumulate(first, first + bar.width, 0), 255);
		for (size_t y = 3; y + 2 < bar.rows; y++) {
			ASSERT_EQ(std::memcmp(first, bar.bitmap.get() + y * bar.width, bar.width), 0) << y;
		}
	}
}

TEST_F(FontLoaderTest, OneBitGlyphsBecomeFullCoverage) {
	WriteDataFile("pixels.bdf", BITMAP_FONT);
	Font* font = m_loader.GetFontByName("pixels.bdf", 8);
	const auto& a = font->m_glyphs[u8'A'];
	ASSERT_EQ(a.width, 5u);
	ASSERT_EQ(a.rows, 3u);
	EXPECT_EQ(a.ax, 7);
	const unsigned char expected[] = {
		255, 0, 0, 0, 255,  //
		0, 255, 0, 255, 0,  //
		255, 255, 255, 255, 255,  //
	};
	ASSERT_NE(a.bitmap, nullptr);
	EXPECT_EQ(std::memcmp(a.bitmap.get(), expected, sizeof(expected)), 0);
	EXPECT_EQ(font->m_glyphs[u8' '].ax, 6);
	EXPECT_EQ(font->m_glyphs[u8' '].bitmap, nullptr);
}

TEST_F(FontLoaderTest, FailuresCacheNothing) {
	const std::string load_error = "Unable to load font \"arialn.ttf\": ";
	const std::string path = m_installed.GetInstall().GetPath("arialn.ttf");
	const std::string original = ReadFile(path);
	{
		std::ofstream(path, std::ios::binary | std::ios::trunc) << "not a font";
	}
	EXPECT_TRUE(IsCodedError(test::ErrorOf([&] { m_loader.GetFont(63, 14); }), load_error));
	// Tried again, and failing again, until the file is a font.
	EXPECT_TRUE(IsCodedError(test::ErrorOf([&] { m_loader.GetFont(63, 14); }), load_error));
	EXPECT_EQ(Loads("arialn.ttf:14"), 2u);
	{
		std::ofstream(path, std::ios::binary | std::ios::trunc) << original;
	}
	Font* font = m_loader.GetFont(63, 14);
	ASSERT_NE(font, nullptr);
	EXPECT_GT(font->m_dimensions.x, 0);

	// A face that opens but whose glyphs cannot be rendered.
	const std::string broken = WriteDataFile("broken.ttf", WithBrokenOutlines(original));
	const std::string glyph_error = "Font \"" + broken + "\" bitmap loading failed: ";
	EXPECT_TRUE(IsCodedError(test::ErrorOf([&] { m_loader.GetFontByName("broken.ttf", 14); }), glyph_error));
	EXPECT_TRUE(IsCodedError(test::ErrorOf([&] { m_loader.GetFontByName("broken.ttf", 14); }), glyph_error));

	EXPECT_EQ(test::ErrorOf([&] { m_loader.GetFontByName("missing.ttf", 14); }),
		"could not resolve resource (path does not exist or is not a file: missing.ttf)");
	EXPECT_THROW(m_loader.GetFont(0, 14), std::out_of_range);
	EXPECT_THROW(m_loader.GetFont(200, 14), std::out_of_range);
}

TEST(FontLoaderWithoutLibraryTest, LoadingBeforeStartFails) {
	test::InstalledEngine installed;
	FreeType loader;
	EXPECT_TRUE(IsCodedError(test::ErrorOf([&] { loader.GetBuiltinFont(12); }), "Unable to load font \"<BUILTIN>\": "));
	loader.Start();
	EXPECT_NE(loader.GetBuiltinFont(12), nullptr);
	loader.Stop();
	// The fonts outlive the library they were rendered with.
	EXPECT_EQ(loader.GetBuiltinFont(12)->m_name, "<BUILTIN>:12");
}

}  // namespace
