#pragma once

#include <cstddef>
#include <cstdint>

namespace loader {
namespace texture {

// The image formats the loader decodes. SDL2_image knows more, but each
// format's decoder allocates what its header declares before it reads the
// pixels, so only formats whose header is read here are decoded at all.
enum image_format_t : uint8_t {
	IF_BMP,
	IF_GIF,
	IF_JPG,
	IF_PCX,
	IF_PNG,
};

// Reads the picture size that an image file declares, as its format's decoder
// will take it, so that a few bytes cannot make the decoder take gigabytes.
// A GIF's is the size of its first image, as GifDecoder reads it.
class ImageHeader {
public:
	// Wider than any legacy picture by far (the largest are about 1,200
	// pixels on a side), and at most 64 MiB of pixels once decoded.
	static constexpr uint64_t MAX_SIDE = 8192;
	static constexpr uint64_t MAX_PIXELS = 4096 * 4096;
	// The decoder walks every block of a JPEG picture once per scan, so a
	// few bytes per scan would hold it for minutes. Ordinary encoders write
	// up to about ten scans for colour pictures, 18 for CMYK ones.
	static constexpr uint64_t MAX_JPEG_SCANS = 32;

	// False when the bytes end before the size, declare none, or make the
	// decoder work far more than their size says (a JPEG of more than
	// MAX_JPEG_SCANS scans).
	static bool ReadSize(image_format_t format, const uint8_t* data, size_t size, uint64_t& width, uint64_t& height);
	// Whether a picture of that size may be decoded.
	static bool IsAllowed(uint64_t width, uint64_t height);
};

}  // namespace texture
}  // namespace loader
