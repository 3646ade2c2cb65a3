#pragma once

#include <cstddef>
#include <cstdint>

struct SDL_Surface;

namespace loader {
namespace texture {

// Reads the first image of a GIF file. Its records are read as the format
// lays them out (an extension's sub-blocks up to the empty one), its LZW
// codes each checked against the table as they are read, and its picture
// allocated only at the size its descriptor gives, so that no walk over the
// file has to guess what a decoder of its own mind would make of it.
//
// Otherwise it takes the image as SDL2_image's reader did: bytes that start
// no record are passed over; the transparent colour is that of a graphic
// control extension before the image; the image's own colour table, else the
// global one, gives the colours, and colours past the table are white; a
// file whose data ends early leaves the rest of the picture in colour 0.
class GifDecoder {
public:
	// Wider than any colour table: an image of a larger LZW code size is
	// no GIF an encoder writes.
	static constexpr uint8_t MAX_CODE_SIZE = 8;

	// The first image's size, as its descriptor gives it; false when the
	// file has no image or its first has no LZW code size from 1 to
	// MAX_CODE_SIZE.
	static bool ReadSize(const uint8_t* data, size_t size, uint64_t& width, uint64_t& height);

	// The first image, of the size ReadSize found and the caller allowed,
	// as an SDL_PIXELFORMAT_ABGR8888 surface the caller frees. Null when
	// that is not the image's size, or a code is not one of the table (a
	// code past its next entry, or one of the table as the first after a
	// clear code).
	static SDL_Surface* Decode(const uint8_t* data, size_t size, uint64_t width, uint64_t height);
};

}  // namespace texture
}  // namespace loader
