#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "types/Color.h"
#include "types/texture/Texture.h"
#include "util/Perlin.h"
#include "util/random/Random.h"

namespace {

using types::Color;
using types::texture::Texture;
using namespace types::texture;
using util::random::Random;

constexpr uint32_t kMarker = 0xff123456u;

// Every pixel distinct: x in red, y in green, 7 in blue, opaque.
uint32_t N(uint64_t x, uint64_t y) {
	return Color::RGBA(static_cast<unsigned char>(x), static_cast<unsigned char>(y), 7, 255);
}

void Number(Texture& t) {
	for (uint64_t y = 0; y < t.GetHeight(); y++) {
		for (uint64_t x = 0; x < t.GetWidth(); x++) {
			t.SetPixel(x, y, N(x, y));
		}
	}
}

void Paint(Texture& t, uint32_t value) {
	for (uint64_t y = 0; y < t.GetHeight(); y++) {
		for (uint64_t x = 0; x < t.GetWidth(); x++) {
			t.SetPixel(x, y, value);
		}
	}
}

// Offsets of the pixels of the block at (bx, by) that still hold the marker.
std::vector<std::pair<int, int>> LeftAlone(const Texture& t, uint64_t bx, uint64_t by, uint64_t w, uint64_t h) {
	std::vector<std::pair<int, int>> result;
	for (uint64_t y = 0; y < h; y++) {
		for (uint64_t x = 0; x < w; x++) {
			if (t.GetPixel(bx + x, by + y) == kMarker) {
				result.emplace_back(static_cast<int>(x), static_cast<int>(y));
			}
		}
	}
	return result;
}

// Written pixels per row of the block, counted from the left.
std::vector<int> WrittenPerRow(const Texture& t, uint64_t w, uint64_t h) {
	std::vector<int> result;
	for (uint64_t y = 0; y < h; y++) {
		int n = 0;
		for (uint64_t x = 0; x < w; x++) {
			n += t.GetPixel(x, y) != kMarker;
		}
		result.push_back(n);
	}
	return result;
}

// A generator in the state `draws` steps after `seed`.
util::random::state_t StateAfter(uint32_t seed, int draws) {
	Random probe(seed);
	for (int i = 0; i < draws; i++) {
		probe.Next();
	}
	return probe.GetState();
}

class AddFromTest : public ::testing::Test {
protected:
	AddFromTest()
		: source(16, 16)
		, dest(20, 20) {
		Number(source);
		Paint(dest, kMarker);
		dest.ClearUpdatedAreas();
	}
	Texture source;
	Texture dest;
};

TEST_F(AddFromTest, PlainCopyIncludesTransparentPixelsAndRecordsTheArea) {
	source.SetPixel(3, 2, 0x00abcdefu);
	const uint64_t counter = dest.GetUpdatedCount();
	dest.AddFrom(&source, AM_DEFAULT, 2, 1, 5, 3, 10, 11);
	for (uint64_t y = 0; y < 3; y++) {
		for (uint64_t x = 0; x < 4; x++) {
			EXPECT_EQ(dest.GetPixel(10 + x, 11 + y), source.GetPixel(2 + x, 1 + y)) << x << "," << y;
		}
	}
	EXPECT_EQ(dest.GetPixel(11, 12), 0x00abcdefu);
	EXPECT_EQ(dest.GetPixel(9, 11), kMarker);
	EXPECT_EQ(dest.GetPixel(14, 11), kMarker);
	EXPECT_EQ(dest.GetPixel(10, 14), kMarker);
	EXPECT_EQ(dest.GetUpdatedCount(), counter + 1);
	EXPECT_EQ(dest.GetUpdatedAreas(), (Texture::updated_areas_t{ { 10, 11, 14, 14 } }));

	// A texture may copy from itself.
	dest.AddFrom(&dest, AM_DEFAULT, 10, 11, 13, 13, 0, 0);
	EXPECT_EQ(dest.GetPixel(3, 2), source.GetPixel(5, 3));
}

TEST_F(AddFromTest, OverlappingSelfCopyGoesPixelByPixel) {
	// Each pixel is read after the ones before it were written, so a block
	// moved one to the right repeats its first pixel.
	source.AddFrom(&source, AM_DEFAULT, 0, 0, 3, 1, 1, 0);
	for (uint64_t x = 1; x <= 4; x++) {
		EXPECT_EQ(source.GetPixel(x, 0), N(0, 0));
		EXPECT_EQ(source.GetPixel(x, 1), N(0, 1));
	}
	EXPECT_EQ(source.GetPixel(5, 0), N(5, 0));
	// Moved to the left, nothing is read after it was written.
	source.AddFrom(&source, AM_MERGE, 9, 5, 12, 5, 8, 5);
	EXPECT_EQ(source.GetPixel(8, 5), N(9, 5));
	EXPECT_EQ(source.GetPixel(11, 5), N(12, 5));
	EXPECT_EQ(source.GetPixel(12, 5), N(12, 5));
}

TEST_F(AddFromTest, RoundedTopLeftCornerOfAnEightBlock) {
	Paint(source, 0xffffffffu);
	dest.AddFrom(&source, AM_ROUND_TOP_LEFT, 0, 0, 7, 7, 2, 3);
	// (4, 0) and (0, 4) lie on the centre lines at distance 4, just beyond the
	// radius 0.7 x sqrt(32) = 3.9598.
	const std::vector<std::pair<int, int>> expected = { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 0 }, { 4, 0 },
		{ 0, 1 }, { 1, 1 }, { 0, 2 }, { 0, 3 }, { 0, 4 } };
	EXPECT_EQ(LeftAlone(dest, 2, 3, 8, 8), expected);

