#include "synthinstall/PcxWriter.h"

#include <stdexcept>

#include "synthinstall/Canvas.h"

namespace synthinstall {

namespace {

void PutU16(std::vector<uint8_t>& out, size_t offset, uint32_t value) {
	out[offset] = static_cast<uint8_t>(value & 0xff);
	out[offset + 1] = static_cast<uint8_t>((value >> 8) & 0xff);
}

}  // namespace

std::vector<uint8_t> EncodePcx(const Canvas& canvas) {
	const uint32_t width = canvas.GetWidth();
	const uint32_t height = canvas.GetHeight();
	if (width == 0 || height == 0 || width > 0xffff || height > 0xffff) {
		throw std::runtime_error("picture size out of the PCX range");
	}
	// Lines are stored with an even number of bytes, as readers expect.
	const uint32_t bytes_per_line = width + (width & 1);

	std::vector<uint8_t> out(128, 0);
	out[0] = 10;  // manufacturer
	out[1] = 5;  // version with a 256-colour palette
	out[2] = 1;  // run-length encoding
	out[3] = 8;  // bits per pixel and plane
	PutU16(out, 4, 0);
	PutU16(out, 6, 0);
	PutU16(out, 8, width - 1);
	PutU16(out, 10, height - 1);
	PutU16(out, 12, 72);
	PutU16(out, 14, 72);
	out[65] = 1;  // planes
	PutU16(out, 66, bytes_per_line);
	PutU16(out, 68, 1);  // colour palette

	const auto& pixels = canvas.GetPixels();
	out.reserve(out.size() + static_cast<size_t>(bytes_per_line) * height / 4 + 769);
	for (uint32_t y = 0; y < height; y++) {
		const uint8_t* line = pixels.data() + static_cast<size_t>(y) * width;
		uint32_t x = 0;
		while (x < bytes_per_line) {
			const uint8_t value = x < width ? line[x] : 0;
			uint32_t run = 1;
			while (run < 63 && x + run < bytes_per_line && (x + run < width ? line[x + run] : 0) == value) {
				run++;
			}
			// A single byte with the two top bits set would read as a count.
			if (run > 1 || value >= 0xc0) {
				out.push_back(static_cast<uint8_t>(0xc0 | run));
			}
			out.push_back(value);
			x += run;
		}
	}

	out.push_back(12);
	const auto& palette = canvas.GetPalette();
	for (size_t i = 0; i < 256; i++) {
		const Rgb colour = i < palette.size() ? palette[i] : Rgb{ 0, 0, 0 };
		out.push_back(colour.r);
		out.push_back(colour.g);
		out.push_back(colour.b);
	}
	return out;
}

}  // namespace synthinstall
