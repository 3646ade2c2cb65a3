#include "loader/texture/GifDecoder.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace loader {
namespace texture {

namespace {

constexpr size_t SCREEN_END = 13;
constexpr size_t DESCRIPTOR_SIZE = 9;
constexpr uint8_t TABLE_FLAG = 0x80;
constexpr uint8_t INTERLACED_FLAG = 0x40;
constexpr uint8_t GRAPHIC_CONTROL = 0xf9;
constexpr int MAX_CODE_BITS = 12;
constexpr uint32_t MAX_TABLE = 1u << MAX_CODE_BITS;
constexpr uint32_t OPAQUE_WHITE = 0xffffffffu;
constexpr uint32_t OPAQUE_BLACK = 0xff000000u;
constexpr uint32_t ALPHA = 0xff000000u;

uint64_t GifField16(const uint8_t* p) {
	return static_cast<uint64_t>(p[0]) | static_cast<uint64_t>(p[1]) << 8;
}

// The entries of the colour table that flags of a screen or an image
// declare.
size_t TableEntries(uint8_t flags) {
	return static_cast<size_t>(2) << (flags & 7);
}

struct Image {
	uint64_t width = 0;
	uint64_t height = 0;
	bool interlaced = false;
	// Three bytes a colour, or null for a table of black (a file that
	// declares no global table gives its images black, as SDL2_image did).
	const uint8_t* table = nullptr;
	size_t colours = 0;
	uint8_t code_size = 0;
	// The first sub-block of its LZW data.
	size_t data = 0;
	int transparent = -1;
};

// The records up to the first image's descriptor and code size.
bool FindImage(const uint8_t* data, size_t size, Image& image) {
	if (size < SCREEN_END || std::memcmp(data, "GIF", 3) != 0 ||
		(std::memcmp(data + 3, "87a", 3) != 0 && std::memcmp(data + 3, "89a", 3) != 0)) {
		return false;
	}
	const uint8_t screen_flags = data[10];
	const uint8_t* global_table = nullptr;
	size_t at = SCREEN_END;
	if (screen_flags & TABLE_FLAG) {
		const size_t bytes = 3 * TableEntries(screen_flags);
		if (size - at < bytes) {
			return false;
		}
		global_table = data + at;
		at += bytes;
	}
	while (at < size) {
		const uint8_t introducer = data[at++];
		if (introducer == ';') {
			return false;
		}
		if (introducer == '!') {
			if (at >= size) {
				return false;
			}
			const uint8_t label = data[at++];
			bool first = true;
			while (at < size && data[at] != 0) {
				const size_t count = data[at++];
				if (size - at < count) {
					return false;
				}
				// Flags, delay, the transparent index, as a graphic control
				// extension's one sub-block of 4 bytes holds them; a later
				// extension without the flag keeps an earlier one's index.
				if (first && label == GRAPHIC_CONTROL && count >= 4 && (data[at] & 1)) {
					image.transparent = data[at + 3];
				}
				first = false;
				at += count;
			}
			at++;
			continue;
		}
		if (introducer != ',') {
			continue;
		}
		// Left, top, width, height, then the flags.
		if (size - at < DESCRIPTOR_SIZE) {
			return false;
		}
		image.width = GifField16(data + at + 4);
		image.height = GifField16(data + at + 6);
		const uint8_t flags = data[at + 8];
		image.interlaced = (flags & INTERLACED_FLAG) != 0;
		at += DESCRIPTOR_SIZE;
		if (flags & TABLE_FLAG) {
			image.colours = TableEntries(flags);
			if (size - at < 3 * image.colours) {
				return false;
			}
			image.table = data + at;
			at += 3 * image.colours;
		} else {
			image.table = global_table;
			image.colours = TableEntries(screen_flags);
		}
		if (at >= size) {
			return false;
		}
		image.code_size = data[at++];
		image.data = at;
		return image.code_size >= 1 && image.code_size <= GifDecoder::MAX_CODE_SIZE;
	}
	return false;
}

// The LZW data's sub-blocks as one run of bits, least significant first.
// The empty sub-block, or the end of the file, ends them.
class CodeReader {
public:
	CodeReader(const uint8_t* data, size_t size, size_t at)
		: m_data(data)
		, m_size(size)
		, m_at(at) {}

	// The next code of that many bits, or -1 past the data.
	int Next(int bits) {
		while (m_count < bits) {
			if (m_left == 0) {
				if (m_done || m_at >= m_size || m_data[m_at] == 0) {
					m_done = true;
					return -1;
				}
				m_left = m_data[m_at++];
			}
			if (m_at >= m_size) {
				m_done = true;
				return -1;
			}
			m_bits |= static_cast<uint32_t>(m_data[m_at++]) << m_count;
			m_count += 8;
			m_left--;
		}
		const int code = static_cast<int>(m_bits & ((1u << bits) - 1));
		m_bits >>= bits;
		m_count -= bits;
		return code;
	}

private:
	const uint8_t* m_data;
	size_t m_size;
	size_t m_at;
	size_t m_left = 0;
	uint32_t m_bits = 0;
	int m_count = 0;
	bool m_done = false;
};

// Puts the decoded colours in the picture's rows, in the order an
// interlaced image stores them: every eighth row from 0, every eighth from
// 4, every fourth from 2, every second from 1.
class PixelWriter {
public:
	PixelWriter(SDL_Surface* surface, bool interlaced)
		: m_surface(surface)
		, m_width(static_cast<uint64_t>(surface->w))
		, m_height(static_cast<uint64_t>(surface->h))
		, m_interlaced(interlaced) {}

	bool IsFull() const { return m_y >= m_height; }