	// Inverted, exactly those ten are written.
	Paint(dest, kMarker);
	dest.AddFrom(&source, AM_ROUND_TOP_LEFT | AM_INVERT, 0, 0, 7, 7, 2, 3);
	EXPECT_EQ(LeftAlone(dest, 2, 3, 8, 8).size(), 64u - 10u);
	EXPECT_EQ(dest.GetPixel(2 + 4, 3 + 0), 0xffffffffu);

	// The four corners together leave the block's corners alone.
	Paint(dest, kMarker);
	dest.AddFrom(&source, AM_ROUND_TOP_LEFT | AM_ROUND_TOP_RIGHT | AM_ROUND_BOTTOM_LEFT | AM_ROUND_BOTTOM_RIGHT, 0,
		0, 7, 7, 0, 0);
	const auto alone = LeftAlone(dest, 0, 0, 8, 8);
	const std::set<std::pair<int, int>> set(alone.begin(), alone.end());
	EXPECT_TRUE(set.count({ 0, 0 }) && set.count({ 7, 0 }) && set.count({ 0, 7 }) && set.count({ 7, 7 }));
	EXPECT_FALSE(set.count({ 4, 4 }) || set.count({ 3, 4 }));
}

TEST_F(AddFromTest, RotationsAndMirrors) {
	// A quarter turn clockwise: the source's top row becomes the rightmost
	// column, its first pixel at the top.
	dest.AddFrom(&source, AM_DEFAULT, 0, 0, 3, 3, 0, 0, 1);
	for (uint64_t k = 0; k < 4; k++) {
		EXPECT_EQ(dest.GetPixel(3, k), N(k, 0));
		EXPECT_EQ(dest.GetPixel(0, k), N(k, 3));
	}
	dest.AddFrom(&source, AM_DEFAULT, 0, 0, 3, 3, 4, 0, 2);
	EXPECT_EQ(dest.GetPixel(4 + 3, 3), N(0, 0));
	EXPECT_EQ(dest.GetPixel(4 + 0, 0), N(3, 3));
	dest.AddFrom(&source, AM_DEFAULT, 0, 0, 3, 3, 8, 0, 3);
	EXPECT_EQ(dest.GetPixel(8 + 0, 3), N(0, 0));
	EXPECT_EQ(dest.GetPixel(8 + 0, 0), N(3, 0));
	// The area is the unturned block.
	EXPECT_EQ(dest.GetUpdatedAreas().back(), (Texture::updated_area_t{ 8, 0, 12, 4 }));

	dest.AddFrom(&source, AM_MIRROR_X, 2, 2, 5, 3, 0, 10);
	EXPECT_EQ(dest.GetPixel(0, 10), N(5, 2));
	EXPECT_EQ(dest.GetPixel(3, 11), N(2, 3));
	dest.AddFrom(&source, AM_MIRROR_Y, 2, 2, 5, 3, 0, 12);
	EXPECT_EQ(dest.GetPixel(0, 12), N(2, 3));
	EXPECT_EQ(dest.GetPixel(3, 13), N(5, 2));

	// A non-square block turned a quarter is as tall as the block is wide.
	Texture tall(2, 3);
	tall.AddFrom(&source, AM_DEFAULT, 0, 0, 2, 1, 0, 0, 1);
	EXPECT_EQ(tall.GetPixel(1, 0), N(0, 0));
	EXPECT_EQ(tall.GetPixel(0, 2), N(2, 1));
}

