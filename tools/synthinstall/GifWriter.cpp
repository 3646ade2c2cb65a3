/*
 * Turns paletted canvases into the bytes of a GIF89a file. EncodeGif writes the header and the
 * optional global table, then for each image a descriptor, its local table if it has one, and the
 * LZW data. Pixels go through StoredRows, which settles the row order, to PutLzw, which replaces
 * repeated strings by codes, and from there to a CodeWriter, which packs the bits and cuts them
 * into sub-blocks. Indices are written as the canvas holds them, so they must point into the table
 * the image uses.
 */
#include "synthinstall/GifWriter.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

namespace synthinstall {

namespace {

// GIF codes are at most 12 bits wide, so 4096 of them fill the table.
constexpr uint32_t MAX_CODES = 4096;
// Codes written from a full table before a deferred clear code.
constexpr uint32_t DEFERRED_CODES = 700;

void PutU16(std::vector<uint8_t>& out, uint32_t value) {
	out.push_back(static_cast<uint8_t>(value & 0xff));
	out.push_back(static_cast<uint8_t>((value >> 8) & 0xff));
}

// The bits of a table's size field: 2^(bits + 1) entries hold the colours.
uint8_t TableBits(size_t colours) {
	uint8_t bits = 0;
	// Five colours give 2, a table of 8 entries; 0 to 2 colours give 0, the smallest table of 2
	// entries.
	while ((static_cast<size_t>(2) << bits) < colours) {
		bits++;
	}
	return bits;
}

// The size field can express powers of two alone, so black fills the table up: 5 colours take 8
// entries, 24 bytes.
void PutTable(std::vector<uint8_t>& out, const std::vector<Rgb>& colours) {
	const size_t entries = static_cast<size_t>(2) << TableBits(colours.size());
	for (size_t i = 0; i < entries; i++) {
		const Rgb c = i < colours.size() ? colours[i] : Rgb{ 0, 0, 0 };
		out.push_back(c.r);
		out.push_back(c.g);
		out.push_back(c.b);
	}
}

// Codes, least significant bit first, cut into sub-blocks of 255 bytes.
class CodeWriter {
public:
	void Put(uint32_t code, uint32_t bits) {
		// Fewer than 8 bits are left over between calls and a code brings at most 12, so 32 bits
		// have room.
		m_value |= code << m_bits;
		m_bits += bits;
		while (m_bits >= 8) {
			m_bytes.push_back(static_cast<uint8_t>(m_value & 0xff));
			m_value >>= 8;
			m_bits -= 8;
		}
	}

