#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "loader/texture/GifDecoder.h"

namespace {

using loader::texture::GifDecoder;
using GifData = std::vector<uint8_t>;

constexpr uint32_t W = 0xffffffffu;
constexpr uint32_t K = 0xff000000u;
constexpr uint32_t R = 0xff0000ffu;
constexpr uint32_t G = 0xff00ff00u;

// LZW codes, each of its own number of bits, least significant first, in
// one sub-block and the empty one that ends the data.
GifData LzwSubBlock(const std::vector<std::pair<unsigned, unsigned>>& codes) {
	GifData bytes;
	unsigned bit = 0;
	for (const auto& [code, bits] : codes) {
		for (unsigned i = 0; i < bits; i++, bit++) {
			if (bit % 8 == 0) {
				bytes.push_back(0);
			}
			bytes.back() = static_cast<uint8_t>(bytes.back() | ((code >> i) & 1) << (bit % 8));
		}
	}
	bytes.insert(bytes.begin(), static_cast<uint8_t>(bytes.size()));
	bytes.push_back(0);
	return bytes;
}

// A GIF file whose global table is white, black, red and green (or none),
// with the records given before its one image.
GifData FourColourGif(uint16_t width, uint16_t height, uint8_t code_size, const GifData& data,
	const GifData& before = {}, bool global_table = true) {
	GifData bytes = { 'G', 'I', 'F', '8', '9', 'a', static_cast<uint8_t>(width), 0, static_cast<uint8_t>(height), 0,
		static_cast<uint8_t>(global_table ? 0x81 : 0x01), 0, 0 };
	if (global_table) {
		for (const uint8_t b : { 0xff, 0xff, 0xff, 0, 0, 0, 0xff, 0, 0, 0, 0xff, 0 }) {
			bytes.push_back(b);
		}
	}
	bytes.insert(bytes.end(), before.begin(), before.end());
	for (const uint8_t b : { 0x2c, 0, 0, 0, 0, 0, 0, 0, 0, 0 }) {
		bytes.push_back(b);
	}
	bytes[bytes.size() - 5] = static_cast<uint8_t>(width);
	bytes[bytes.size() - 3] = static_cast<uint8_t>(height);
	bytes.push_back(code_size);
	bytes.insert(bytes.end(), data.begin(), data.end());
	bytes.push_back(';');
	return bytes;
}

// The decoded picture's pixels, or nothing for a refused one.
std::optional<std::vector<uint32_t>> DecodeGif(const GifData& bytes) {
	uint64_t width = 0;
	uint64_t height = 0;
	if (!GifDecoder::ReadSize(bytes.data(), bytes.size(), width, height)) {
		ADD_FAILURE() << "no image";
		return std::nullopt;
	}
	SDL_Surface* surface = GifDecoder::Decode(bytes.data(), bytes.size(), width, height);
	if (!surface) {
		return std::nullopt;
	}
	EXPECT_EQ(surface->format->format, static_cast<uint32_t>(SDL_PIXELFORMAT_ABGR8888));
	EXPECT_EQ(static_cast<uint64_t>(surface->w), width);
	EXPECT_EQ(static_cast<uint64_t>(surface->h), height);
	std::vector<uint32_t> pixels;
	for (int y = 0; y < surface->h; y++) {
		const auto* row = reinterpret_cast<const uint32_t*>(
			static_cast<const uint8_t*>(surface->pixels) + static_cast<size_t>(y) * static_cast<size_t>(surface->pitch));
		pixels.insert(pixels.end(), row, row + surface->w);
	}
	SDL_FreeSurface(surface);
	return pixels;
}

TEST(GifDecoderTest, EveryCodeIsCheckedAgainstTheTable) {
	// Code size 2: clear code 4, end code 5, the table's first free entry
	// 6; codes of 3 bits until the table holds 8 entries. A 4 x 2 picture
	// unless given.
	const struct {
		std::string name;
		GifData bytes;
		std::optional<std::vector<uint32_t>> pixels;
	} cases[] = {
		{ "a code of each colour",
			FourColourGif(4, 2, 2, LzwSubBlock({ { 4, 3 }, { 0, 3 }, { 1, 3 }, { 2, 3 }, { 3, 4 }, { 5, 4 } })),
			std::vector<uint32_t>{ W, K, R, G, W, W, W, W } },
		{ "a code of the table's next entry",
			FourColourGif(4, 2, 2, LzwSubBlock({ { 4, 3 }, { 1, 3 }, { 6, 3 }, { 5, 3 } })),
			std::vector<uint32_t>{ K, K, K, W, W, W, W, W } },
		{ "a code past the table's next entry",
			FourColourGif(4, 2, 2, LzwSubBlock({ { 4, 3 }, { 1, 3 }, { 7, 3 }, { 5, 3 } })), std::nullopt },
		{ "a first code of the table", FourColourGif(4, 2, 2, LzwSubBlock({ { 4, 3 }, { 6, 3 }, { 5, 3 } })),
			std::nullopt },
		// Entries 6 and 7 would link to each other.
		{ "codes that would link the table in a ring",
			FourColourGif(4, 2, 2, LzwSubBlock({ { 4, 3 }, { 7, 3 }, { 6, 3 }, { 0, 3 }, { 6, 4 }, { 5, 4 } })),
			std::nullopt },
		{ "the table's next entry once its codes grew a bit",
			FourColourGif(4, 2, 2, LzwSubBlock({ { 4, 3 }, { 0, 3 }, { 1, 3 }, { 2, 3 }, { 8, 4 }, { 5, 4 } })),
			std::vector<uint32_t>{ W, K, R, R, R, W, W, W } },
		{ "a code past the table once its codes grew a bit",
			FourColourGif(4, 2, 2, LzwSubBlock({ { 4, 3 }, { 0, 3 }, { 1, 3 }, { 2, 3 }, { 9, 4 }, { 5, 4 } })),
			std::nullopt },
		{ "a code past the table after a clear code",
			FourColourGif(4, 2, 2, LzwSubBlock({ { 4, 3 }, { 0, 3 }, { 1, 3 }, { 2, 3 }, { 4, 4 }, { 7, 3 } })),
			std::nullopt },
		{ "clear codes in a row",
			FourColourGif(4, 2, 2,
				LzwSubBlock({ { 4, 3 }, { 0, 3 }, { 4, 3 }, { 4, 3 }, { 1, 3 }, { 6, 3 }, { 5, 3 } })),
			std::vector<uint32_t>{ W, K, K, K, W, W, W, W } },
		{ "clear codes before the first code",
			FourColourGif(4, 2, 2, LzwSubBlock({ { 4, 3 }, { 4, 3 }, { 2, 3 }, { 6, 3 }, { 5, 3 } })),
			std::vector<uint32_t>{ R, R, R, W, W, W, W, W } },
		// What the data leaves out is colour 0.
		{ "data without an end code", FourColourGif(4, 2, 2, LzwSubBlock({ { 4, 3 }, { 1, 3 }, { 6, 3 } })),
			std::vector<uint32_t>{ K, K, K, W, W, W, W, W } },
		{ "data cut short with the file",
			[] {
				// A sub-block of 5 bytes of which the file holds 2.
				GifData b = FourColourGif(4, 2, 2, LzwSubBlock({ { 4, 3 }, { 1, 3 }, { 6, 3 }, { 5, 3 } }));
				b.resize(b.size() - 2);
				b[b.size() - 3] = 5;
				return b;
			}(),
			std::vector<uint32_t>{ K, K, K, W, W, W, W, W } },
		// Once the picture is full nothing more is read.
		{ "a string longer than the pixels left", FourColourGif(2, 1, 2, LzwSubBlock({ { 4, 3 }, { 1, 3 }, { 6, 3 } })),
			std::vector<uint32_t>{ K, K } },
		{ "a code past the table after the last pixel",
			FourColourGif(2, 1, 2, LzwSubBlock({ { 4, 3 }, { 1, 3 }, { 1, 3 }, { 7, 3 } })),
			std::vector<uint32_t>{ K, K } },
		// Code size 3 for four colours: clear code 8, codes of 4 bits.
		{ "a colour past the table", FourColourGif(2, 1, 3, LzwSubBlock({ { 8, 4 }, { 3, 4 }, { 6, 4 }, { 9, 4 } })),
			std::vector<uint32_t>{ G, W } },
		// Code size 1: clear code 2, end code 3, and the codes grow a bit
		// with the first entry.
		{ "code size 1", FourColourGif(4, 1, 1, LzwSubBlock({ { 2, 2 }, { 1, 2 }, { 0, 2 }, { 4, 3 }, { 3, 3 } })),
			std::vector<uint32_t>{ K, W, K, W } },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(DecodeGif(c.bytes), c.pixels);
	}
}

TEST(GifDecoderTest, ColoursAndTransparency) {
	// Flags with the transparency bit, a delay, the index, and the end.
	const auto control = [](uint8_t flags, uint8_t index, uint8_t count = 4) {
		GifData bytes = { 0x21, 0xf9, count, flags, 0, 0, index };
		bytes.resize(3 + count, 0);
		bytes.push_back(0);
		return bytes;
	};
	const GifData codes = LzwSubBlock({ { 4, 3 }, { 0, 3 }, { 1, 3 }, { 2, 3 }, { 3, 4 }, { 5, 4 } });
	const auto join = [](const GifData& a, const GifData& b) {
		GifData bytes = a;
		bytes.insert(bytes.end(), b.begin(), b.end());
		return bytes;
	};
	const struct {
		std::string name;
		GifData bytes;
		std::vector<uint32_t> pixels;
	} cases[] = {
		{ "a transparent colour", FourColourGif(4, 1, 2, codes, control(1, 2)), { W, K, R & 0xffffff, G } },
		{ "an index without the transparency bit", FourColourGif(4, 1, 2, codes, control(0, 2)), { W, K, R, G } },
		{ "a graphic control extension too short for the index", FourColourGif(4, 1, 2, codes, control(1, 2, 3)),
			{ W, K, R, G } },
		{ "an index past the table",
			FourColourGif(2, 1, 3, LzwSubBlock({ { 8, 4 }, { 3, 4 }, { 6, 4 }, { 9, 4 } }), control(1, 6)),
			{ G, W & 0xffffff } },
		// As SDL2_image kept it.
		{ "a later extension without the bit", FourColourGif(4, 1, 2, codes, join(control(1, 1), control(0, 3))),
			{ W, K & 0xffffff, R, G } },
		// Black for the table the screen declares without giving it.
		{ "no colour table", FourColourGif(2, 2, 3, LzwSubBlock({ { 8, 4 }, { 0, 4 }, { 3, 4 }, { 4, 4 }, { 7, 4 } }), {}, false),
			{ K, K, W, W } },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(DecodeGif(c.bytes), c.pixels);
	}
}

// The decoder allocates only for the size it is told, and only when that
// is the image's.
TEST(GifDecoderTest, OnlyTheSizeItWasTold) {
	const GifData bytes = FourColourGif(4, 2, 2, LzwSubBlock({ { 4, 3 }, { 1, 3 }, { 6, 3 }, { 5, 3 } }));
	for (const auto& [width, height] : std::vector<std::pair<uint64_t, uint64_t>>{ { 4, 1 }, { 3, 2 }, { 0, 0 } }) {
		EXPECT_EQ(GifDecoder::Decode(bytes.data(), bytes.size(), width, height), nullptr) << width << "x" << height;
	}
	const GifData empty = FourColourGif(0, 2, 2, LzwSubBlock({ { 4, 3 }, { 5, 3 } }));
	EXPECT_EQ(GifDecoder::Decode(empty.data(), empty.size(), 0, 2), nullptr);
}

}  // namespace