TEST_F(AddFromTest, InvertAloneWritesNothing) {
	dest.AddFrom(&source, AM_INVERT, 0, 0, 7, 7, 0, 0);
	EXPECT_EQ(LeftAlone(dest, 0, 0, 20, 20).size(), 400u);
	EXPECT_EQ(dest.GetUpdatedAreas(), (Texture::updated_areas_t{ { 0, 0, 8, 8 } }));
}

TEST_F(AddFromTest, MergeSkipsTransparentSourcePixels) {
	source.SetPixel(0, 0, 0x00ffffffu);
	source.SetPixel(1, 0, 0x01000000u);
	dest.AddFrom(&source, AM_MERGE, 0, 0, 1, 0, 0, 0);
	EXPECT_EQ(dest.GetPixel(0, 0), kMarker);
	EXPECT_EQ(dest.GetPixel(1, 0), 0x01000000u);
}

TEST_F(AddFromTest, OverExistingSkipsTransparentDestinations) {
	dest.SetPixel(1, 0, 0x00ffffffu);
	dest.AddFrom(&source, AM_OVER_EXISTING, 0, 0, 2, 0, 0, 0);
	EXPECT_EQ(dest.GetPixel(0, 0), N(0, 0));
	EXPECT_EQ(dest.GetPixel(1, 0), 0x00ffffffu);
	EXPECT_EQ(dest.GetPixel(2, 0), N(2, 0));
}

TEST_F(AddFromTest, GradientsAndAlpha) {
	const uint32_t src = Color::RGBA(200, 200, 200, 200);
	const uint32_t old = Color::RGBA(40, 40, 40, 40);
	Paint(source, src);
	Paint(dest, old);
	const auto red = [&](uint64_t x, uint64_t y) { return dest.GetPixel(x, y) & 0xffu; };

	dest.AddFrom(&source, AM_GRADIENT_LEFT, 0, 0, 7, 7, 0, 0);
	EXPECT_EQ(red(0, 0), 200u);  // factor 1
	EXPECT_EQ(red(3, 5), 80u);  // 200 x 0.25 + 40 x 0.75
	for (uint64_t x = 4; x < 8; x++) {
		EXPECT_EQ(dest.GetPixel(x, 2), old);
	}
	EXPECT_EQ(dest.GetPixel(0, 0) >> 24, 200u);  // alpha blends too

	Paint(dest, old);
	dest.AddFrom(&source, AM_GRADIENT_LEFT | AM_GRADIENT_HALF, 0, 0, 7, 7, 0, 0);
	EXPECT_EQ(red(0, 0), 120u);  // factor 0.5

	// With alpha below 1 the factor is scaled by it.
	Paint(dest, old);
	dest.AddFrom(&source, AM_GRADIENT_TOP, 0, 0, 7, 7, 0, 0, 0, 0.5f);
	EXPECT_EQ(red(3, 0), 120u);
	EXPECT_EQ(red(3, 4), 40u);

	// Left over right, top over bottom; a diagonal fade from the top left.
	Paint(dest, old);
	dest.AddFrom(&source, AM_GRADIENT_LEFT | AM_GRADIENT_RIGHT | AM_GRADIENT_TOP | AM_GRADIENT_BOTTOM, 0, 0, 7, 7, 0,
		0);
	EXPECT_EQ(red(0, 0), 200u);  // (4 + 4) / 16 x 2 = 1
	EXPECT_EQ(red(7, 7), 40u);
	EXPECT_EQ(red(4, 3), 60u);  // factor 1/8: 25 + 35

	// Alpha 0.5: without merge the alpha byte becomes 127, with merge every
	// channel is the rounded-down average.
	const uint32_t odd = Color::RGBA(201, 0, 3, 255);
	Paint(source, odd);
	Paint(dest, Color::RGBA(100, 255, 0, 0));
	dest.AddFrom(&source, AM_DEFAULT, 0, 0, 1, 1, 0, 0, 0, 0.5f);
	EXPECT_EQ(dest.GetPixel(1, 1), Color::RGBA(201, 0, 3, 127));
	dest.AddFrom(&source, AM_MERGE, 0, 0, 1, 1, 2, 0, 0, 0.5f);
	EXPECT_EQ(dest.GetPixel(2, 0), Color::RGBA(150, 127, 1, 127));
}

