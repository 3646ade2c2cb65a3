#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "synthinstall/Canvas.h"

namespace synthinstall {

// One image of a GIF file: a canvas's indices, with the canvas's palette as
// its own (local) colour table or the file's global one.
struct GifImage {
	const Canvas* canvas;
	bool local_table = false;
	bool interlaced = false;
	// The index a graphic control extension before the image marks as
	// transparent.
	std::optional<uint8_t> transparent;
};

// When an encoder's LZW table is full: a clear code at once, as most write,
// or codes of the full table for a while and only then a clear code, which
// the format allows and some encoders do.
enum gif_clear_t : uint8_t {
	GC_WHEN_FULL,
	GC_DEFERRED,
};

// Encodes the images as a GIF89a file of the first image's size, with that
// global colour table (none when empty).
std::vector<uint8_t> EncodeGif(
	const std::vector<GifImage>& images, const std::vector<Rgb>& global_table, gif_clear_t clear = GC_WHEN_FULL);

}  // namespace synthinstall
