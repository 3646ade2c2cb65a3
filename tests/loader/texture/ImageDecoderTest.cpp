#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdint>
#include <string>

#include "loader/texture/ImageDecoder.h"
#include "support/ErrorOf.h"
#include "types/texture/Texture.h"

namespace {

using loader::texture::ImageDecoder;

// The second net, for a header reader that disagrees with its decoder: a
// decoded picture of another size than the header declared is refused.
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
	}
	const auto texture = ImageDecoder::FromSurface(surface(), 4, 3, "picture", 0);
	EXPECT_EQ(texture->GetWidth(), 4u);
	EXPECT_EQ(texture->GetHeight(), 3u);
	EXPECT_EQ(texture->GetBitmapSize(), 4u * 3 * 4);
	EXPECT_EQ(test::ErrorOf([&]() { ImageDecoder::FromSurface(nullptr, 4, 3, "picture", 0); }),
		"could not decode image: picture");
}

}  // namespace