// The first seed from 1 on whose first draw GetUInt(0, 7) gives `shift`.
uint32_t SeedForShift(uint32_t shift) {
	for (uint32_t seed = 1;; seed++) {
		Random probe(seed);
		if (probe.GetUInt(0, 7) == shift) {
			return seed;
		}
	}
}

TEST_F(AddFromTest, RandomShiftWrapsMirrored) {
	{
		Random random(SeedForShift(2));
		dest.AddFrom(&source, AM_RANDOM_SHIFT_X, 0, 0, 7, 0, 0, 0, 0, 1.0f, &random);
		EXPECT_EQ(dest.GetPixel(7, 0), N(0, 0));
		EXPECT_EQ(dest.GetPixel(6, 0), N(1, 0));
		EXPECT_EQ(dest.GetPixel(0, 0), N(2, 0));
		EXPECT_EQ(dest.GetPixel(5, 0), N(7, 0));
	}
	{
		Random random(SeedForShift(0));
		dest.AddFrom(&source, AM_RANDOM_SHIFT_X, 0, 0, 7, 0, 0, 1, 0, 1.0f, &random);
		for (uint64_t x = 0; x < 8; x++) {
			EXPECT_EQ(dest.GetPixel(x, 1), N(x, 0));
		}
	}
	{
		Random random(SeedForShift(2));
		dest.AddFrom(&source, AM_RANDOM_SHIFT_Y, 0, 0, 0, 7, 10, 0, 0, 1.0f, &random);
		EXPECT_EQ(dest.GetPixel(10, 7), N(0, 0));
		EXPECT_EQ(dest.GetPixel(10, 0), N(0, 2));
	}
}

TEST_F(AddFromTest, RandomMirrorTogglesOnAChanceOfTwo) {
	for (uint32_t seed = 1; seed <= 8; seed++) {
		Random probe(seed);
		const bool flip = probe.Chance(2);
		Random random(seed);
		Paint(dest, kMarker);
		dest.AddFrom(&source, AM_RANDOM_MIRROR_X | AM_MIRROR_X, 0, 0, 3, 0, 0, 0, 0, 1.0f, &random);
		EXPECT_EQ(dest.GetPixel(0, 0), flip ? N(0, 0) : N(3, 0)) << seed;
	}
}

