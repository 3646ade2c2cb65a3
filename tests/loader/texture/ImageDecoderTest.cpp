#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "loader/texture/ImageDecoder.h"
#include "support/ErrorOf.h"
#include "synthinstall/Canvas.h"
#include "synthinstall/GifWriter.h"
#include "types/texture/Texture.h"

namespace {

using loader::texture::ImageDecoder;
using synthinstall::Canvas;
using synthinstall::Rgb;
using GifBytes = std::vector<uint8_t>;

// The second net, for a header reader that disagrees with its decoder: a
// decoded picture of another size than the header declared is refused, as
// a mismatch, which the fuzz target takes for a finding; a decoder's own
// refusal is none.
TEST(ImageDecoderTest, PictureOfAnotherSizeThanDeclared) {
	const auto surface = [] {
		return SDL_CreateRGBSurfaceWithFormat(0, 4, 3, 8, SDL_PIXELFORMAT_INDEX8);
	};
	const struct {
		uint64_t width;
		uint64_t height;
	} other_sizes[] = { { 4, 2 }, { 3, 3 }, { 40, 30 }, { 0, 0 } };
	for (const auto& size : other_sizes) {
		SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
		EXPECT_EQ(test::ErrorOf([&]() {
			ImageDecoder::FromSurface(surface(), size.width, size.height, "picture", 0);
		}),
			"could not decode image: picture");
		EXPECT_THROW(
			ImageDecoder::FromSurface(surface(), size.width, size.height, "picture", 0), ImageDecoder::SizeMismatch);
	}
	const auto texture = ImageDecoder::FromSurface(surface(), 4, 3, "picture", 0);
	EXPECT_EQ(texture->GetWidth(), 4u);
	EXPECT_EQ(texture->GetHeight(), 3u);
	EXPECT_EQ(texture->GetBitmapSize(), 4u * 3 * 4);
	EXPECT_EQ(test::ErrorOf([&]() { ImageDecoder::FromSurface(nullptr, 4, 3, "picture", 0); }),
		"could not decode image: picture");
	try {
		ImageDecoder::FromSurface(nullptr, 4, 3, "picture", 0);
	} catch (const ImageDecoder::SizeMismatch&) {
		ADD_FAILURE() << "a decoder's refusal taken for a mismatch";
	} catch (const std::runtime_error&) {
	}
}

// Each pixel one of that many colours, at random, so that an LZW table of
// 256 colours fills up many times over.
Canvas GifNoise(uint32_t width, uint32_t height, uint32_t colours, uint32_t seed) {
	std::vector<Rgb> palette;
	for (uint32_t i = 0; i < colours; i++) {
		palette.push_back({ static_cast<uint8_t>(i), static_cast<uint8_t>(seed * 37 + i * 3),
			static_cast<uint8_t>(255 - i) });
	}
	Canvas canvas(width, height, palette[0]);
	uint32_t state = seed;
	for (uint32_t y = 0; y < height; y++) {
		for (uint32_t x = 0; x < width; x++) {
			state = state * 1103515245u + 12345u;
			canvas.SetPixel(x, y, palette[(state >> 16) % colours]);
		}
	}
	return canvas;
}

// The canvas's pixels in the texture's byte order; the transparent index
// keeps its colour with alpha 0.
std::vector<uint32_t> DrawnPixels(const Canvas& canvas, std::optional<uint8_t> transparent = {}) {
	std::vector<uint32_t> pixels;
	for (const uint8_t index : canvas.GetPixels()) {
		const Rgb c = canvas.GetPalette()[index];
		const uint32_t alpha = transparent == index ? 0 : 255;
		pixels.push_back(c.r | c.g << 8 | c.b << 16 | alpha << 24);
	}
	return pixels;
}

std::vector<uint32_t> DecodedPixels(const types::texture::Texture& texture) {
	std::vector<uint32_t> pixels(texture.GetWidth() * texture.GetHeight());
	if (!pixels.empty()) {
		std::memcpy(pixels.data(), texture.GetBitmap(), pixels.size() * 4);
	}
	return pixels;
}

// What SDL2_image makes of the file, converted to the texture's format.
std::vector<uint32_t> SdlImagePixels(const GifBytes& bytes) {
	SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
	SDL_Surface* decoded = IMG_LoadGIF_RW(stream);
	SDL_RWclose(stream);
	if (!decoded) {
		ADD_FAILURE() << IMG_GetError();
		return {};
	}
	SDL_Surface* surface = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_ABGR8888, 0);
	SDL_FreeSurface(decoded);
	std::vector<uint32_t> pixels(static_cast<size_t>(surface->w) * static_cast<size_t>(surface->h));
	for (int y = 0; y < surface->h; y++) {
		std::memcpy(pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(surface->w),
			static_cast<const uint8_t*>(surface->pixels) + static_cast<size_t>(y) * static_cast<size_t>(surface->pitch),
			static_cast<size_t>(surface->w) * 4);
	}
	SDL_FreeSurface(surface);
	return pixels;
}

