// GIF files of under 100 bytes that put a picture the loader must not take
// behind one it may: a graphic control extension whose first sub-block is
// empty, then a 1 x 1 white image of 44 bytes, then the image given. A
// reader that takes the extension's first sub-block whatever its size reads
// the next byte, the 1 x 1 image's introducer, as the count of a second one,
// and so passes over that image to the one behind it.
#pragma once

#include <cstdint>
#include <vector>

namespace test {

using GifFileBytes = std::vector<uint8_t>;

inline GifFileBytes JoinGifParts(const std::vector<GifFileBytes>& parts) {
	GifFileBytes bytes;
	for (const GifFileBytes& part : parts) {
		bytes.insert(bytes.end(), part.begin(), part.end());
	}
	return bytes;
}

// A GIF file of a 1 x 1 screen with a global table of white and black, the
// records given, and its end.
inline GifFileBytes GifOfWhiteAndBlack(const GifFileBytes& records) {
	return JoinGifParts({ { 'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xff, 0xff, 0xff, 0, 0, 0 }, records,
		{ ';' } });
}

// An image's descriptor at (0, 0), without a table of its own, and its LZW
// code size.
inline GifFileBytes GifDescriptorOf(uint16_t width, uint16_t height, uint8_t code_size) {
	return { 0x2c, 0, 0, 0, 0, static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
		static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8), 0, code_size };
}

// LZW data of code size 2, codes of 3 bits: clear, 0 (the first colour), end.
inline GifFileBytes GifFirstColourPixel() {
	return { 2, 0x44, 0x01, 0 };
}

// LZW data of code size 2 for 4 x 4 pixels. Its codes, of 3 bits and then 4:
// clear, 7 (past the table's first free entry, 6), 6 and 0 link entries 6
// and 7 to each other; a reader that does not check its codes walks them in
// a ring, past its stack and over the heap.
inline GifFileBytes GifCodesInARing() {
	return { 3, 0xbc, 0x61, 0x05, 0 };
}

// The extension and the 1 x 1 image (with a white table of its own), whose
// 44 bytes read as a sub-block end at the empty one after them.
inline GifFileBytes GifDecoy() {
	return JoinGifParts({ { 0x21, 0xf9, 0 }, { 0x2c, 0, 0, 0, 0, 1, 0, 1, 0, 0x82 }, GifFileBytes(24, 0xff),
		{ 2, 8, 0x44, 0x01, 0, 0, 0, 0, 0, 0, 0 }, { 0 } });
}

// 20,000 pixels a side: 1.6 GB once decoded and converted.
inline GifFileBytes GifOfALargeImage() {
	return JoinGifParts({ GifDescriptorOf(20000, 20000, 2), GifFirstColourPixel() });
}

inline GifFileBytes GifOfCodesInARing() {
	return JoinGifParts({ GifDescriptorOf(4, 4, 2), GifCodesInARing() });
}

}  // namespace test