	void Put(uint32_t colour) {
		auto* row = reinterpret_cast<uint32_t*>(
			static_cast<uint8_t*>(m_surface->pixels) + m_y * static_cast<uint64_t>(m_surface->pitch));
		row[m_x] = colour;
		if (++m_x < m_width) {
			return;
		}
		m_x = 0;
		if (!m_interlaced) {
			m_y++;
			return;
		}
		static constexpr uint64_t STARTS[] = { 0, 4, 2, 1 };
		static constexpr uint64_t STEPS[] = { 8, 8, 4, 2 };
		m_y += STEPS[m_pass];
		while (m_y >= m_height && m_pass < 3) {
			m_pass++;
			m_y = STARTS[m_pass];
		}
	}

private:
	SDL_Surface* m_surface;
	uint64_t m_width;
	uint64_t m_height;
	bool m_interlaced;
	uint64_t m_x = 0;
	uint64_t m_y = 0;
	int m_pass = 0;
};

struct GifSurfaceDeleter {
	void operator()(SDL_Surface* surface) const {
		SDL_FreeSurface(surface);
	}
};

// The image's LZW codes into the picture; false at a code that is not one
// of the table. Each entry of the table is a string of an earlier entry
// and one byte, so walking an entry's strings back always ends, in at most
// as many steps as the table has entries.
bool DecodeCodes(const uint8_t* data, size_t size, const Image& image, const uint32_t* palette,
	PixelWriter& pixels) {
	const uint32_t clear = 1u << image.code_size;
	const uint32_t end = clear + 1;
	uint16_t prefix[MAX_TABLE];
	uint8_t suffix[MAX_TABLE];
	uint8_t first_byte[MAX_TABLE];
	uint8_t stack[MAX_TABLE];
	for (uint32_t code = 0; code < clear; code++) {
		suffix[code] = static_cast<uint8_t>(code);
		first_byte[code] = static_cast<uint8_t>(code);
	}
	CodeReader codes(data, size, image.data);
	int bits = image.code_size + 1;
	uint32_t next = clear + 2;
	uint32_t limit = 1u << bits;
	// None just after a clear code: that code adds no entry.
	int previous = -1;
	while (!pixels.IsFull()) {
		const int read = codes.Next(bits);
		if (read < 0) {
			return true;
		}
		const uint32_t code = static_cast<uint32_t>(read);
		if (code == clear) {
			bits = image.code_size + 1;
			next = clear + 2;
			limit = 1u << bits;
			previous = -1;
			continue;
		}
		if (code == end) {
			return true;
		}
		if (previous < 0) {
			if (code > clear) {
				return false;
			}
		} else {
			// The next entry itself is the previous string and its own
			// first byte; a table already full takes no entry, and its
			// codes, of 12 bits, are all of it.
			if (code > next) {
				return false;
			}
			if (next < MAX_TABLE) {
				const uint32_t p = static_cast<uint32_t>(previous);
				prefix[next] = static_cast<uint16_t>(p);
				first_byte[next] = first_byte[p];
				suffix[next] = code == next ? first_byte[p] : first_byte[code];
				next++;
				if (next >= limit && bits < MAX_CODE_BITS) {
					bits++;
					limit <<= 1;
				}
			}
		}
		size_t depth = 0;
		uint32_t entry = code;
		while (entry > end && depth < MAX_TABLE - 1) {
			stack[depth++] = suffix[entry];
			entry = prefix[entry];
		}
		stack[depth++] = static_cast<uint8_t>(entry);
		while (depth > 0 && !pixels.IsFull()) {
			pixels.Put(palette[stack[--depth]]);
		}
		previous = static_cast<int>(code);
	}
	return true;
}

}  // namespace

bool GifDecoder::ReadSize(const uint8_t* data, const size_t size, uint64_t& width, uint64_t& height) {
	Image image;
	if (!FindImage(data, size, image)) {
		return false;
	}
	width = image.width;
	height = image.height;
	return true;
}

SDL_Surface* GifDecoder::Decode(const uint8_t* data, const size_t size, const uint64_t width, const uint64_t height) {
	Image image;
	if (!FindImage(data, size, image) || image.width != width || image.height != height || width == 0 ||
		height == 0) {
		return nullptr;
	}
	uint32_t palette[256];
	std::fill(std::begin(palette), std::end(palette), OPAQUE_WHITE);
	for (size_t i = 0; i < std::min<size_t>(image.colours, 256); i++) {
		if (!image.table) {
			palette[i] = OPAQUE_BLACK;
			continue;
		}
		const uint8_t* colour = image.table + 3 * i;
		palette[i] = static_cast<uint32_t>(colour[0]) | static_cast<uint32_t>(colour[1]) << 8 |
			static_cast<uint32_t>(colour[2]) << 16 | ALPHA;
	}
	if (image.transparent >= 0) {
		palette[image.transparent] &= ~ALPHA;
	}

	std::unique_ptr<SDL_Surface, GifSurfaceDeleter> surface(SDL_CreateRGBSurfaceWithFormat(
		0, static_cast<int>(width), static_cast<int>(height), 32, SDL_PIXELFORMAT_ABGR8888));
	if (!surface) {
		return nullptr;
	}
	// What the data leaves out is colour 0.
	for (uint64_t y = 0; y < height; y++) {
		auto* row = reinterpret_cast<uint32_t*>(
			static_cast<uint8_t*>(surface->pixels) + y * static_cast<uint64_t>(surface->pitch));
		std::fill(row, row + width, palette[0]);
	}
	PixelWriter pixels(surface.get(), image.interlaced);
	if (!DecodeCodes(data, size, image, palette, pixels)) {
		return nullptr;
	}
	return surface.release();
}

}  // namespace texture
}  // namespace loader