// Files as encoders write them come out with the pixels of their first
// image, as SDL2_image's reader gave them.
TEST(ImageDecoderTest, OrdinaryGifsComeOutAsTheyWereDrawn) {
	const Canvas full = GifNoise(300, 200, 256, 1);
	const Canvas interlaced = GifNoise(61, 45, 16, 2);
	const Canvas global = GifNoise(40, 30, 7, 3);
	const Canvas frames[] = { GifNoise(20, 10, 5, 4), GifNoise(20, 10, 9, 5), GifNoise(20, 10, 3, 6) };
	const Canvas see_through = GifNoise(30, 20, 6, 7);
	const std::vector<Rgb> greys = { { 10, 10, 10 }, { 20, 20, 20 }, { 30, 30, 30 }, { 40, 40, 40 } };
	const struct {
		std::string name;
		GifBytes bytes;
		const Canvas& first;
		std::optional<uint8_t> transparent;
	} cases[] = {
		{ "a table filled up to a clear code", synthinstall::EncodeGif({ { &full, true, false, {} } }, greys), full, {} },
		{ "a table full for a while before its clear code",
			synthinstall::EncodeGif({ { &full, true, false, {} } }, greys, synthinstall::GC_DEFERRED), full, {} },
		{ "interlaced", synthinstall::EncodeGif({ { &interlaced, true, true, {} } }, {}), interlaced, {} },
		{ "interlaced, its table filled up", synthinstall::EncodeGif({ { &full, true, true, {} } }, {}), full, {} },
		{ "the global colour table", synthinstall::EncodeGif({ { &global, false, false, {} } }, global.GetPalette()), global, {} },
		{ "three frames of their own colour tables",
			synthinstall::EncodeGif({ { &frames[0], true, false, {} }, { &frames[1], true, false, 2 }, { &frames[2], true, false, {} } }, greys),
			frames[0], {} },
		{ "a transparent colour", synthinstall::EncodeGif({ { &see_through, true, false, 2 } }, greys), see_through, 2 },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		const auto texture = ImageDecoder::Decode(c.bytes.data(), c.bytes.size(), "picture.gif", 0);
		ASSERT_EQ(texture->GetWidth(), c.first.GetWidth());
		ASSERT_EQ(texture->GetHeight(), c.first.GetHeight());
		const std::vector<uint32_t> pixels = DecodedPixels(*texture);
		EXPECT_EQ(pixels, DrawnPixels(c.first, c.transparent));
		EXPECT_EQ(pixels, SdlImagePixels(c.bytes));
	}
}

// SDL2_image stopped at the first row of an interlaced picture whose later
// passes start below its last row, and left the other rows in colour 0.
TEST(ImageDecoderTest, InterlacedGifsOfFewRows) {
	for (const uint32_t height : { 1u, 2u, 3u, 4u, 5u, 9u }) {
		SCOPED_TRACE(height);
		const Canvas canvas = GifNoise(7, height, 4, height);
		const GifBytes bytes = synthinstall::EncodeGif({ { &canvas, true, true, {} } }, {});
		const auto texture = ImageDecoder::Decode(bytes.data(), bytes.size(), "picture.gif", 0);
		EXPECT_EQ(DecodedPixels(*texture), DrawnPixels(canvas));
	}
}

}  // namespace
