/*
 * Checks the path from a font to text on the map: glyphs are drawn with an outline into an atlas,
 * the atlas is tinted per pair of text and shadow colours, and each glyph becomes a sprite shared
 * by the texts that use it. A text then adds one instance per byte to those shared sprites and
 * takes its own instances back when hidden or destroyed. Flat text textures are made from the same
 * tinted cells. A tiny hand-made font keeps the expected pixels and offsets small enough to work
 * out by hand.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "game/frontend/FrontendWorld.h"
#include "game/frontend/sprite/InstancedSprite.h"
#include "game/frontend/text/InstancedFont.h"
#include "game/frontend/text/InstancedText.h"
#include "game/frontend/text/InstancedTextManager.h"
#include "loader/font/FontLoader.h"
#include "scene/actor/Instanced.h"
#include "scene/actor/Sprite.h"
#include "types/Color.h"
#include "types/Font.h"
#include "types/texture/Texture.h"

namespace {

using game::frontend::text::InstancedFont;
using game::frontend::text::InstancedText;
using types::Color;
using types::texture::Texture;

// Glyphs of codes 32 to 127 are empty but for two: 'A' of 2 x 1 pixels
// (full and half coverage) and 'B' of 1 x 2.
std::unique_ptr<types::Font> SmallFont() {
	auto font = std::make_unique<types::Font>("small:8");
	// Fills one glyph: bitmap size, bearing from the pen (left, top) and pen advance. The bitmap
	// is row by row, one coverage byte per pixel.
	auto set = [&](char c, uint32_t width, uint32_t rows, int32_t left, int32_t top, int32_t ax,
				   std::initializer_list<unsigned char> pixels) {
		auto& g = font->m_glyphs[static_cast<uint8_t>(c)];
		g.width = width;
		g.rows = rows;
		g.left = left;
		g.top = top;
		g.ax = ax;
		// The glyph needs storage of its own, since the initializer list is gone after the call.
		g.bitmap.reset(new unsigned char[pixels.size()]);
		std::copy(pixels.begin(), pixels.end(), g.bitmap.get());
	};
	set('A', 2, 1, 1, 5, 4, { 255, 128 });
	set('B', 1, 2, 0, 7, 3, { 64, 0 });
	return font;
}

uint32_t RGBA(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
	return types::Color::RGBA(r, g, b, a);
}

// The font is declared before the world and so outlives it, because the instanced fonts in the
// world's text manager are made from it.
class InstancedTextTest : public ::testing::Test {
protected:
	InstancedTextTest()
		: font(SmallFont()) {}

	// Repeated calls give the same instanced font, as the manager files them by font.
	InstancedFont* Font() { return world.itm->GetInstancedFont(font.get()); }

	std::unique_ptr<types::Font> font;
	test::FrontendWorld world;
	const Color white{ 1.0f, 1.0f, 1.0f, 1.0f };
	const Color black{ 0.0f, 0.0f, 0.0f, 1.0f };
	const Color red{ 1.0f, 0.0f, 0.0f, 1.0f };
};

TEST_F(InstancedTextTest, AtlasHoldsOutlinedGlyphsInCellsOfTheirOwn) {
	auto* instanced = Font();
	EXPECT_EQ(instanced, Font());
	EXPECT_EQ(world.Logged("Initializing"), std::vector<std::string>{ "Initializing instanced font: small:8" });
	EXPECT_EQ(instanced->GetFontName(), "small:8");

	const Texture* atlas = instanced->GetBaseTexture();
	EXPECT_EQ(atlas->GetFilename(), "InstancedFont_small:8_BASE");
	// 96 cells of 9 plus the glyph widths 2 and 1, plus 26; the tallest
	// cell is B's 2 + 7 + 9, plus 26.
	EXPECT_EQ(atlas->GetWidth(), 893u);
	EXPECT_EQ(atlas->GetHeight(), 44u);

	const auto& space = instanced->GetSymbol(' ');
	// Cells start 9 pixels in from the left and top and follow each other by code, without gaps.
	EXPECT_EQ(space.xy, (types::Vec2<uint32_t>(9, 9)));
	// A cell is the glyph plus 9 pixels each way, so an empty glyph still takes 9 x 9.
	EXPECT_EQ(space.wh, (types::Vec2<uint32_t>(9, 9)));
	const auto& a = instanced->GetSymbol('A');
	// 'A' is code 65, 33 cells after the space, and all of those are empty: 9 + 9 * 33 = 306.
	EXPECT_EQ(a.xy, (types::Vec2<uint32_t>(9 + 9 * 33, 9)));
	EXPECT_EQ(a.wh, (types::Vec2<uint32_t>(11, 10)));
	EXPECT_EQ(a.cxy, a.xy);
	EXPECT_EQ(a.bearing, (types::Vec2<int32_t>(1, 5)));
	EXPECT_EQ(a.advance, (types::Vec2<int32_t>(4, 0)));
	EXPECT_EQ(instanced->GetSymbol('B').xy, (types::Vec2<uint32_t>(306 + 11, 9)));
	EXPECT_EQ(instanced->GetSymbol('C').xy, (types::Vec2<uint32_t>(317 + 10, 9)));
	// From 'C' (67) to 127 there are 60 cells, each 9 wide.
	EXPECT_EQ(instanced->GetSymbol(127).xy.x, 327u + 9 * 60);

	// A's glyph lies at (310, 13) and (311, 13). Glyph pixels turn white,
	// outline layers black with alphas 1, 1, 0.5 and 0.25 times coverage / 256.
	EXPECT_EQ(atlas->GetPixel(310, 13), RGBA(255, 255, 255, 254));
	// This pixel has only half coverage itself; the outline of its full neighbour covers it, so
	// the higher alpha stays while the colour turns white.
	EXPECT_EQ(atlas->GetPixel(311, 13), RGBA(255, 255, 255, 254));
	EXPECT_EQ(atlas->GetPixel(309, 13), RGBA(0, 0, 0, 254));
	// The outline fades with distance: 3 pixels from the glyph is the 0.5 layer, 4 pixels the 0.25
	// layer, and at 5 nothing is drawn.
	EXPECT_EQ(atlas->GetPixel(307, 13), RGBA(0, 0, 0, 127));
	EXPECT_EQ(atlas->GetPixel(306, 13), RGBA(0, 0, 0, 63));
	EXPECT_EQ(atlas->GetPixel(305, 13), 0u);
	// Four pixels right of the half-covered pixel and five from the full one, so only the weaker
	// counts: 0.25 * 128 / 256 * 255, cut to 31.
	EXPECT_EQ(atlas->GetPixel(315, 13), RGBA(0, 0, 0, 31));
	// The diagonal corner, 4 left and 4 up, is as strong as 4 pixels straight to the side: the
	// outline spreads as a square.
	EXPECT_EQ(atlas->GetPixel(306, 9), RGBA(0, 0, 0, 63));
	EXPECT_EQ(atlas->GetPixel(310, 17), RGBA(0, 0, 0, 63));
	EXPECT_EQ(atlas->GetPixel(310, 18), 0u);
	// B's pixel of coverage 64: a quarter.
	EXPECT_EQ(atlas->GetPixel(321, 13), RGBA(255, 255, 255, 63));
	EXPECT_EQ(atlas->GetPixel(321, 12), RGBA(0, 0, 0, 63));
}

// Recomputes the atlas size from the real glyph metrics, to show that the layout does not depend
// on the small font's values.
TEST_F(InstancedTextTest, RealFontFillsEveryCell) {
	const types::Font* real = world.FontLoader()->GetFont(63, 48);
	auto* instanced = world.itm->GetInstancedFont(real);
	uint64_t width = 26;
	int64_t height = 0;
	for (int code = 32; code <= 127; code++) {
		const auto& g = real->m_glyphs[code];
		width += g.width + 9;
		// Height includes the top bearing as well as the rows, so the glyph with the largest sum
		// decides, not the one with the most rows.
		height = std::max<int64_t>(height, g.rows + g.top + 9);
		EXPECT_EQ(instanced->GetSymbol(code).wh, (types::Vec2<uint32_t>(g.width + 9, g.rows + 9))) << code;
	}
	EXPECT_EQ(instanced->GetBaseTexture()->GetWidth(), width);
	EXPECT_EQ(instanced->GetBaseTexture()->GetHeight(), static_cast<uint64_t>(height + 26));
	EXPECT_EQ(instanced->GetFontName(), real->m_name);
	// The space has no bitmap and still gets a cell and a sprite.
	EXPECT_EQ(real->m_glyphs[32].width * real->m_glyphs[32].rows, 0u);
	auto sprites = instanced->GetSymbolSprites(" ", white, black);
	ASSERT_EQ(sprites.size(), 1u);
	EXPECT_EQ(sprites[0]->wh, (types::Vec2<uint32_t>(9, 9)));
}

TEST_F(InstancedTextTest, GlyphOffsetsCentreThePenRun) {
	auto* instanced = Font();
	const auto one = instanced->GetSymbolOffsets("A");
	ASSERT_EQ(one.size(), 1u);
	// (11 + 1) * 0.003 - (1 + 4) * 0.0015, and 5 * 0.004.
	EXPECT_FLOAT_EQ(one[0].x, 0.0285f);
	EXPECT_FLOAT_EQ(one[0].y, 0.02f);
	const auto two = instanced->GetSymbolOffsets("AB");
	ASSERT_EQ(two.size(), 2u);
	// The run is now (1 + 4) + (0 + 3) = 8, and half of it is 8 * 0.0015 = 0.012. That moves A
	// left although A itself is unchanged.
	EXPECT_FLOAT_EQ(two[0].x, 0.036f - 0.012f);
	// B is 10 wide with no bearing and starts at pen position 5: (10 + 5) * 0.003 = 0.045.
	EXPECT_FLOAT_EQ(two[1].x, 0.045f - 0.012f);
	EXPECT_FLOAT_EQ(two[1].y, 0.028f);
	EXPECT_TRUE(instanced->GetSymbolOffsets("").empty());
}

TEST_F(InstancedTextTest, SpritesAreSharedPerGlyphAndColours) {
	auto* instanced = Font();
	auto* colored = instanced->GetColoredTexture(red, black);
	// Both colours are packed into 64 bits, text in the upper half. The cast comes before the
	// shift, as shifting a 32-bit value by 32 is undefined.
	const uint64_t key = (static_cast<uint64_t>(red.GetRGBA()) << 32) | black.GetRGBA();
	EXPECT_EQ(colored->GetFilename(), "InstancedFont_small:8_" + std::to_string(key));
	EXPECT_EQ(colored->GetWidth(), 893u);
	EXPECT_EQ(colored->GetFlags(), 1u);
	EXPECT_EQ(instanced->GetColoredTexture(red, black), colored);
	// White glyph pixels take the text colour, black outline pixels the shadow's.
	const Texture* atlas = instanced->GetBaseTexture();
	EXPECT_EQ(colored->GetPixel(310, 13), (Color::FromRGBA(atlas->GetPixel(310, 13)) * red).GetRGBA());
	// The mask drops the alpha byte, so this compares the colour channels only.
	EXPECT_EQ(colored->GetPixel(310, 13) & 0xffffff, RGBA(255, 0, 0, 0));
	EXPECT_EQ(colored->GetPixel(309, 13), (Color::FromRGBA(atlas->GetPixel(309, 13)) * black).GetRGBA());
	EXPECT_EQ(colored->GetPixel(305, 13), 0u);

	world.Clear();
	auto* first = world.itm->CreateInstancedText("ABA", instanced, red, black);
	EXPECT_EQ(world.Logged("Creating instanced text"),
		std::vector<std::string>{ "Creating instanced text: 'ABA', small:8, " + red.ToString() + "-" + black.ToString() });
	ASSERT_EQ(first->GetSprites().size(), 3u);
	// One entry per byte, but both A entries point to the same sprite.
	EXPECT_EQ(first->GetSprites()[0], first->GetSprites()[2]);
	const auto* a = first->GetSprites()[0];
	EXPECT_EQ(a->name, "InstancedFont_small:8_sym_65_" + std::to_string(red.GetRGBA()) + "_" +
		std::to_string(black.GetRGBA()));
	EXPECT_EQ(a->xy, instanced->GetSymbol('A').xy);
	EXPECT_EQ(a->wh, (types::Vec2<uint32_t>(11, 10)));
	EXPECT_EQ(a->actor->GetSpriteActor()->GetTexture(), colored);
	// Cell pixels times the map scale: 11 * 0.003 and 10 * 0.004.
	EXPECT_FLOAT_EQ(a->actor->GetSpriteActor()->GetDimensions().x, 0.033f);
	EXPECT_FLOAT_EQ(a->actor->GetSpriteActor()->GetDimensions().y, 0.04f);
	EXPECT_FLOAT_EQ(a->actor->GetZIndex(), 0.8f);
	// Creating a text only prepares its sprites; nothing is drawn until it is shown.
	EXPECT_TRUE(first->GetInstances().empty());

	auto* second = world.itm->CreateInstancedText("BA", instanced, red, black);
	EXPECT_EQ(second->GetSprites()[1], a);
	const size_t actors = world.Actors().size();
	// The second text reuses both sprites, so the scene still holds one actor for A and one for B.
	EXPECT_EQ(actors, 2u);
	// A changed shadow colour alone makes another tinted texture and another sprite.
	auto* other_shadow = world.itm->CreateInstancedText("A", instanced, red, white);
	EXPECT_NE(other_shadow->GetSprites()[0], a);
	EXPECT_NE(other_shadow->GetSprites()[0]->actor->GetSpriteActor()->GetTexture(), colored);
	EXPECT_EQ(world.Actors().size(), 3u);
	// The caller owns the texts returned by CreateInstancedText.
	delete first;
	delete second;
	delete other_shadow;
}

TEST_F(InstancedTextTest, ShowAtPlacesOneInstancePerByteOnlyAtTheLastPosition) {
	auto* instanced = Font();
	std::unique_ptr<InstancedText> text(world.itm->CreateInstancedText("AB", instanced, red, black));
	auto* a = text->GetSprites()[0];
	auto* b = text->GetSprites()[1];
	text->ShowAt({ 1.0f, 2.0f, 3.0f });
	// Showing again replaces the earlier instances; each sprite must hold one and not two
	// afterwards.
	text->ShowAt({ 10.0f, 20.0f, 0.5f });
	ASSERT_EQ(text->GetInstances().size(), 2u);
	const auto a_instances = test::FrontendWorld::Instances(a->actor);
	const auto b_instances = test::FrontendWorld::Instances(b->actor);
	ASSERT_EQ(a_instances.size(), 1u);
	ASSERT_EQ(b_instances.size(), 1u);
	const auto offsets = instanced->GetSymbolOffsets("AB");
	const auto& a_offset = a->actor->GetSpriteActor()->GetRenderOffset();
	const auto& at = a_instances.at(text->GetInstances()[0]);
	// A position is the sum of where the text is shown, the glyph's offset in the text and the
	// render offset of its sprite. The z value passes through unchanged.
	EXPECT_FLOAT_EQ(at.x, 10.0f + offsets[0].x + a_offset.x);
	EXPECT_FLOAT_EQ(at.y, 20.0f + offsets[0].y + a_offset.y);
	EXPECT_FLOAT_EQ(at.z, 0.5f);
	EXPECT_FLOAT_EQ(b_instances.begin()->second.x,
		10.0f + offsets[1].x + b->actor->GetSpriteActor()->GetRenderOffset().x);

	text->Hide();
	EXPECT_TRUE(text->GetInstances().empty());
	EXPECT_TRUE(test::FrontendWorld::Instances(a->actor).empty());
	text->ShowAt({ 0.0f, 0.0f, 0.0f });
	// Destroyed while shown, the text has to take its instances back itself, because the shared
	// sprites live on without it.
	text.reset();
	EXPECT_TRUE(test::FrontendWorld::Instances(a->actor).empty());
	EXPECT_TRUE(test::FrontendWorld::Instances(b->actor).empty());

	std::unique_ptr<InstancedText> empty(world.itm->CreateInstancedText("", instanced, red, black));
	EXPECT_TRUE(empty->GetSprites().empty());
	EXPECT_TRUE(empty->GetOffsets().empty());
	// Showing and hiding a text without glyphs must work and add nothing.
	empty->ShowAt({ 1.0f, 1.0f, 1.0f });
	EXPECT_TRUE(empty->GetInstances().empty());
	empty->Hide();
}

TEST_F(InstancedTextTest, BytesWithoutAGlyphUseTheQuestionMark) {
	auto* instanced = Font();
	// One byte below 32 and one above 127, the two sides of the range that has glyphs. Text is
	// read byte by byte, so a multi-byte character would give several question marks.
	const auto sprites = instanced->GetSymbolSprites("\x01\xc3", red, black);
	const auto question = instanced->GetSymbolSprites("?", red, black);
	ASSERT_EQ(sprites.size(), 2u);
	EXPECT_EQ(sprites[0], question[0]);
	EXPECT_EQ(sprites[1], question[0]);
	EXPECT_EQ(instanced->GetSymbolOffsets("\xc3")[0].x, instanced->GetSymbolOffsets("?")[0].x);
	std::unique_ptr<Texture> texture(instanced->GetTextTexture("\x7f\xff", black, red, black, 0));
	// Byte 127 has a cell and 255 falls back to the question mark; both are 9 wide, plus the one
	// extra column.
	EXPECT_EQ(texture->GetWidth(), 2 * 9 + 1u);
}

TEST_F(InstancedTextTest, TextTexturesSetCellsSideBySide) {
	auto* instanced = Font();
	const Color background{ 0.0f, 0.0f, 1.0f, 1.0f };
	std::unique_ptr<Texture> first(instanced->GetTextTexture("AB", background, red, black, 3));
	std::unique_ptr<Texture> second(instanced->GetTextTexture("", background, red, black, 3));
	const std::string prefix = "Texture_small:8_";
	ASSERT_EQ(first->GetFilename().compare(0, prefix.size(), prefix), 0);
	const uint64_t n = std::stoull(first->GetFilename().substr(prefix.size()));
	// The number in the name goes up with each texture made, so equal texts do not share a name.
	EXPECT_EQ(second->GetFilename(), prefix + std::to_string(n + 1));
	EXPECT_EQ(first->GetFlags(), 1u);
	// Cells 11 and 10 wide, the taller 11 high, a margin of 3 around.
	EXPECT_EQ(first->GetWidth(), 11 + 10 + 6 + 1u);
	EXPECT_EQ(first->GetHeight(), 11 + 6u);
	EXPECT_EQ(first->GetPixel(0, 0), background.GetRGBA());
	EXPECT_EQ(first->GetPixel(27, 16), background.GetRGBA());
	// A's first glyph pixel lies 4 + 4 into its cell, the cell at (3, 3).
	const Texture* colored = instanced->GetColoredTexture(red, black);
	EXPECT_EQ(first->GetPixel(3 + 4, 3 + 4), colored->GetPixel(310, 13));
	// B's cell follows at x = 14; its pixel of coverage 64 lies at (14 + 4, 3 + 4).
	EXPECT_EQ(first->GetPixel(18, 7), colored->GetPixel(321, 13));
	// Outline pixels are copied; transparent atlas pixels leave the background.
	EXPECT_EQ(first->GetPixel(3, 3), colored->GetPixel(306, 9));
	// Row 9 of A's cell, one below the reach of its outline, so the atlas pixel there is
	// transparent.
	EXPECT_EQ(first->GetPixel(3, 12), background.GetRGBA());

	EXPECT_EQ(second->GetWidth(), 7u);
	EXPECT_EQ(second->GetHeight(), 6u);
	EXPECT_EQ(second->GetPixel(6, 5), background.GetRGBA());
	std::unique_ptr<Texture> no_margin(instanced->GetTextTexture("", background, red, black, 0));
	// One column and no row: no pixels at all.
	EXPECT_TRUE(no_margin->IsEmpty());
}

}  // namespace
