/*
 * Runs chains of filters over small textures and checks the pixels that GetTexture hands back. The
 * test pixels are numbered by position, so a result pixel tells which source pixel it came from.
 * GetTexture returns a pointer and a flag: with no filter applied the pointer is the source itself
 * and the flag is false, after one it is a new texture that the caller must delete. Filters take
 * effect in the order of the calls, each on the result of those before it, and a refused one
 * leaves the chain as it was.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "support/ErrorOf.h"
#include "types/Color.h"
#include "types/texture/CellTexture.h"
#include "types/texture/Filter.h"
#include "types/texture/Texture.h"

namespace {

using types::Color;
using types::texture::CellTexture;
using types::texture::Filter;
using types::texture::Texture;

// Coordinates must stay below 26, as ten times 26 no longer fits the byte: pixel (3, 1) has red 30
// and green 10.
uint32_t FilterPixel(uint64_t x, uint64_t y) {
	return Color::RGBA(static_cast<unsigned char>(10 * x), static_cast<unsigned char>(10 * y), 128, 255);
}

std::unique_ptr<Texture> Numbered(uint64_t w, uint64_t h) {
	auto t = std::make_unique<Texture>(w, h);
	for (uint64_t y = 0; y < h; y++) {
		for (uint64_t x = 0; x < w; x++) {
			t->SetPixel(x, y, FilterPixel(x, y));
		}
	}
	return t;
}

// Call this only after a filter took effect. Otherwise the pointer is the source, which has an
// owner already and would be deleted twice.
std::unique_ptr<Texture> Owned(Filter& filter) {
	const auto [texture, owned] = filter.GetTexture();
	EXPECT_TRUE(owned);
	return std::unique_ptr<Texture>(texture);
}

TEST(FilterTest, NoFilterHandsBackTheSource) {
	auto source = Numbered(3, 2);
	const Filter filter(source.get());
	EXPECT_EQ(filter.GetWidth(), 3u);
	EXPECT_EQ(filter.GetHeight(), 2u);
	const auto [texture, owned] = filter.GetTexture();
	EXPECT_EQ(texture, source.get());
	EXPECT_FALSE(owned);
}

TEST(FilterTest, CropRotateAndFlips) {
	auto source = Numbered(4, 4);
	{
		Filter filter(source.get());
		// Both corners belong to the crop, so 1 to 2 makes two columns and two rows.
		filter.Crop(1, 1, 2, 2);
		auto t = Owned(filter);
		ASSERT_EQ(t->GetWidth(), 2u);
		ASSERT_EQ(t->GetHeight(), 2u);
		EXPECT_EQ(t->GetPixel(0, 0), FilterPixel(1, 1));
		EXPECT_EQ(t->GetPixel(1, 0), FilterPixel(2, 1));
		EXPECT_EQ(t->GetPixel(0, 1), FilterPixel(1, 2));
		EXPECT_EQ(t->GetPixel(1, 1), FilterPixel(2, 2));
		EXPECT_EQ(t->GetUpdatedAreas(), (Texture::updated_areas_t{ { 0, 0, 2, 2 } }));
		EXPECT_EQ(t->GetFilename(), "");
		EXPECT_EQ(t->GetFlags(), 0u);
		// The source is never touched.
		EXPECT_EQ(source->GetPixel(0, 0), FilterPixel(0, 0));
	}
	{
		// A crop later in the chain cuts what the filters before it made.
		Filter filter(source.get());
		// Columns 1 to 3 remain, the flip orders them 3, 2, 1, and the second crop keeps the first
		// two of them in rows 1 and 2. So (0, 0) comes from (3, 1) and (1, 1) from (2, 2).
		filter.Crop(1, 0, 3, 3);
		filter.FlipH();
		filter.Crop(0, 1, 1, 2);
		auto t = Owned(filter);
		ASSERT_EQ(t->GetWidth(), 2u);
		ASSERT_EQ(t->GetHeight(), 2u);
		EXPECT_EQ(t->GetPixel(0, 0), FilterPixel(3, 1));
		EXPECT_EQ(t->GetPixel(1, 0), FilterPixel(2, 1));
		EXPECT_EQ(t->GetPixel(1, 1), FilterPixel(2, 2));
	}
	auto wide = Numbered(3, 2);
	{
		Filter filter(wide.get());
		filter.Rotate();
		EXPECT_EQ(filter.GetWidth(), 2u);
		EXPECT_EQ(filter.GetHeight(), 3u);
		filter.FlipH();
		auto t = Owned(filter);
		// Rotated: new (x, y) = old (y, x); then each row reversed.
		EXPECT_EQ(t->GetPixel(0, 2), FilterPixel(2, 1));
		// Before the flip this pixel was at (0, 2), which the rotation took from (2, 0).
		EXPECT_EQ(t->GetPixel(1, 2), FilterPixel(2, 0));
		EXPECT_EQ(t->GetPixel(1, 0), FilterPixel(0, 0));
	}
	{
		Filter filter(wide.get());
		filter.FlipV();
		auto t = Owned(filter);
		EXPECT_EQ(t->GetPixel(2, 0), FilterPixel(2, 1));
		EXPECT_EQ(t->GetPixel(0, 1), FilterPixel(0, 0));
	}
	{
		Filter filter(wide.get());
		// The far corner is inclusive, so column 3 is already outside a width of 3. The next crop
		// has its corners reversed. Neither leaves a trace: the source still comes back unowned.
		EXPECT_THROW(filter.Crop(0, 0, 3, 1), std::runtime_error);
		EXPECT_THROW(filter.Crop(2, 0, 1, 1), std::runtime_error);
		EXPECT_FALSE(filter.GetTexture().second);
	}
}

TEST(FilterTest, ContrastClampsOnTheWayBack) {
	Texture source(3, 1);
	source.SetPixel(0, 0, Color::RGBA(200, 100, 255, 90));
	source.SetPixel(1, 0, Color::RGBA(128, 255, 0, 255));
	source.SetPixel(2, 0, Color::RGBA(100, 1, 2, 3));
	Filter filter(&source);
	// Colours are multiplied and capped, alpha is left alone: 200 becomes 400 and is cut to 255,
	// 100 becomes 200.
	filter.Contrast(2.0f);
	auto t = Owned(filter);
	EXPECT_EQ(t->GetPixel(0, 0), Color::RGBA(255, 200, 255, 90));
	EXPECT_EQ(t->GetPixel(2, 0), Color::RGBA(200, 2, 4, 3));

	// Bytes survive the trip to floats and back.
	Filter identity(&source);
	identity.Contrast(1.0f);
	auto same = Owned(identity);
	EXPECT_EQ(same->GetPixel(1, 0), Color::RGBA(128, 255, 0, 255));
	EXPECT_EQ(same->GetPixel(0, 0), Color::RGBA(200, 100, 255, 90));
}

TEST(FilterTest, TintSparesBlackAndTransparentPixels) {
	Texture source(4, 1);
	source.SetPixel(0, 0, Color::RGBA(0, 0, 0, 255));
	source.SetPixel(1, 0, Color::RGBA(90, 90, 90, 0));
	source.SetPixel(2, 0, Color::RGBA(10, 20, 30, 40));
	source.SetPixel(3, 0, Color::RGBA(255, 255, 255, 255));
	const Color tint(1.0f, 0.0f, 0.0f, 1.0f);
	{
		Filter filter(&source);
		// At full strength the tint replaces the pixel, alpha included: 40 becomes 255.
		filter.Tint(tint, 1.0f);
		auto t = Owned(filter);
		EXPECT_EQ(t->GetPixel(0, 0), Color::RGBA(0, 0, 0, 255));
		EXPECT_EQ(t->GetPixel(1, 0), Color::RGBA(90, 90, 90, 0));
		EXPECT_EQ(t->GetPixel(2, 0), tint.GetRGBA());
		EXPECT_EQ(t->GetPixel(3, 0), tint.GetRGBA());
	}
	{
		Filter filter(&source);
		// Half white and half red: green and blue are 127.5, cut down to 127.
		filter.Tint(tint, 0.5f);
		auto t = Owned(filter);
		EXPECT_EQ(t->GetPixel(3, 0), Color::RGBA(255, 127, 127, 255));
	}
}

// The filter reads what a texture holds through the texture: pixels kept in
// cells, across them too, and a refusal, before the filter changed
// anything, of pixels the renderer took.
TEST(FilterTest, ItReadsThePixelsThroughTheTexture) {
	CellTexture cells("cells", 16, 8, 8);
	cells.SetPixel(7, 1, Color::RGBA(1, 2, 3, 4));
	cells.SetPixel(8, 1, Color::RGBA(5, 6, 7, 8));
	{
		Filter filter(&cells);
		// Columns 7 and 8 lie in different cells, so this crop crosses the border. Row 2 was never
		// written and reads as 0.
		filter.Crop(7, 1, 8, 2);
		auto t = Owned(filter);
		EXPECT_EQ(t->GetPixel(0, 0), Color::RGBA(1, 2, 3, 4));
		EXPECT_EQ(t->GetPixel(1, 0), Color::RGBA(5, 6, 7, 8));
		EXPECT_EQ(t->GetPixel(1, 1), 0u);
	}
	{
		Filter filter(&cells);
		filter.FlipH();
		auto t = Owned(filter);
		EXPECT_EQ(t->GetPixel(7, 1), Color::RGBA(5, 6, 7, 8));
		EXPECT_EQ(t->GetPixel(8, 1), Color::RGBA(1, 2, 3, 4));
	}

	Texture frame("Frame", 3, 2);
	// Without this call ReleasePixels would keep the pixels and nothing below would be refused.
	frame.GivePixelsWithUpload();
	frame.ReleasePixels();
	const std::string gone = "texture Frame holds no pixels ( 3x2 ): they went to the renderer with its upload";
	Filter filter(&frame);
	EXPECT_EQ(test::ErrorOf([&]() { filter.Tint(Color(1.0f, 0.0f, 0.0f), 0.5f); }), gone);
	EXPECT_EQ(test::ErrorOf([&]() { filter.Crop(0, 0, 1, 1); }), gone);
	EXPECT_EQ(test::ErrorOf([&]() { filter.Rotate(); }), gone);
	// The refused rotation did not swap the sizes either.
	EXPECT_EQ(filter.GetWidth(), 3u);
	const auto [texture, owned] = filter.GetTexture();
	EXPECT_EQ(texture, &frame);
	EXPECT_FALSE(owned);
}

}  // namespace