TEST_F(AddFromTest, GeneratorDrawsFollowAFixedOrder) {
	const uint32_t seed = 99;
	{
		// Without jitter only the mirror and shift flags draw, once each.
		Random random(seed);
		dest.AddFrom(&source, AM_RANDOM_MIRROR_X | AM_RANDOM_MIRROR_Y | AM_RANDOM_SHIFT_X | AM_ROUND_TOP_LEFT, 0, 0,
			3, 3, 0, 0, 0, 1.0f, &random);
		EXPECT_EQ(random.GetState(), StateAfter(seed, 3));
	}
	{
		// a, c, the two start draws, then per row 4 steps and 2 row draws.
		Random random(seed);
		dest.AddFrom(&source, AM_JITTER, 0, 0, 3, 3, 0, 0, 0, 1.0f, &random);
		EXPECT_EQ(random.GetState(), StateAfter(seed, 4 + 4 * (4 + 2)));
	}
	{
		// a, b, c, d, the two offsets, the two start draws, then the steps.
		Random random(seed);
		dest.AddFrom(&source, AM_JITTER_ALL, 0, 0, 3, 3, 0, 0, 0, 1.0f, &random);
		EXPECT_EQ(random.GetState(), StateAfter(seed, 8 + 4 * (4 + 2)));
	}
	{
		// Rows of no pixels still draw their row steps.
		Random random(seed);
		dest.AddFrom(&source, AM_JITTER, 1, 0, 0, 2, 0, 0, 7, 1.0f, &random);
		EXPECT_EQ(random.GetState(), StateAfter(seed, 4 + 3 * 2));
	}
}

TEST_F(AddFromTest, JitterSamplesStayInsideTheSourceRectangle) {
	for (const add_flag_t flags : { AM_JITTER, AM_JITTER | AM_JITTER_WIDE, AM_JITTER_ALL, AM_JITTER_ALL | AM_MIRROR_X }) {
		Random random(5);
		Paint(dest, kMarker);
		dest.AddFrom(&source, flags, 4, 5, 11, 12, 2, 2, 0, 1.0f, &random);
		std::set<uint32_t> seen;
		for (uint64_t y = 0; y < 8; y++) {
			for (uint64_t x = 0; x < 8; x++) {
				const uint32_t v = dest.GetPixel(2 + x, 2 + y);
				const uint64_t sx = v & 0xffu;
				const uint64_t sy = (v >> 8) & 0xffu;
				EXPECT_TRUE(sx >= 4 && sx <= 11 && sy >= 5 && sy <= 12) << flags;
				seen.insert(v);
			}
		}
		// Shrinking steps repeat some pixels; the path is not a plain copy.
		EXPECT_GT(seen.size(), 8u);
	}
}

TEST_F(AddFromTest, InvalidRotationThrowsAfterThePreparation) {
	Random random(3);
	const uint64_t counter = dest.GetUpdatedCount();
	try {
		dest.AddFrom(&source, AM_RANDOM_SHIFT_X, 0, 0, 3, 3, 0, 0, 7, 1.0f, &random);
		FAIL();
	} catch (const std::runtime_error& e) {
		EXPECT_EQ(std::string(e.what()), "invalid rotate value 7");
	}
	EXPECT_EQ(random.GetState(), StateAfter(3, 1));
	EXPECT_EQ(LeftAlone(dest, 0, 0, 20, 20).size(), 400u);
	EXPECT_EQ(dest.GetUpdatedCount(), counter);

	// An empty block has no first pixel, so nothing is thrown.
	dest.AddFrom(&source, AM_DEFAULT, 0, 0, 3, static_cast<uint64_t>(-1), 0, 0, 4);
	EXPECT_EQ(dest.GetUpdatedAreas().back(), (Texture::updated_area_t{ 0, 0, 4, 0 }));
}

