/*
 * Takes a dense texture through construction, drawing, whole-image work, serialisation, the
 * release of its pixels and destruction. Many checks rest on two records the texture keeps: a
 * count of changes, which goes on when the list is cleared, and the list of areas still to be
 * uploaded. Construction with a size is the first change and marks the whole image. SetPixel,
 * Fill, RepaintFrom and ColorizeFrom record nothing, Erase records its block, and operations such
 * as Rotate or SetContrast mark the whole image again. The helpers number the pixels by position
 * and build damaged serialised forms.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/Engine.h"
#include "support/NullGraphics.h"
#include "types/Buffer.h"
#include "types/Color.h"
#include "types/texture/Texture.h"

namespace {

using types::Buffer;
using types::Color;
using types::texture::Texture;
// The far edges of an area are exclusive, while Fill and Erase take inclusive corners: erasing 2,
// 3 to 4, 5 records { 2, 3, 5, 6 }.
typedef Texture::updated_area_t Area;

std::vector<Area> Areas(const Texture& t) {
	return t.GetUpdatedAreas();
}

// Every pixel gets a distinct value: x in red, y in green, alpha 255.
void NumberTexture(Texture& t) {
	// SetPixel records no change, so numbering a texture leaves the counts in the tests as they
	// are.
	for (uint64_t y = 0; y < t.GetHeight(); y++) {
		for (uint64_t x = 0; x < t.GetWidth(); x++) {
			t.SetPixel(x, y, Color::RGBA(static_cast<unsigned char>(x), static_cast<unsigned char>(y), 7, 255));
		}
	}
}

// Must give the same value as NumberTexture. Alpha 255 keeps each numbered pixel apart from a
// blank one, which is 0.
uint32_t TexturePixel(uint64_t x, uint64_t y) {
	return Color::RGBA(static_cast<unsigned char>(x), static_cast<unsigned char>(y), 7, 255);
}

TEST(TextureTest, ConstructionAndFirstUpdate) {
	// One size of 0 makes both 0: the height of 5 is not kept, and there is no first update to
	// count.
	const Texture empty(0, 5, 0);
	EXPECT_EQ(empty.GetWidth(), 0u);
	EXPECT_EQ(empty.GetHeight(), 0u);
	EXPECT_EQ(empty.GetBitmap(), nullptr);
	EXPECT_TRUE(empty.IsEmpty());
	EXPECT_EQ(empty.GetUpdatedCount(), 0u);
	EXPECT_EQ(empty.GetNamespace(), "Texture::");
	EXPECT_EQ(empty.GetClassName(), "Texture");

	const Texture t("tex.pcx", 2, 2, Texture::TF_MIPMAPS);
	EXPECT_EQ(t.GetFilename(), "tex.pcx");
	EXPECT_EQ(t.GetBitmapSize(), 16u);
	EXPECT_EQ(t.GetUpdatedCount(), 1u);
	EXPECT_EQ(Areas(t), (std::vector<Area>{ { 0, 0, 2, 2 } }));
	EXPECT_TRUE(t.HasFlag(Texture::TF_MIPMAPS));
	EXPECT_FALSE(t.HasFlag(2));
	EXPECT_EQ(t.GetPixel(1, 1), 0u);

	// The aspect is the integer quotient height / width.
	EXPECT_EQ(Texture(1024, 768).GetAspectRatio(), 0.0f);
	// The width comes first: 1024 / 768 is 1 here, while 768 / 1024 above is 0.
	EXPECT_EQ(Texture(768, 1024).GetAspectRatio(), 1.0f);
	EXPECT_EQ(Texture(32, 64).GetAspectRatio(), 2.0f);

	// The caller owns the texture that FromColor returns.
	std::unique_ptr<Texture> c(Texture::FromColor(Color(1.0f, 0.0f, 0.0f, 1.0f)));
	EXPECT_EQ(c->GetFilename(), "FromColor");
	EXPECT_EQ(c->GetAspectRatio(), 1.0f);
	// Red is the lowest byte and alpha the highest.
	EXPECT_EQ(c->GetPixel(0, 0), 0xff0000ffu);
	EXPECT_EQ(c->GetUpdatedCount(), 1u);
}

TEST(TextureTest, UpdatedAreasAndResize) {
	Texture empty;
	// The change is counted, but without pixels there is no area to list.
	empty.FullUpdate();
	EXPECT_TRUE(Areas(empty).empty());
	EXPECT_EQ(empty.GetUpdatedCount(), 1u);

	Texture t(4, 4);
	// Both areas lie inside the whole update still pending, yet they are listed beside it and not
	// merged, which makes three.
	t.AddUpdatedArea({ 1, 1, 2, 2 });
	t.AddUpdatedArea({ 0, 0, 1, 1 });
	EXPECT_EQ(t.GetUpdatedCount(), 3u);
	EXPECT_EQ(Areas(t).size(), 3u);
	t.ClearUpdatedAreas();
	EXPECT_TRUE(Areas(t).empty());
	EXPECT_EQ(t.GetUpdatedCount(), 3u);
	t.FullUpdate();
	EXPECT_EQ(Areas(t), (std::vector<Area>{ { 0, 0, 4, 4 } }));

	// The size it already has is no change: false comes back and the count stays at 4.
	EXPECT_FALSE(t.Resize(4, 4));
	EXPECT_EQ(t.GetUpdatedCount(), 4u);
	t.SetPixel(0, 0, 0x12345678u);
	// 8 x 2 needs the same 64 bytes as 4 x 4, but the pixels are zeroed all the same. The aspect
	// is worked out anew, 2 / 8 giving 0.
	EXPECT_TRUE(t.Resize(8, 2));
	EXPECT_EQ(t.GetBitmapSize(), 64u);
	EXPECT_EQ(t.GetPixel(0, 0), 0u);
	EXPECT_EQ(t.GetAspectRatio(), 0.0f);
	EXPECT_EQ(Areas(t), (std::vector<Area>{ { 0, 0, 8, 2 } }));
	// The pending 8 x 2 area goes with the bitmap, while the change is still counted: one for
	// construction, two areas, one full update and two resizes make 6.
	EXPECT_TRUE(t.Resize(0, 4));
	EXPECT_EQ(t.GetBitmap(), nullptr);
	EXPECT_EQ(t.GetBitmapSize(), 0u);
	EXPECT_TRUE(t.IsEmpty());
	EXPECT_TRUE(Areas(t).empty());
	EXPECT_EQ(t.GetUpdatedCount(), 6u);
}

TEST(TextureTest, PixelsAreCheckedExceptWhereClipped) {
	Texture t(3, 2);
	t.SetPixel(2, 1, Color(0.0f, 1.0f, 0.0f, 1.0f));
	EXPECT_EQ(t.GetPixel(2, 1), 0xff00ff00u);
	t.SetPixelAlpha(2, 1, 0x80);
	EXPECT_EQ(t.GetPixel(2, 1), 0x8000ff00u);
	// Rows follow each other without padding, so the byte is at (1 * 3 + 2) * 4 + 1 = 21.
	EXPECT_EQ(t.GetBitmap()[(1 * 3 + 2) * 4 + 1], 0xff);  // green is byte 1

	const Color white(1.0f, 1.0f, 1.0f, 1.0f);
	t.SetPixelIfInside(0, 0, white);
	t.SetPixelIfInside(2, 1, white);
	// Coordinates before the first or past the last pixel are passed over silently here, where
	// SetPixel throws.
	t.SetPixelIfInside(-1, 0, white);
	t.SetPixelIfInside(3, 0, white);
	t.SetPixelIfInside(0, 2, white);
	EXPECT_EQ(t.GetPixel(0, 0), 0xffffffffu);
	EXPECT_EQ(t.GetPixel(2, 1), 0xffffffffu);
	EXPECT_EQ(t.GetUpdatedCount(), 1u);  // pixel writes record nothing

	// Column 3 of row 0 would fall on the first pixel of row 1 if only the offset into the bitmap
	// were checked, so each coordinate needs its own check.
	EXPECT_THROW(t.SetPixel(3, 0, 1u), std::runtime_error);
	EXPECT_THROW(t.GetPixel(0, 2), std::runtime_error);
	EXPECT_THROW(t.SetPixelAlpha(9, 9, 1), std::runtime_error);
	EXPECT_THROW(Texture().GetPixel(0, 0), std::runtime_error);
}

TEST(TextureTest, FillEraseAndCopy) {
	Texture t(6, 7);
	// Corners are inclusive: columns 1 to 4 and rows 1 to 5 make 20 pixels.
	t.Fill(1, 1, 4, 5, Color(1.0f, 1.0f, 1.0f, 1.0f));
	EXPECT_EQ(t.GetUpdatedCount(), 1u);
	EXPECT_EQ(t.GetPixel(4, 5), 0xffffffffu);
	EXPECT_EQ(t.GetPixel(5, 5), 0u);
	EXPECT_EQ(t.GetPixel(0, 1), 0u);
	t.Fill(3, 3, 2, 2, Color(0.5f, 0.5f, 0.5f, 0.5f));  // x2 < x1: nothing

	// The erased 3 x 3 block lies wholly within the filled one, so 20 - 9 = 11 white pixels
	// remain.
	t.Erase(2, 3, 4, 5);
	int white = 0;
	for (uint64_t y = 0; y < 7; y++) {
		for (uint64_t x = 0; x < 6; x++) {
			white += t.GetPixel(x, y) == 0xffffffffu;
		}
	}
	EXPECT_EQ(white, 4 * 5 - 3 * 3);
	EXPECT_EQ(Areas(t).back(), (Area{ 2, 3, 5, 6 }));
	EXPECT_EQ(t.GetUpdatedCount(), 2u);

	NumberTexture(t);
	// CopyBitmap takes exclusive far edges, unlike Fill and Erase: this is two pixels of one row.
	// The block is the caller's to release with std::free.
	uint32_t* copy = reinterpret_cast<uint32_t*>(t.CopyBitmap(1, 1, 3, 2));
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(copy[0], TexturePixel(1, 1));
	EXPECT_EQ(copy[1], TexturePixel(2, 1));
	std::free(copy);
	copy = reinterpret_cast<uint32_t*>(t.CopyBitmap(4, 5, 6, 7));  // up to the far edges
	EXPECT_EQ(copy[3], TexturePixel(5, 6));
	std::free(copy);
	// A block without width gives null, while one with its edges reversed is refused below.
	EXPECT_EQ(t.CopyBitmap(2, 2, 2, 5), nullptr);

	// Column 6 is outside for an inclusive corner. For the exclusive edge of CopyBitmap 6 would
	// still be allowed, and 7 is the first to be refused.
	EXPECT_THROW(t.Fill(0, 0, 6, 0, Color()), std::runtime_error);
	EXPECT_THROW(t.Erase(0, 0, 0, 7), std::runtime_error);
	EXPECT_THROW(t.CopyBitmap(0, 0, 7, 1), std::runtime_error);
	EXPECT_THROW(t.CopyBitmap(3, 0, 2, 1), std::runtime_error);
	EXPECT_EQ(t.GetUpdatedCount(), 2u);
}

TEST(TextureTest, WholeImageOperations) {
	Texture t(3, 2);
	NumberTexture(t);
	// Pixel (x, y) comes from the old (y, x), so the 3 x 2 image becomes 2 x 3 and (1, 2) holds
	// the old (2, 1).
	t.Rotate();
	EXPECT_EQ(t.GetWidth(), 2u);
	EXPECT_EQ(t.GetHeight(), 3u);
	EXPECT_EQ(t.GetPixel(1, 2), TexturePixel(2, 1));
	EXPECT_EQ(t.GetPixel(0, 1), TexturePixel(1, 0));
	// 3 / 2 would give 1; the 0 is still that of 2 / 3 from construction.
	EXPECT_EQ(t.GetAspectRatio(), 0.0f);  // not recomputed
	EXPECT_EQ(Areas(t), (std::vector<Area>{ { 0, 0, 2, 3 } }));

	Texture f(2, 3);
	NumberTexture(f);
	// With three rows the outer two change places and the middle one stays.
	f.FlipV();
	EXPECT_EQ(f.GetPixel(0, 0), TexturePixel(0, 2));
	EXPECT_EQ(f.GetPixel(1, 1), TexturePixel(1, 1));
	EXPECT_EQ(f.GetPixel(1, 2), TexturePixel(1, 0));
	EXPECT_EQ(f.GetUpdatedCount(), 2u);

	Texture c(2, 1);
	c.SetPixel(0, 0, Color::RGBA(200, 100, 0, 40));
	c.SetPixel(1, 0, Color::RGBA(127, 128, 255, 255));
	// Each colour is doubled and capped, alpha is kept: 127 becomes 254, 128 would be 256 and
	// stops at 255.
	c.SetContrast(2.0f);
	EXPECT_EQ(c.GetPixel(0, 0), Color::RGBA(255, 200, 0, 40));
	EXPECT_EQ(c.GetPixel(1, 0), Color::RGBA(254, 255, 255, 255));
	// What the cap cut off does not come back: red is halved from 255, not from the first 200, and
	// 127.5 is cut to 127.
	c.SetContrast(0.5f);
	EXPECT_EQ(c.GetPixel(0, 0), Color::RGBA(127, 100, 0, 40));
	// The old alphas, 40 and 255, are replaced and not scaled, so both pixels end with the same
	// one.
	c.SetAlpha(0.5f);
	EXPECT_EQ(c.GetPixel(0, 0) >> 24, 127u);
	EXPECT_EQ(c.GetPixel(1, 0) >> 24, 127u);
	EXPECT_EQ(c.GetUpdatedCount(), 4u);
	c.Clear();
	EXPECT_EQ(c.GetPixel(1, 0), 0u);
	EXPECT_EQ(c.GetUpdatedCount(), 5u);
}

// A texture drawn whole by its owner lets the renderer take its pixels with
// the upload; until it is drawn anew, every use of them is refused with the
// same message, and a texture not told to keeps them.
TEST(TextureTest, PixelsGivenWithTheUploadAreGoneUntilDrawnAnew) {
	Texture kept(2, 2);
	EXPECT_FALSE(kept.IsUploadedOnce());
	// Without GivePixelsWithUpload this does nothing, and TakeScaled is refused.
	kept.ReleasePixels();
	EXPECT_NE(kept.GetBitmap(), nullptr);
	EXPECT_THROW(kept.TakeScaled(2), std::runtime_error);

	Texture t("Frame", 3, 2);
	// Has to come before ReleasePixels, which gives the bitmap up only after this call.
	t.GivePixelsWithUpload();
	ASSERT_TRUE(t.IsUploadedOnce());
	NumberTexture(t);
	t.ReleasePixels();
	EXPECT_EQ(t.GetBitmap(), nullptr);
	EXPECT_EQ(t.GetWidth(), 3u);
	// The size is worked out from width and height, 3 * 2 * 4, and does not tell whether there is
	// a bitmap.
	EXPECT_EQ(t.GetBitmapSize(), 24u);
	Texture source(3, 2);
	uint32_t out[6];
	// Taken after the release, so that any change a refused call recorded would show at the end.
	const uint64_t changes = t.GetUpdatedCount();
	const std::vector<std::pair<std::string, std::function<void()>>> refused = {
		{ "GetPixel", [&]() { t.GetPixel(0, 0); } },
		{ "SetPixel", [&]() { t.SetPixel(0, 0, 1u); } },
		{ "Fill", [&]() { t.Fill(0, 0, 1, 1, Color(1.0f, 0.0f, 0.0f)); } },
		{ "CopyPixels", [&]() { t.CopyPixels(0, 0, 3, 2, out); } },
		{ "Rotate", [&]() { t.Rotate(); } },
		{ "FlipV", [&]() { t.FlipV(); } },
		{ "SetAlpha", [&]() { t.SetAlpha(0.5f); } },
		{ "SetContrast", [&]() { t.SetContrast(2.0f); } },
		{ "RepaintFrom", [&]() { t.RepaintFrom(&source, {}); } },
		{ "ColorizeFrom", [&]() { t.ColorizeFrom(&source, Color(), Color()); } },
		{ "Serialize", [&]() { t.Serialize(); } },
		{ "TakeScaled", [&]() { t.TakeScaled(2); } },
		{ "a source", [&]() { source.AddFrom(&t, types::texture::AM_DEFAULT, 0, 0, 1, 1); } },
		// Marked changed, it would go up again without pixels.
		{ "AddUpdatedArea", [&]() { t.AddUpdatedArea({ 0, 0, 1, 1 }); } },
		{ "FullUpdate", [&]() { t.FullUpdate(); } },
	};
	for (const auto& [name, use] : refused) {
		try {
			use();
			ADD_FAILURE() << name << " was not refused";
		} catch (const std::runtime_error& e) {
			EXPECT_EQ(std::string(e.what()), "texture Frame holds no pixels ( 3x2 ): they went to the renderer with its upload") << name;
		}
	}
	// Rotate must be refused before it swaps the sizes, or the width would be 2 by now.
	EXPECT_EQ(t.GetWidth(), 3u);
	EXPECT_EQ(t.GetUpdatedCount(), changes);

	// Resizing to the size it has leaves it without; Clear gives it zeroed
	// pixels to draw into.
	EXPECT_FALSE(t.Resize(3, 2));
	EXPECT_EQ(t.GetBitmap(), nullptr);
	const uint64_t count = t.GetUpdatedCount();
	t.Clear();
	ASSERT_NE(t.GetBitmap(), nullptr);
	EXPECT_EQ(t.GetPixel(2, 1), 0u);
	EXPECT_EQ(t.GetUpdatedCount(), count + 1);
	EXPECT_EQ(Areas(t), (std::vector<Area>{ { 0, 0, 3, 2 } }));
	// The permission given at the start outlasts Clear, so the new pixels can be released without
	// asking again.
	t.ReleasePixels();
	// Unlike a resize to the same size, one to another size brings zeroed pixels back.
	EXPECT_TRUE(t.Resize(4, 2));
	EXPECT_EQ(t.GetPixel(3, 1), 0u);

	// Scaled for a renderer that holds less: the means of 2 x 2 blocks, the
	// last column cut to the pixels, and none kept.
	Texture big("Big", 3, 2);
	big.GivePixelsWithUpload();
	big.SetPixel(0, 0, Color::RGBA(10, 20, 30, 40));
	big.SetPixel(1, 0, Color::RGBA(20, 20, 30, 40));
	big.SetPixel(2, 1, Color::RGBA(8, 0, 0, 255));
	// The sizes round up, 3 / 2 to 2. The first block averages four pixels, two of them blank: red
	// (10 + 20) / 4 = 7.5 rounds to 8. The second has only the two pixels of column 2: red 8 / 2 =
	// 4, alpha 255 / 2 rounds to 128.
	const auto scaled = big.TakeScaled(2);
	EXPECT_EQ(scaled->GetWidth(), 2u);
	EXPECT_EQ(scaled->GetHeight(), 1u);
	// The scaled texture does not inherit the permission to release its pixels.
	EXPECT_FALSE(scaled->IsUploadedOnce());
	EXPECT_EQ(scaled->GetPixel(0, 0), Color::RGBA(8, 10, 15, 20));
	EXPECT_EQ(scaled->GetPixel(1, 0), Color::RGBA(4, 0, 0, 128));
	EXPECT_EQ(big.GetBitmap(), nullptr);
	EXPECT_THROW(big.GetPixel(0, 0), std::runtime_error);

	// An empty one has nothing to give.
	Texture empty;
	empty.GivePixelsWithUpload();
	empty.ReleasePixels();
	empty.Clear();
	EXPECT_TRUE(empty.IsEmpty());
}

// A texture over the caller's block draws into it and never frees it (the
// block is no malloc'd one, which the sanitizer would report); a rotation, a
// resize or a read gives it a bitmap of its own and leaves the block as it
// was.
TEST(TextureTest, DrawsIntoTheCallersBlockUntilItGetsItsOwn) {
	// Six pixels and one more word behind them, which shows at the end that nothing was written
	// past the image.
	std::vector<uint32_t> block(3 * 2 + 1, 0x01020304u);
	auto* bytes = reinterpret_cast<unsigned char*>(block.data());
	{
		// The block is neither copied nor cleared: its old pixels can be read at once, and the
		// whole image is marked for upload.
		Texture t(bytes, "Cell", 3, 2);
		EXPECT_EQ(t.GetFilename(), "Cell");
		EXPECT_EQ(t.GetBitmap(), bytes);
		EXPECT_EQ(t.GetBitmapSize(), 24u);
		EXPECT_EQ(Areas(t), (std::vector<Area>{ { 0, 0, 3, 2 } }));
		EXPECT_EQ(t.GetPixel(2, 1), 0x01020304u);
		t.SetPixel(1, 1, 0xaabbccddu);
		Texture source(3, 2);
		NumberTexture(source);
		// Copies one column of two pixels to column 2, which is words 2 and 5 of the block. The
		// pixel set above is word 1 * 3 + 1 = 4.
		t.AddFrom(&source, types::texture::AM_DEFAULT, 0, 0, 0, 1, 2, 0);
		EXPECT_EQ(block[4], 0xaabbccddu);
		EXPECT_EQ(block[2], TexturePixel(0, 0));
		EXPECT_EQ(block[5], TexturePixel(0, 1));
	}
	// Destroying the texture leaves the drawing in the block.
	EXPECT_EQ(block[4], 0xaabbccddu);
	EXPECT_EQ(block[6], 0x01020304u);

	const std::vector<uint32_t> before = block;
	Texture r(bytes, "", 3, 2);
	r.Rotate();
	EXPECT_NE(r.GetBitmap(), bytes);
	// The last pixel, (2, 1), was word 5 of the block and is now at (1, 2).
	EXPECT_EQ(r.GetPixel(1, 2), before[5]);
	// Written after the rotation, this must no longer reach the block.
	r.SetPixel(0, 0, 7);
	EXPECT_EQ(block, before);

	Texture z(bytes, "", 3, 2);
	z.Resize(4, 4);
	EXPECT_NE(z.GetBitmap(), bytes);
	EXPECT_EQ(z.GetPixel(3, 3), 0u);
	EXPECT_EQ(block, before);

	Texture original(3, 2);
	NumberTexture(original);
	Buffer buffer = original.Serialize();
	Texture read(bytes, "", 3, 2);
	// The sizes match, so the pixels would fit the block, but the read still goes to a bitmap of
	// its own.
	read.Unserialize(buffer);
	EXPECT_NE(read.GetBitmap(), bytes);
	EXPECT_EQ(read.GetPixel(2, 1), TexturePixel(2, 1));
	EXPECT_EQ(block, before);

	// Without sizes no block is needed; with them one is.
	EXPECT_TRUE(Texture(nullptr, "", 0, 5).IsEmpty());
	EXPECT_THROW(Texture(nullptr, "", 2, 2), std::runtime_error);
}

TEST(TextureTest, RepaintAndColorize) {
	Texture source(3, 2);
	NumberTexture(source);
	// These two look alike but are treated differently by ColorizeFrom: a pixel that is 0
	// altogether is skipped, while black with some alpha counts as black.
	source.SetPixel(1, 1, 0u);
	source.SetPixel(2, 1, Color::RGBA(0, 0, 0, 200));

	Texture repainted(2, 2);
	// The rules map a whole source pixel, alpha included, to its replacement. The source may be
	// larger than the target; only the part that the target covers is read.
	repainted.RepaintFrom(&source, { { TexturePixel(0, 0), 0x11223344u }, { TexturePixel(1, 0), 0x55667788u } });
	EXPECT_EQ(repainted.GetPixel(0, 0), 0x11223344u);
	EXPECT_EQ(repainted.GetPixel(1, 0), 0x55667788u);
	EXPECT_EQ(repainted.GetPixel(0, 1), TexturePixel(0, 1));  // not in the rules: copied
	EXPECT_EQ(repainted.GetUpdatedCount(), 1u);

	Texture colored(3, 2);
	// A known background makes it visible which pixels ColorizeFrom leaves alone.
	colored.Fill(0, 0, 2, 1, Color::FromRGBA(0x01020304u));
	const Color half(0.5f, 0.5f, 0.5f, 1.0f);
	const Color black(0.0f, 0.0f, 1.0f, 1.0f);
	// The first colour multiplies ordinary source pixels, the second the black ones.
	colored.ColorizeFrom(&source, half, black);
	EXPECT_EQ(colored.GetPixel(1, 1), 0x01020304u);  // source 0: untouched
	EXPECT_EQ(colored.GetPixel(2, 1), (Color::FromRGBA(Color::RGBA(0, 0, 0, 200)) * black).GetRGBA());
	EXPECT_EQ(colored.GetPixel(1, 0), (Color::FromRGBA(TexturePixel(1, 0)) * half).GetRGBA());
	EXPECT_EQ(colored.GetUpdatedCount(), 1u);

	Texture bigger(4, 2);
	// The source has three columns and the target needs four.
	EXPECT_THROW(bigger.RepaintFrom(&source, {}), std::runtime_error);
	EXPECT_THROW(bigger.ColorizeFrom(&source, half, black), std::runtime_error);
	EXPECT_THROW(bigger.ColorizeFrom(nullptr, half, black), std::runtime_error);
}

TEST(TextureTest, SerialisationRoundTrip) {
	Texture source("terrain", 4, 4, 0);
	NumberTexture(source);
	source.SetRegionMark(true);
	Buffer buffer = source.Serialize();

	Texture target(4, 4);
	target.SetPixel(0, 0, 0xffffffffu);
	target.Unserialize(buffer);
	// The read must use up the whole form, so that whatever follows it in a buffer starts at the
	// right place.
	EXPECT_EQ(buffer.GetRemaining(), 0u);
	EXPECT_EQ(target.GetFilename(), "terrain");
	EXPECT_TRUE(target.HasRegionMark());
	EXPECT_EQ(std::memcmp(target.GetBitmap(), source.GetBitmap(), 64), 0);
	// Construction and the read count one each, and the read marks the whole image once.
	EXPECT_EQ(target.GetUpdatedCount(), 2u);
	EXPECT_EQ(Areas(target), (std::vector<Area>{ { 0, 0, 4, 4 } }));

	Texture empty_target;
	empty_target.CopyFrom(Texture());
	EXPECT_TRUE(empty_target.IsEmpty());
}

// Gives the message of the refusal. Each call reads from a buffer of its own, so one case cannot
// leave another a moved read position.
std::string UnserializeError(Texture& target, const std::string& bytes) {
	Buffer buffer(bytes);
	try {
		target.Unserialize(buffer);
	} catch (const std::runtime_error& e) {
		return e.what();
	}
	return "";
}

// Writes the items in the order in which Unserialize reads them. The announced size and the length
// of the data are separate arguments so that they can disagree, and the sizes are signed so that a
// negative one can be written.
std::string Forged(int64_t width, int64_t height, int64_t bpp, int64_t size, uint32_t data_size) {
	Buffer b;
	b.WriteString("forged");
	b.WriteInt(width);
	b.WriteInt(height);
	b.WriteFloat(1.0f);
	b.WriteInt(bpp);
	b.WriteInt(size);
	const std::string data(data_size, '\x5a');
	b.WriteData(data.data(), data_size);
	b.WriteBool(false);
	return b.ToString();
}

TEST(TextureTest, UnserialisationRefusals) {
	Texture four("mine", 4, 4, 0);
	NumberTexture(four);
	const std::string good = four.Serialize().ToString();
	{
		Texture tall("tall", 4, 8, 0);
		EXPECT_EQ(UnserializeError(tall, good), "texture read height mismatch ( 4 != 8 )");
		// The name is read before the sizes are compared, so a refused read renames the target but
		// leaves its pixels.
		EXPECT_EQ(tall.GetFilename(), "mine");  // the name was already taken
		EXPECT_EQ(tall.GetPixel(0, 0), 0u);
		Texture wide(5, 4);
		EXPECT_EQ(UnserializeError(wide, good), "texture read width mismatch ( 4 != 5 )");
	}
	struct Case {
		std::string bytes;
		std::string message;
	};
	// Each case is right up to the one item it breaks, so it gets past the earlier checks and
	// meets the one it is for. The messages name the value read first and the expected one second.
	const Case cases[] = {
		{ Forged(-4, 4, 4, 64, 64), "texture read width mismatch ( -4 != 4 )" },
		{ Forged(4, 4, 3, 48, 48), "texture read bytes per pixel mismatch ( 3 != 4 )" },
		{ Forged(4, 4, 4, 60, 60), "texture read bitmap size mismatch ( 60 != 64 )" },
		{ Forged(4, 4, 4, 64, 60), "buffer read size mismatch ( 64 != 60 )" },
		{ good.substr(0, good.size() - 20), "buffer ends prematurely (while reading data)" },
		// Cut before the last item: the pixels read are not taken either.
		{ good.substr(0, good.size() - 7), "buffer ends prematurely (while reading header)" },
	};
	for (const Case& c : cases) {
		Texture target(4, 4);
		// A marker pixel: a read that fails anywhere must leave it in place and record no change.
		target.SetPixel(1, 1, 0xabcdefu);
		EXPECT_EQ(UnserializeError(target, c.bytes), c.message);
		EXPECT_EQ(target.GetPixel(1, 1), 0xabcdefu);
		EXPECT_EQ(target.GetUpdatedCount(), 1u);
	}
}

TEST(TextureTest, DestructionAsksTheGraphicsModuleToUnload) {
	test::NullGraphics graphics;
	const Texture* address = nullptr;
	{
		// While this engine exists, a texture being destroyed reaches the graphics module through
		// it. The module is declared outside the block because it must outlive the engine and is
		// looked at again afterwards.
		Engine engine(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &graphics,
			nullptr, nullptr, nullptr);
		auto* t = new Texture(2, 2);
		// Kept for comparing only; the texture is gone by the time the address is looked up in the
		// list.
		address = t;
		delete t;
		EXPECT_EQ(graphics.unloaded, std::vector<const Texture*>{ address });
	}
	// Without an engine nothing is asked.
	delete new Texture(2, 2);
	// Still the one entry from before: the second texture was deleted after the engine had gone.
	EXPECT_EQ(graphics.unloaded.size(), 1u);
}

}  // namespace
