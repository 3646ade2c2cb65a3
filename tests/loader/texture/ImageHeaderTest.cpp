/*
 * Builds small picture files byte by byte and checks the size ImageHeader::ReadSize reports for
 * them, or that it refuses them, then which sizes IsAllowed accepts. The builders write their
 * sizes through PutLittle or PutBig, in the byte order of the format, and the larger ones nest:
 * Gif wraps GifImage in GifFile, and ProgressiveJpg appends scans to a Jpg. Several cases then cut
 * or patch the finished bytes at fixed offsets, so a change to a builder's layout moves the spot
 * those cases aim at.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "loader/texture/ImageHeader.h"

namespace {

using loader::texture::ImageHeader;
using loader::texture::image_format_t;
using Bytes = std::vector<uint8_t>;

// Lowest byte first: 300 in two bytes becomes 0x2c, 0x01. It overwrites and never grows the
// vector, so at + width must lie within it. Bytes of the value above the width are dropped, which
// Bmp relies on for negative sizes.
void PutLittle(Bytes& bytes, size_t at, uint64_t value, size_t width) {
	for (size_t i = 0; i < width; i++) {
		bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
	}
}

// Highest byte first: 300 in two bytes becomes 0x01, 0x2c. The vector must already be long enough,
// as for PutLittle.
void PutBig(Bytes& bytes, size_t at, uint64_t value, size_t width) {
	for (size_t i = 0; i < width; i++) {
		bytes[at + i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
	}
}

Bytes Pcx(uint64_t x_min, uint64_t y_min, uint64_t x_max, uint64_t y_max) {
	Bytes bytes(128, 0);
	bytes[0] = 10;
	bytes[1] = 5;
	bytes[2] = 1;
	// The corners are inclusive, so a side is max - min + 1: x from 2 to 9 is 8 pixels, and 0 to
	// 65535 is 65536, one more than 16 bits hold.
	PutLittle(bytes, 4, x_min, 2);
	PutLittle(bytes, 6, y_min, 2);
	PutLittle(bytes, 8, x_max, 2);
	PutLittle(bytes, 10, y_max, 2);
	return bytes;
}

Bytes Png(uint64_t width, uint64_t height) {
	Bytes bytes = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R' };
	// Signature, chunk length, chunk type, 13 bytes of header data and a checksum make 8 + 4 + 4 +
	// 13 + 4 = 33 bytes. The checksum stays zero, and the cases still expect the size to be read.
	bytes.resize(33, 0);
	PutBig(bytes, 16, width, 4);
	PutBig(bytes, 20, height, 4);
	return bytes;
}

// A Windows bitmap (a 40-byte information header), or an OS/2 one (12 bytes,
// 16-bit sizes).
Bytes Bmp(uint64_t info_size, int64_t width, int64_t height) {
	Bytes bytes(54, 0);
	bytes[0] = 'B';
	bytes[1] = 'M';
	PutLittle(bytes, 14, info_size, 4);
	if (info_size == 12) {
		PutLittle(bytes, 18, static_cast<uint64_t>(width), 2);
		PutLittle(bytes, 20, static_cast<uint64_t>(height), 2);
	} else {
		// A negative size arrives sign-extended to 64 bits, and its low four bytes are the 32-bit
		// two's complement: -5 is written as fb ff ff ff. INT32_MIN becomes 00 00 00 80, whose
		// magnitude, 2147483648, no longer fits a signed 32-bit number.
		PutLittle(bytes, 18, static_cast<uint64_t>(width), 4);
		PutLittle(bytes, 22, static_cast<uint64_t>(height), 4);
	}
	return bytes;
}

// One image of a GIF file: its descriptor, a local colour table when one is
// given, the LZW code size and its data.
Bytes GifImage(uint64_t width, uint64_t height, uint8_t code_size, const Bytes& local_table = {},
	const Bytes& data = { 2, 0x44, 0x01, 0 }) {
	Bytes bytes = { 0x2c, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
	PutLittle(bytes, 5, width, 2);
	PutLittle(bytes, 7, height, 2);
	if (!local_table.empty()) {
		// A table of 2^(n + 1) entries of three bytes.
		uint8_t n = 0;
		// Finds the smallest n whose table holds the bytes given: 6 bytes give n = 0 (two
		// entries), 12 give n = 1 (four). The length must be exactly 3 * 2^(n + 1), or the
		// descriptor declares more table than follows and the code size is looked for in the wrong
		// place.
		while ((static_cast<size_t>(3) << (n + 1)) < local_table.size()) {
			n++;
		}
		bytes[9] = static_cast<uint8_t>(0x80 | n);
		bytes.insert(bytes.end(), local_table.begin(), local_table.end());
	}
	bytes.push_back(code_size);
	// The default data is one sub-block of two bytes and the empty one that ends it. Read with
	// code size 2, it holds the 3-bit codes 4 (clear), 0 (a pixel) and 5 (end).
	bytes.insert(bytes.end(), data.begin(), data.end());
	return bytes;
}

// A logical screen of one size, a global colour table of four entries, a
// graphic control extension, then the images.
Bytes GifFile(const std::vector<Bytes>& images) {
	// The screen is 1 x 1, so a reader that took its size for the image's would fail the cases.
	// The flags 0x81 announce 2^(1 + 1) = 4 colours, the 12 bytes added next. With the 8 bytes of
	// the extension the first image starts at 13 + 12 + 8 = 33, the offset at which cases insert
	// bytes.
	Bytes bytes = { 'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x81, 0, 0 };
	bytes.resize(bytes.size() + 12, 0xee);
	for (const uint8_t b : { 0x21, 0xf9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00 }) {
		bytes.push_back(b);
	}
	for (const Bytes& image : images) {
		bytes.insert(bytes.end(), image.begin(), image.end());
	}
	bytes.push_back(';');
	return bytes;
}

Bytes Gif(uint64_t width, uint64_t height) {
	return GifFile({ GifImage(width, height, 2) });
}

// Start of image, an application segment, fill bytes, then a baseline frame.
Bytes Jpg(uint64_t width, uint64_t height, uint8_t frame_marker = 0xc0) {
	// The application segment's length, 6, counts its own two bytes and the four letters. Of the
	// three 0xff before the frame marker two are fill and the last belongs to the marker. The
	// frame's length, 11, covers the rest, one component included.
	Bytes bytes = { 0xff, 0xd8, 0xff, 0xe0, 0, 6, 'J', 'F', 'I', 'F', 0xff, 0xff, 0xff, frame_marker, 0, 11, 8, 0, 0, 0, 0,
		1, 1, 0x11, 0 };
	// A JPEG frame stores the height before the width.
	PutBig(bytes, 17, height, 2);
	PutBig(bytes, 19, width, 2);
	return bytes;
}

// A progressive frame of 16 x 16 pixels and its scans, each a header and a
// few bytes of data, then what follows them.
Bytes ProgressiveJpg(uint64_t scans, const Bytes& data, const Bytes& after = { 0xff, 0xd9 }) {
	Bytes bytes = Jpg(16, 16, 0xc2);
	for (uint64_t i = 0; i < scans; i++) {
		// A scan header of 10 bytes: the marker, then a length of 8 that counts itself.
		for (const uint8_t b : { 0xff, 0xda, 0, 8, 1, 1, 0, 0, 0, 0 }) {
			bytes.push_back(b);
		}
		bytes.insert(bytes.end(), data.begin(), data.end());
	}
	bytes.insert(bytes.end(), after.begin(), after.end());
	return bytes;
}

// Works on its own copy of the bytes. The size should be below the current one, since a larger one
// would append zeros instead of cutting.
Bytes Cut(Bytes bytes, size_t size) {
	bytes.resize(size);
	return bytes;
}

TEST(ImageHeaderTest, ReadsTheSizeEachFormatDeclares) {
	const struct {
		std::string name;
		image_format_t format;
		Bytes bytes;
		bool found;
		uint64_t width;
		uint64_t height;
	} cases[] = {
		{ "pcx", loader::texture::IF_PCX, Pcx(2, 3, 9, 4), true, 8, 2 },
		{ "pcx of the largest size", loader::texture::IF_PCX, Pcx(0, 0, 65535, 65535), true, 65536, 65536 },
		{ "pcx with its corners swapped", loader::texture::IF_PCX, Pcx(9, 0, 2, 0), false, 0, 0 },
		{ "pcx cut before its corners", loader::texture::IF_PCX, Cut(Pcx(0, 0, 1, 1), 11), false, 0, 0 },
		{ "pcx cut in its header", loader::texture::IF_PCX, Cut(Pcx(0, 0, 1, 1), 127), false, 0, 0 },
		{ "pcx of the most bytes per line", loader::texture::IF_PCX,
			[] {
				// The pair of cases around this field, at byte 66, marks the sign boundary of 16
				// bits: 0x7fff is 32767 and accepted, 0x8000 is -32768 and refused.
				Bytes b = Pcx(0, 0, 1, 1);
				PutLittle(b, 66, 0x7fff, 2);
				return b;
			}(),
			true, 2, 2 },
		{ "pcx of a negative number of bytes per line", loader::texture::IF_PCX,
			[] {
				Bytes b = Pcx(0, 0, 1, 1);
				PutLittle(b, 66, 0x8000, 2);
				return b;
			}(),
			false, 0, 0 },
		{ "png", loader::texture::IF_PNG, Png(16, 9), true, 16, 9 },
		{ "png of 2^32 - 1 pixels a side", loader::texture::IF_PNG, Png(UINT32_MAX, UINT32_MAX), true, UINT32_MAX,
			UINT32_MAX },
		{ "png cut in its header", loader::texture::IF_PNG, Cut(Png(1, 1), 23), false, 0, 0 },
		{ "png whose first chunk is no header", loader::texture::IF_PNG,
			[] {
				Bytes b = Png(1, 1);
				// Only the chunk's type changes, from IHDR to IDAT; signature, length and sizes
				// stay valid, so the type alone must cause the refusal.
				b[12] = 'I';
				b[13] = 'D';
				b[14] = 'A';
				b[15] = 'T';
				return b;
			}(),
			false, 0, 0 },
		{ "bmp", loader::texture::IF_BMP, Bmp(40, 3, 5), true, 3, 5 },
		{ "bmp drawn top-down", loader::texture::IF_BMP, Bmp(40, 3, -5), true, 3, 5 },
		{ "bmp of the most negative height", loader::texture::IF_BMP, Bmp(40, 1, INT32_MIN), true, 1, 2147483648u },
		{ "bmp of a negative width", loader::texture::IF_BMP, Bmp(40, -3, 5), false, 0, 0 },
		{ "os/2 bmp", loader::texture::IF_BMP, Bmp(12, 60000, 7), true, 60000, 7 },
		{ "bmp cut in its sizes", loader::texture::IF_BMP, Cut(Bmp(40, 1, 1), 25), false, 0, 0 },
		{ "gif: the image's size, not the screen's", loader::texture::IF_GIF, Gif(65535, 300), true, 65535, 300 },
		{ "gif cut in its image descriptor", loader::texture::IF_GIF, Cut(Gif(1, 1), 40), false, 0, 0 },
		{ "gif cut before its code size", loader::texture::IF_GIF, Cut(Gif(1, 1), 43), false, 0, 0 },
		// Whatever follows it: the decoder takes no other image.
		{ "gif whose first image has code size 9", loader::texture::IF_GIF,
			GifFile({ GifImage(1, 1, 9), GifImage(20000, 20000, 2) }), false, 0, 0 },
		{ "gif whose first image has code size 0", loader::texture::IF_GIF,
			GifFile({ GifImage(1, 1, 0), GifImage(3, 2, 2) }), false, 0, 0 },
		{ "gif of code size 8", loader::texture::IF_GIF, GifFile({ GifImage(7, 6, 8) }), true, 7, 6 },
		{ "gif of code size 1", loader::texture::IF_GIF, GifFile({ GifImage(7, 6, 1) }), true, 7, 6 },
		{ "gif whose first image is 0 pixels wide", loader::texture::IF_GIF,
			GifFile({ GifImage(0, 5, 2), GifImage(3, 2, 2) }), true, 0, 5 },
		// The table's first byte is no code size.
		{ "gif with a local colour table", loader::texture::IF_GIF,
			GifFile({ GifImage(4, 5, 2, { 0xff, 0xff, 0xff, 0, 0, 0 }) }), true, 4, 5 },
		// An extension's sub-blocks end at the first empty one, the first
		// one too.
		{ "gif whose graphic control extension has no sub-block", loader::texture::IF_GIF,
			[] {
				Bytes b = Gif(3, 2);
				const Bytes empty_extension = { 0x21, 0xf9, 0 };
				// Placed right before the image. A reader that assumed the usual four bytes of
				// content would run on into the image's descriptor and miss it.
				b.insert(b.begin() + 33, empty_extension.begin(), empty_extension.end());
				return b;
			}(),
			true, 3, 2 },
		{ "gif with bytes between its records", loader::texture::IF_GIF,
			[] {
				Bytes b = Gif(3, 2);
				// None of these bytes starts an extension (0x21), an image (0x2c) or the trailer
				// (0x3b), so they have to be stepped over one at a time.
				b.insert(b.begin() + 33, { 0x00, 0x17, 0xff });
				return b;
			}(),
			true, 3, 2 },
		{ "gif cut in a local colour table", loader::texture::IF_GIF,
			Cut(GifFile({ GifImage(4, 5, 2, { 0xff, 0xff, 0xff, 0, 0, 0 }) }), 45), false, 0, 0 },
		{ "gif without an image", loader::texture::IF_GIF,
			Bytes{ 'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';', ',', 0, 0, 0, 0, 5, 0, 5, 0 }, false, 0, 0 },
		{ "gif whose extension never ends", loader::texture::IF_GIF,
			Bytes{ 'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, '!', 0xfe, 200, 1, 2 }, false, 0, 0 },
		{ "jpeg", loader::texture::IF_JPG, Jpg(640, 480), true, 640, 480 },
		{ "progressive jpeg", loader::texture::IF_JPG, Jpg(65535, 65535, 0xc2), true, 65535, 65535 },
		{ "jpeg whose scan comes before any frame", loader::texture::IF_JPG, Jpg(1, 1, 0xda), false, 0, 0 },
		{ "jpeg cut in its frame header", loader::texture::IF_JPG, Cut(Jpg(1, 1), 20), false, 0, 0 },
		{ "jpeg cut in a segment before the frame", loader::texture::IF_JPG, Cut(Jpg(1, 1), 8), false, 0, 0 },
		// The decoder walks every block once per scan.
		{ "progressive jpeg of the most scans", loader::texture::IF_JPG,
			ProgressiveJpg(ImageHeader::MAX_JPEG_SCANS, { 0x12, 0x34 }), true, 16, 16 },
		{ "progressive jpeg of a scan more", loader::texture::IF_JPG,
			ProgressiveJpg(ImageHeader::MAX_JPEG_SCANS + 1, { 0x12, 0x34 }), false, 0, 0 },
		{ "scans without data", loader::texture::IF_JPG, ProgressiveJpg(ImageHeader::MAX_JPEG_SCANS + 1, {}), false,
			0, 0 },
		// Stuffed bytes and restarts are data; fill bytes may come before a
		// marker.
		{ "scans whose data holds stuffed bytes and restarts", loader::texture::IF_JPG,
			ProgressiveJpg(ImageHeader::MAX_JPEG_SCANS, { 0xff, 0x00, 0xff, 0xd3, 0x55, 0xff, 0xff }), true, 16, 16 },
		{ "scans after the end of the image", loader::texture::IF_JPG,
			ProgressiveJpg(ImageHeader::MAX_JPEG_SCANS, { 0x12 },
				{ 0xff, 0xd9, 0xff, 0xda, 0, 8, 1, 1, 0, 0, 0, 0 }),
			true, 16, 16 },
		// A segment is skipped by its length, whatever it holds.
		{ "a table between the scans that holds a scan's marker", loader::texture::IF_JPG,
			ProgressiveJpg(ImageHeader::MAX_JPEG_SCANS, { 0x12 }, { 0xff, 0xc4, 0, 6, 0xff, 0xda, 0, 8, 0xff, 0xd9 }),
			true, 16, 16 },
		{ "scans cut short", loader::texture::IF_JPG, Cut(ProgressiveJpg(3, { 0x12 }), 50), true, 16, 16 },
		// A segment of length 0 would end the walk, while the decoder reads
		// on through every scan after it.
		{ "scans behind a segment shorter than its length", loader::texture::IF_JPG,
			ProgressiveJpg(ImageHeader::MAX_JPEG_SCANS + 1, { 0x12, 0xff, 0xfe, 0, 0 }), false, 0, 0 },
		{ "no bytes", loader::texture::IF_JPG, Bytes{}, false, 0, 0 },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		// Fresh for each case, so that a size left by an earlier one cannot pass for this one's.
		uint64_t width = 0;
		uint64_t height = 0;
		// In the case without bytes data() may be null, so nothing may be read before the size is
		// checked.
		EXPECT_EQ(ImageHeader::ReadSize(c.format, c.bytes.data(), c.bytes.size(), width, height), c.found);
		// The zeros in the rows of refused files are only fillers: what ReadSize leaves in width
		// and height on refusal is not checked.
		if (c.found) {
			EXPECT_EQ(width, c.width);
			EXPECT_EQ(height, c.height);
		}
	}
}

// Two limits show in the rows: 8192 pixels a side, and 16777216 in all, which 8192 x 2048 and 4096
// x 4096 both just reach. An empty side is refused here, although ReadSize reports a GIF 0 pixels
// wide as found.
TEST(ImageHeaderTest, SizesAllowed) {
	// The last two rows guard against overflow: 65536 * 65536 wraps to 0 in 32 bits, and
	// UINT64_MAX squared wraps to 1 in 64, so a test of the product alone could let them through.
	const struct {
		uint64_t width;
		uint64_t height;
		bool allowed;
	} cases[] = {
		{ 1, 1, true },
		{ 1024, 1224, true },
		{ 8192, 1, true },
		{ 8193, 1, false },
		{ 1, 8193, false },
		{ 8192, 2048, true },
		{ 8192, 2049, false },
		{ 4096, 4096, true },
		{ 4097, 4096, false },
		{ 0, 1, false },
		{ 1, 0, false },
		{ 65536, 65536, false },
		{ UINT64_MAX, UINT64_MAX, false },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
		EXPECT_EQ(ImageHeader::IsAllowed(c.width, c.height), c.allowed);
	}
}

}  // namespace