TEST_F(AddFromTest, EdgeProfilesOfSeedOne) {
	util::Perlin noise(1);
	Paint(source, 0xffffffffu);
	dest.AddFrom(&source, AM_EDGE_LEFT, 0, 0, 7, 7, 0, 0, 0, 1.0f, nullptr, &noise);
	EXPECT_EQ(WrittenPerRow(dest, 8, 8), (std::vector<int>{ 1, 1, 1, 1, 2, 2, 2, 2 }));
	// Every written pixel is at the left.
	EXPECT_NE(dest.GetPixel(0, 7), kMarker);
	EXPECT_NE(dest.GetPixel(1, 7), kMarker);

	Paint(dest, kMarker);
	dest.AddFrom(&source, AM_EDGE_TOP, 0, 0, 7, 7, 0, 0, 0, 1.0f, nullptr, &noise);
	EXPECT_EQ(WrittenPerRow(dest, 8, 8), (std::vector<int>{ 8, 0, 0, 0, 0, 0, 0, 0 }));

	// The noise phase follows alpha; the strip depth follows the height.
	Paint(dest, kMarker);
	dest.AddFrom(&source, AM_EDGE_LEFT, 0, 0, 15, 15, 0, 0, 0, 0.5f, nullptr, &noise);
	EXPECT_EQ(WrittenPerRow(dest, 16, 16),
		(std::vector<int>{ 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 3, 3, 3, 3, 3 }));

	// A right strip is one pixel narrower than its depth, and its profile runs
	// from the bottom: rows 7 ... 0 read the left strip's 0 ... 7.
	Paint(dest, kMarker);
	dest.AddFrom(&source, AM_EDGE_RIGHT, 0, 0, 7, 7, 0, 0, 0, 1.0f, nullptr, &noise);
	EXPECT_EQ(WrittenPerRow(dest, 8, 8), (std::vector<int>{ 1, 1, 1, 1, 0, 0, 0, 0 }));
	EXPECT_NE(dest.GetPixel(7, 0), kMarker);

	// Margins cut the strip's ends.
	Paint(dest, kMarker);
	dest.AddFrom(&source, AM_EDGE_LEFT | AM_EDGE_MARGIN_TOP | AM_EDGE_MARGIN_BOTTOM, 0, 0, 9, 9, 0, 0, 0, 1.0f,
		nullptr, &noise);
	const std::vector<int> rows = WrittenPerRow(dest, 10, 10);
	EXPECT_EQ(rows[0] + rows[1] + rows[2], 0);
	EXPECT_GT(rows[3], 0);
	EXPECT_GT(rows[7], 0);
	EXPECT_EQ(rows[8] + rows[9], 0);
}

TEST_F(AddFromTest, BorderBandMixesTheBorderColour) {
	util::Perlin noise(1);
	const uint32_t src = Color::RGBA(0, 100, 200, 255);
	Paint(source, src);
	// 108, 96, 79, 255 mixed 70 % into the source, truncated.
	const uint32_t mixed = Color::RGBA(75, 97, 115, 255);
	for (const add_flag_t shape : { AM_EDGE_LEFT, AM_ROUND_TOP_LEFT | AM_ROUND_BOTTOM_RIGHT }) {
		Paint(dest, kMarker);
		dest.AddFrom(&source, shape | AM_BORDER, 0, 0, 15, 15, 0, 0, 0, 1.0f, nullptr, &noise);
		int plain = 0, band = 0;
		for (uint64_t y = 0; y < 16; y++) {
			for (uint64_t x = 0; x < 16; x++) {
				const uint32_t v = dest.GetPixel(x, y);
				plain += v == src;
				band += v == mixed;
				EXPECT_TRUE(v == src || v == mixed || v == kMarker) << std::hex << v;
			}
		}
		EXPECT_GT(plain, 0) << shape;
		EXPECT_GT(band, 0) << shape;
	}
}