	void Finish(std::vector<uint8_t>& out) {
		if (m_bits > 0) {
			m_bytes.push_back(static_cast<uint8_t>(m_value & 0xff));
		}
		// 600 bytes become blocks of 255, 255 and 90, each after its length; the 0 behind them
		// ends the data.
		for (size_t at = 0; at < m_bytes.size(); at += 255) {
			const size_t count = std::min<size_t>(255, m_bytes.size() - at);
			out.push_back(static_cast<uint8_t>(count));
			out.insert(out.end(), m_bytes.begin() + static_cast<std::ptrdiff_t>(at),
				m_bytes.begin() + static_cast<std::ptrdiff_t>(at + count));
		}
		out.push_back(0);
	}

private:
	std::vector<uint8_t> m_bytes;
	uint32_t m_value = 0;
	uint32_t m_bits = 0;
};

void PutLzw(std::vector<uint8_t>& out, const std::vector<uint8_t>& indices, uint8_t code_size, gif_clear_t clear) {
	const uint32_t clear_code = 1u << code_size;
	const uint32_t end_code = clear_code + 1;
	std::unordered_map<uint32_t, uint32_t> table;
	uint32_t next = clear_code + 2;
	uint32_t bits = code_size + 1u;
	uint32_t full_codes = 0;
	CodeWriter codes;
	const auto reset = [&] {
		codes.Put(clear_code, bits);
		table.clear();
		next = clear_code + 2;
		bits = code_size + 1u;
		full_codes = 0;
	};
	// The decoder adds an entry for each code but the first after a clear
	// code, so it reads a code one entry behind the encoder's table.
	const auto emit = [&](uint32_t code, uint32_t byte, bool more) {
		codes.Put(code, bits);
		if (!more) {
			return;
		}
		if (next < MAX_CODES) {
			table[code << 8 | byte] = next++;
			// With code size 2, codes start 3 bits wide and next at 6. The third code makes next
			// 9, past 8, so the fourth is written with 4 bits; widening at 8 would be one code too
			// early for the decoder.
			if (next > (1u << bits) && bits < 12) {
				bits++;
			}
		} else if (clear == GC_WHEN_FULL || ++full_codes == DEFERRED_CODES) {
			// The clear code itself still goes out 12 bits wide. The byte that ended the string is
			// not lost: it becomes the first prefix after the clear.
			reset();
		}
	};
	codes.Put(clear_code, bits);
	uint32_t prefix = indices.at(0);
	for (size_t i = 1; i < indices.size(); i++) {
		const uint32_t byte = indices[i];
		const auto it = table.find(prefix << 8 | byte);
		if (it != table.end()) {
			prefix = it->second;
			continue;
		}
		emit(prefix, byte, true);
		prefix = byte;
	}
	emit(prefix, 0, false);
	// The decoder's table has caught up with the encoder's by the end code.
	if (next == (1u << bits) && bits < 12) {
		bits++;
	}
	codes.Put(end_code, bits);
	codes.Finish(out);
}

// The rows of an interlaced image in the order they are stored: every
// eighth from 0, every eighth from 4, every fourth from 2, every second
// from 1.
std::vector<uint8_t> StoredRows(const Canvas& canvas, bool interlaced) {
	const uint32_t width = canvas.GetWidth();
	const uint32_t height = canvas.GetHeight();
	if (!interlaced) {
		return canvas.GetPixels();
	}
	std::vector<uint8_t> rows;
	const uint32_t starts[] = { 0, 4, 2, 1 };
	const uint32_t steps[] = { 8, 8, 4, 2 };
	for (int pass = 0; pass < 4; pass++) {
		// Five rows are stored in the order 0, 4, 2, 1, 3; a pass whose start lies beyond the
		// height adds none.
		for (uint32_t y = starts[pass]; y < height; y += steps[pass]) {
			const auto row = canvas.GetPixels().begin() + static_cast<std::ptrdiff_t>(y) * width;
			rows.insert(rows.end(), row, row + width);
		}
	}
	return rows;
}

}  // namespace

std::vector<uint8_t> EncodeGif(
	const std::vector<GifImage>& images, const std::vector<Rgb>& global_table, const gif_clear_t clear) {
	if (images.empty()) {
		throw std::runtime_error("a GIF file needs an image");
	}
	std::vector<uint8_t> out = { 'G', 'I', 'F', '8', '9', 'a' };
	PutU16(out, images[0].canvas->GetWidth());
	PutU16(out, images[0].canvas->GetHeight());
	// The top bit announces the table, the next three give 8 bits of colour resolution, the low
	// three its size.
	out.push_back(global_table.empty() ? 0 : static_cast<uint8_t>(0xf0 | TableBits(global_table.size())));
	out.push_back(0);
	out.push_back(0);
	if (!global_table.empty()) {
		PutTable(out, global_table);
	}
	for (const GifImage& image : images) {
		const Canvas& canvas = *image.canvas;
		if (image.transparent) {
			// Flag 1 says that a transparent index follows; 10 and 0 are a delay of 10 hundredths
			// of a second.
			for (const uint8_t b : { 0x21, 0xf9, 4, 1, 10, 0, static_cast<int>(*image.transparent), 0 }) {
				out.push_back(static_cast<uint8_t>(b));
			}
		}
		out.push_back(',');
		PutU16(out, 0);
		PutU16(out, 0);
		PutU16(out, canvas.GetWidth());
		PutU16(out, canvas.GetHeight());
		const size_t colours = image.local_table ? canvas.GetPalette().size() : global_table.size();
		const uint8_t bits = TableBits(colours);
		out.push_back(static_cast<uint8_t>((image.local_table ? 0x80 | bits : 0) | (image.interlaced ? 0x40 : 0)));
		if (image.local_table) {
			PutTable(out, canvas.GetPalette());
		}
		// Two colours would do with 1 bit, but the format's smallest code size is 2.
		const uint8_t code_size = std::max<uint8_t>(2, static_cast<uint8_t>(bits + 1));
		out.push_back(code_size);
		PutLzw(out, StoredRows(canvas, image.interlaced), code_size, clear);
	}
	out.push_back(';');
	return out;
}

}  // namespace synthinstall
