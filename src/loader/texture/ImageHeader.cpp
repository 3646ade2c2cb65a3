#include "loader/texture/ImageHeader.h"

#include "loader/texture/GifDecoder.h"

namespace loader {
namespace texture {

namespace {

constexpr size_t PCX_HEADER_SIZE = 128;

uint64_t Little16(const uint8_t* p) {
	return static_cast<uint64_t>(p[0]) | static_cast<uint64_t>(p[1]) << 8;
}

uint64_t Big16(const uint8_t* p) {
	return static_cast<uint64_t>(p[0]) << 8 | static_cast<uint64_t>(p[1]);
}

uint64_t Big32(const uint8_t* p) {
	return Big16(p) << 16 | Big16(p + 2);
}

int64_t LittleSigned32(const uint8_t* p) {
	const uint32_t value = static_cast<uint32_t>(Little16(p) | Little16(p + 2) << 16);
	return static_cast<int64_t>(static_cast<int32_t>(value));
}

// Windows and OS/2 bitmaps; a negative height is a top-down picture.
bool ReadBmp(const uint8_t* data, size_t size, uint64_t& width, uint64_t& height) {
	if (size < 18) {
		return false;
	}
	const uint64_t info_size = Little16(data + 14) | Little16(data + 16) << 16;
	if (info_size == 12) {
		if (size < 22) {
			return false;
		}
		width = Little16(data + 18);
		height = Little16(data + 20);
		return true;
	}
	if (size < 26) {
		return false;
	}
	const int64_t w = LittleSigned32(data + 18);
	const int64_t h = LittleSigned32(data + 22);
	if (w < 0) {
		return false;
	}
	width = static_cast<uint64_t>(w);
	height = static_cast<uint64_t>(h < 0 ? -h : h);
	return true;
}

// The first frame header (SOFn) gives the size; markers before it are
// skipped by their lengths, as the decoder does. Past it the decoder reads
// every scan (SOS) up to the end of the image, each over every block of the
// picture, so the scans are counted as it will find them: segments by their
// lengths, entropy-coded data byte by byte up to a marker that is neither a
// stuffed byte nor a restart. Bytes that end early end the walk: the decoder
// fills in what is missing.
bool ReadJpg(const uint8_t* data, size_t size, uint64_t& width, uint64_t& height) {
	if (size < 2 || data[0] != 0xff || data[1] != 0xd8) {
		return false;
	}
	bool framed = false;
	uint64_t scans = 0;
	size_t at = 2;
	while (at < size) {
		if (data[at] != 0xff) {
			at++;
			continue;
		}
		while (at < size && data[at] == 0xff) {
			at++;
		}
		if (at >= size) {
			break;
		}
		const uint8_t marker = data[at++];
		if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7) || marker == 0) {
			continue;
		}
		if (marker == 0xd9) {
			break;
		}
		if (marker == 0xd8 || (marker == 0xda && !framed)) {
			return false;
		}
		if (size - at < 2) {
			break;
		}
		// A length that does not cover itself skips nothing, and the decoder
		// reads on to the next marker; no encoder writes one.
		const uint64_t length = Big16(data + at);
		if (length < 2) {
			return false;
		}
		const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
		if (frame) {
			// The decoder refuses a second frame.
			if (framed) {
				break;
			}
			if (size - at < 7) {
				return false;
			}
			height = Big16(data + at + 3);
			width = Big16(data + at + 5);
			framed = true;
		} else if (marker == 0xda && ++scans > ImageHeader::MAX_JPEG_SCANS) {
			return false;
		}
		if (length > size - at) {
			break;
		}
		at += static_cast<size_t>(length);
	}
	return framed;
}

// The decoder reads the whole header first. It reads each row into a buffer
// of the planes times the bytes per line, a signed 16-bit field: a negative
// one asks for an impossible size, which a sanitizer takes for an error.
bool ReadPcx(const uint8_t* data, size_t size, uint64_t& width, uint64_t& height) {
	if (size < PCX_HEADER_SIZE || static_cast<int16_t>(Little16(data + 66)) < 0) {
		return false;
	}
	const uint64_t x_min = Little16(data + 4);
	const uint64_t y_min = Little16(data + 6);
	const uint64_t x_max = Little16(data + 8);
	const uint64_t y_max = Little16(data + 10);
	if (x_max < x_min || y_max < y_min) {
		return false;
	}
	width = x_max - x_min + 1;
	height = y_max - y_min + 1;
	return true;
}

// The header chunk comes first, right after the signature.
bool ReadPng(const uint8_t* data, size_t size, uint64_t& width, uint64_t& height) {
	if (size < 24 || data[12] != 'I' || data[13] != 'H' || data[14] != 'D' || data[15] != 'R') {
		return false;
	}
	width = Big32(data + 16);
	height = Big32(data + 20);
	return true;
}

}  // namespace

bool ImageHeader::ReadSize(
	const image_format_t format, const uint8_t* data, const size_t size, uint64_t& width, uint64_t& height) {
	switch (format) {
		case IF_BMP:
			return ReadBmp(data, size, width, height);
		case IF_GIF:
			return GifDecoder::ReadSize(data, size, width, height);
		case IF_JPG:
			return ReadJpg(data, size, width, height);
		case IF_PCX:
			return ReadPcx(data, size, width, height);
		case IF_PNG:
			return ReadPng(data, size, width, height);
	}
	return false;
}

bool ImageHeader::IsAllowed(const uint64_t width, const uint64_t height) {
	return width >= 1 && height >= 1 && width <= MAX_SIDE && height <= MAX_SIDE && width * height <= MAX_PIXELS;
}

}  // namespace texture
}  // namespace loader