TEST_F(AddFromTest, RefusalsChangeNothing) {
	Random random(8);
	util::Perlin noise(1);
	struct Case {
		const Texture* from;
		add_flag_t flags;
		uint64_t x1, y1, x2, y2, dx, dy;
		uint8_t rotate;
		bool with_random;
		bool with_noise;
	};
	const Case cases[] = {
		{ &source, AM_DEFAULT, 0, 0, 16, 3, 0, 0, 0, true, true },  // source too narrow
		{ &source, AM_DEFAULT, 0, 13, 3, 16, 0, 0, 0, true, true },  // too short
		{ &source, AM_DEFAULT, 5, 0, 3, 3, 0, 0, 0, true, true },  // x2 < x1 - 1
		{ &source, AM_DEFAULT, 0, 0, 3, 3, 17, 0, 0, true, true },  // beyond the destination
		{ &source, AM_DEFAULT, 0, 0, 3, 3, 0, 17, 0, true, true },
		{ &source, AM_DEFAULT, 0, 0, 3, 3, static_cast<uint64_t>(-2), 0, 0, true, true },
		{ &source, AM_DEFAULT, 0, 0, 1, 5, 17, 0, 1, true, true },  // turned, 6 wide
		{ nullptr, AM_DEFAULT, 0, 0, 1, 1, 0, 0, 0, true, true },
		{ &source, AM_RANDOM_MIRROR_X, 0, 0, 1, 1, 0, 0, 0, false, true },
		{ &source, AM_RANDOM_SHIFT_Y, 0, 0, 1, 1, 0, 0, 0, false, true },
		{ &source, AM_JITTER_ALL, 0, 0, 1, 1, 0, 0, 0, false, true },
		{ &source, AM_EDGE_BOTTOM, 0, 0, 1, 1, 0, 0, 0, true, false },
		{ &source, AM_BORDER | AM_ROUND_TOP_RIGHT, 0, 0, 1, 1, 0, 0, 0, true, false },
	};
	for (const Case& c : cases) {
		const auto state = random.GetState();
		const uint64_t counter = dest.GetUpdatedCount();
		EXPECT_THROW(dest.AddFrom(c.from, c.flags, c.x1, c.y1, c.x2, c.y2, c.dx, c.dy, c.rotate, 1.0f,
						 c.with_random ? &random : nullptr, c.with_noise ? &noise : nullptr),
			std::runtime_error);
		EXPECT_EQ(random.GetState(), state);
		EXPECT_EQ(dest.GetUpdatedCount(), counter);
	}
	EXPECT_EQ(LeftAlone(dest, 0, 0, 20, 20).size(), 400u);

	// The border alone samples no noise, and a block reaching the far edges
	// fits exactly.
	dest.AddFrom(&source, AM_BORDER, 0, 0, 3, 3, 16, 16);
	EXPECT_EQ(dest.GetPixel(19, 19), N(3, 3));
}

}  // namespace

