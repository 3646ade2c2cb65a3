#include "loader/texture/ImageHeader.h"

#include <algorithm>
#include <cstring>

namespace loader {
namespace texture {

namespace {

// The decoder's largest LZW code size; an image of a larger one it skips.
constexpr uint8_t MAX_GIF_CODE_SIZE = 12;
constexpr int MAX_GIF_TABLE = 1 << MAX_GIF_CODE_SIZE;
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

// The decoder's reader of an image's LZW codes: the data's sub-blocks as one
// run of bits, least significant first, kept as it keeps them (the last two
// bytes of a block before the next; a block cut short is copied as far as it
// goes and ends the data), so that the codes are those it reads.
class GifCodes {
public:
	GifCodes(const uint8_t* data, size_t size, size_t at)
		: m_data(data)
		, m_size(size)
		, m_at(at) {}

	// The next code of that many bits, or -1 past the data.
	int Next(int bits) {
		if (m_bit + bits >= m_last_bit) {
			if (m_done) {
				return -1;
			}
			m_buffer[0] = m_buffer[m_last_byte - 2];
			m_buffer[1] = m_buffer[m_last_byte - 1];
			const size_t count = ReadBlock();
			if (count == 0) {
				m_done = true;
			}
			m_last_byte = 2 + count;
			m_bit = m_bit - m_last_bit + 16;
			m_last_bit = static_cast<int>(m_last_byte * 8);
		}
		int code = 0;
		for (int j = 0; j < bits; j++) {
			const int i = m_bit + j;
			code |= ((m_buffer[i / 8] >> (i % 8)) & 1) << j;
		}
		m_bit += bits;
		return code;
	}

private:
	// A block's bytes into the buffer after the two kept ones; 0 for the
	// empty block that ends the data, or for one cut short.
	size_t ReadBlock() {
		if (m_at >= m_size) {
			return 0;
		}
		const size_t count = m_data[m_at++];
		const size_t there = std::min(count, m_size - m_at);
		std::memcpy(m_buffer + 2, m_data + m_at, there);
		m_at += there;
		return there == count ? count : 0;
	}

	const uint8_t* m_data;
	size_t m_size;
	size_t m_at;
	uint8_t m_buffer[280] = {};
	int m_bit = 0;
	int m_last_bit = 0;
	size_t m_last_byte = 2;
	bool m_done = false;
};

// The decoder builds its table from codes it does not check: a code past
// the next free entry links an entry to a later one, and entries linked in
// a ring make it push their bytes without end, past its stack and over the
// heap. A stream whose every code stays within the table, as LZW's do, links
// each entry to an earlier one or to itself (which it refuses).
bool GifCodesStayInTable(const uint8_t* data, size_t size, size_t at, uint8_t code_size) {
	GifCodes codes(data, size, at);
	const int clear = 1 << code_size;
	int bits = code_size + 1;
	int next = clear + 2;
	int limit = 2 * clear;
	// The first code, past any clear codes, and the one after a later clear
	// code, whatever it is, start the table: they add no entry.
	int code = codes.Next(bits);
	while (code == clear) {
		code = codes.Next(bits);
	}
	if (code < 0) {
		return true;
	}
	if (code > next) {
		return false;
	}
	for (;;) {
		code = codes.Next(bits);
		if (code < 0 || code == clear + 1) {
			return true;
		}
		if (code > next) {
			return false;
		}
		if (code == clear) {
			bits = code_size + 1;
			next = clear + 2;
			limit = 2 * clear;
			code = codes.Next(bits);
			if (code < 0) {
				return true;
			}
			if (code > next) {
				return false;
			}
			continue;
		}
		if (next < MAX_GIF_TABLE) {
			next++;
			if (next >= limit && limit < MAX_GIF_TABLE) {
				limit *= 2;
				bits++;
			}
		}
	}
}

// The decoder takes the first image's own size, not the logical screen's,
// and only of an image it decodes: one whose LZW code size is above 12 or
// with a side of 0 it passes over, reading on right after the code size
// (whatever the image's data holds). As it does, bytes that start no block
// are passed over.
bool ReadGif(const uint8_t* data, size_t size, uint64_t& width, uint64_t& height) {
	if (size < 13) {
		return false;
	}
	size_t at = 13;
	if (data[10] & 0x80) {
		at += static_cast<size_t>(3) << ((data[10] & 7) + 1);
	}
	while (at < size) {
		const uint8_t introducer = data[at++];
		if (introducer == ';') {
			return false;
		}
		if (introducer == '!') {
			// The label, then sub-blocks until an empty one.
			at++;
			while (at < size && data[at] != 0) {
				at += static_cast<size_t>(data[at]) + 1;
			}
			at++;
			continue;
		}
		if (introducer == ',') {
			// Left, top, width, height, then the flags with the size of a
			// local colour table.
			if (size - at < 9) {
				return false;
			}
			const uint64_t image_width = Little16(data + at + 4);
			const uint64_t image_height = Little16(data + at + 6);
			const uint8_t flags = data[at + 8];
			at += 9;
			if (flags & 0x80) {
				at += static_cast<size_t>(3) << ((flags & 7) + 1);
			}
			if (at >= size) {
				return false;
			}
			const uint8_t code_size = data[at++];
			if (code_size <= MAX_GIF_CODE_SIZE && image_width != 0 && image_height != 0) {
				width = image_width;
				height = image_height;
				return GifCodesStayInTable(data, size, at, code_size);
			}
		}
	}
	return false;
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
			return ReadGif(data, size, width, height);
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