namespace {

// Generated maps must come out the same from the same seed on every build:
// these digests of composites with every kind of draw and noise sample pin
// the arithmetic down.
TEST(AddFromDigestTest, FixedSeedCompositesStayTheSame) {
	const std::pair<add_flag_t, uint64_t> cases[] = {
		{ AM_ROUND_TOP_LEFT | AM_ROUND_BOTTOM_RIGHT | AM_BORDER, 0x04fdf2696936ab80ull },
		{ AM_EDGE_LEFT | AM_EDGE_TOP | AM_BORDER | AM_EDGE_MARGIN_LEFT, 0x5189ce4ec3fe524dull },
		{ AM_EDGE_RIGHT | AM_EDGE_BOTTOM | AM_BORDER | AM_ROUND_TOP_RIGHT | AM_MERGE | AM_EDGE_MARGIN_BOTTOM,
			0x6a3e55566f9cbcc1ull },
		{ AM_JITTER_ALL | AM_RANDOM_SHIFT_X | AM_RANDOM_SHIFT_Y | AM_RANDOM_MIRROR_Y | AM_GRADIENT_RIGHT |
				AM_GRADIENT_BOTTOM,
			0xc228710f57d3b5a6ull },
		{ AM_ROUND_BOTTOM_LEFT | AM_INVERT | AM_OVER_EXISTING | AM_GRADIENT_LEFT | AM_GRADIENT_HALF,
			0xbd237115e6e481adull },
	};
	for (const auto& [flags, digest] : cases) {
		Texture src(64, 64);
		Texture dst(64, 64);
		uint32_t v = 1;
		for (uint64_t y = 0; y < 64; y++) {
			for (uint64_t x = 0; x < 64; x++) {
				v = v * 1664525u + 1013904223u;
				src.SetPixel(x, y, v);
				dst.SetPixel(x, y, v ^ 0x80ff00ffu);
			}
		}
		Random random(1234);
		util::Perlin perlin(77);
		for (uint8_t turn = 0; turn < 4; turn++) {
			dst.AddFrom(&src, flags, 3, 5, 58, 60, 4, 2, turn, turn == 2 ? 0.6f : 1.0f, &random, &perlin);
		}
		uint64_t h = 1469598103934665603ull;
		for (uint64_t i = 0; i < dst.GetBitmapSize(); i++) {
			h ^= dst.GetBitmap()[i];
			h *= 1099511628211ull;
		}
		EXPECT_EQ(h, digest) << std::hex << flags;
	}
}

// Every kind of copy the map's passes make, replayed in a fixed order on one
// destination with see-through parts; returns the digest of its pixels and
// the generator's state after them.
std::pair<uint64_t, util::random::state_t> MapCopiesDigest() {
	Texture src(120, 120);
	Texture dst(120, 240);
	uint32_t v = 5;
	for (uint64_t y = 0; y < 120; y++) {
		for (uint64_t x = 0; x < 120; x++) {
			v = v * 1664525u + 1013904223u;
			// Holes in the source, and an empty band in the destination.
			src.SetPixel(x, y, (v >> 27) == 3 ? v & 0x00ffffffu : v | 0xff000000u);
			dst.SetPixel(x, y, y >= 40 && y < 56 ? 0u : (v * 7u) | 0x01000000u);
			dst.SetPixel(x, y + 120, (v * 13u) ^ 0x80000000u);
		}
	}
	util::random::Random random(4321);
	util::Perlin perlin(99);
	const struct {
		add_flag_t flags;
		float alpha;
		bool self;
	} copies[] = {
		{ 0, 1.0f, false }, { 0, 0.4f, false }, { 0x1, 1.0f, false }, { 0x20000000, 1.0f, false },
		{ 0x20000300, 1.0f, false }, { 0x20000301, 1.0f, false }, { 0x04000000, 1.0f, false },
		{ 0x04000001, 1.0f, false }, { 0x1c000001, 1.0f, false }, { 0x0c000001, 1.0f, false },
		{ 0x040064c1, 0.72f, false }, { 0x04004441, 0.72f, false }, { 0x04004cc1, 0.72f, false },
		{ 0x04004881, 0.72f, false }, { 0x040058c1, 0.72f, false }, { 0x04005041, 0.72f, false },
		{ 0x040070c1, 0.72f, false }, { 0x04006081, 0.72f, false }, { 0x44000021, 1.0f, false },
		{ 0x40000041, 1.0f, false }, { 0x40000081, 1.0f, false }, { 0x60000321, 1.0f, false },
		{ 0x00000025, 1.0f, false }, { 0x02000001, 1.0f, true }, { 0x02000013, 1.0f, true },
		{ 0x0200001d, 1.0f, true }, { 0x000000e3, 1.0f, true }, { 0x000000a9, 1.0f, true },
		{ 0x02020041, 0.318042f, true }, { 0x02040081, 0.000912f, true }, { 0x02420041, 0.77f, true },
		{ 0x02900081, 0.5f, true }, { 0x03480041, 0.999999f, true }, { 0x02b00081, 0.25f, true },
	};
	uint64_t n = 0;
	for (const auto& copy : copies) {
		for (uint8_t rotate = 0; rotate < 4; rotate++, n++) {
			// Cells of one strip into another, as between layers, or from
			// the source image.
			const uint64_t x = (n * 23) % 64;
			const uint64_t y = (n * 37) % 64;
			const Texture* from = copy.self ? &dst : &src;
			const uint64_t sy = copy.self ? y + 120 : y;
			dst.AddFrom(from, copy.flags, x, sy, x + 55, sy + 55, (n * 11) % 64, (n * 5) % 64, rotate, copy.alpha,
				&random, &perlin);
		}
	}
	uint64_t h = 1469598103934665603ull;
	for (uint64_t i = 0; i < dst.GetBitmapSize(); i++) {
		h ^= dst.GetBitmap()[i];
		h *= 1099511628211ull;
	}
	return { h, random.GetState() };
}

// The values the straightforward pixel-by-pixel loop gave: faster
// compositing must keep every pixel and every draw.
TEST(AddFromDigestTest, TheMapsCopiesStayTheSame) {
	const auto [digest, state] = MapCopiesDigest();
	EXPECT_EQ(digest, 0x1bcad379b3ea9620ull) << std::hex << digest;
	EXPECT_EQ(state, (util::random::state_t{ 4167687632u, 817330264u, 2458135897u, 464041183u }));
}

}  // namespace
