/*
 * Draws solid-coloured shapes and block text into a picture held in memory as one palette index
 * per pixel. Each drawing call first turns its colour into an index through GetIndex, which adds
 * new colours to the shared palette, and then writes that index over whatever was there, so later
 * calls cover earlier ones. Corners are signed and inclusive, and shapes may hang over the edges:
 * Put drops outside pixels one by one, while Fill clamps its rectangle up front. GetPixel goes the
 * other way, from stored index back to colour.
 */
#include "synthinstall/Canvas.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace synthinstall {

namespace {

// One character on a grid of five columns by seven rows. Text reads five characters from each row
// without checking the length, so a new entry needs seven strings of exactly that width.
struct Glyph {
	char c;
	const char* rows[7];
};

// Block letters drawn row by row, '#' for a set pixel.
const Glyph kGlyphs[] = {
	{ '0', { " ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### " } },
	{ '1', { "  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### " } },
	{ '2', { " ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####" } },
	{ '3', { "#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### " } },
	{ '4', { "   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # " } },
	{ '5', { "#####", "#    ", "#### ", "    #", "    #", "#   #", " ### " } },
	{ '6', { "  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### " } },
	{ '7', { "#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   " } },
	{ '8', { " ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### " } },
	{ '9', { " ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  " } },
	{ 'A', { " ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #" } },
	{ 'B', { "#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### " } },
	{ 'C', { " ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### " } },
	{ 'D', { "#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### " } },
	{ 'E', { "#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####" } },
	{ 'F', { "#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    " } },
	{ 'G', { " ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####" } },
	{ 'H', { "#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #" } },
	{ 'I', { " ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### " } },
	{ 'J', { "  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  " } },
	{ 'K', { "#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #" } },
	{ 'L', { "#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####" } },
	{ 'M', { "#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #" } },
	{ 'N', { "#   #", "#   #", "##  #", "# # #", "#  ##", "#   #", "#   #" } },
	{ 'O', { " ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### " } },
	{ 'P', { "#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    " } },
	{ 'Q', { " ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #" } },
	{ 'R', { "#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #" } },
	{ 'S', { " ####", "#    ", "#    ", " ### ", "    #", "    #", "#### " } },
	{ 'T', { "#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  " } },
	{ 'U', { "#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### " } },
	{ 'V', { "#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  " } },
	{ 'W', { "#   #", "#   #", "#   #", "# # #", "# # #", "# # #", " # # " } },
	{ 'X', { "#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #" } },
	{ 'Y', { "#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  " } },
	{ 'Z', { "#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####" } },
	{ '.', { "     ", "     ", "     ", "     ", "     ", " ##  ", " ##  " } },
	{ '_', { "     ", "     ", "     ", "     ", "     ", "     ", "#####" } },
	{ '-', { "     ", "     ", "     ", "#####", "     ", "     ", "     " } },
	{ '/', { "    #", "    #", "   # ", "  #  ", " #   ", "#    ", "#    " } },
	{ ':', { "     ", " ##  ", " ##  ", "     ", " ##  ", " ##  ", "     " } },
	{ '#', { " # # ", " # # ", "#####", " # # ", "#####", " # # ", " # # " } },
	{ '<', { "   # ", "  #  ", " #   ", "#    ", " #   ", "  #  ", "   # " } },
	{ '>', { " #   ", "  #  ", "   # ", "    #", "   # ", "  #  ", " #   " } },
	{ '+', { "     ", "  #  ", "  #  ", "#####", "  #  ", "  #  ", "     " } },
	{ '\'', { "  #  ", "  #  ", " #   ", "     ", "     ", "     ", "     " } },
};

// Folds a-z to capitals before searching, so a lower-case entry in the table would never be found.
// Returns nullptr for a character without a glyph, which Text shows as a blank cell.
const Glyph* FindGlyph(char c) {
	if (c >= 'a' && c <= 'z') {
		c = static_cast<char>(c - 'a' + 'A');
	}
	for (const auto& glyph : kGlyphs) {
		if (glyph.c == c) {
			return &glyph;
		}
	}
	return nullptr;
}

}  // namespace

// Pixels start at 0 and the background becomes palette entry 0, so a new canvas shows the
// background everywhere. Widening before the multiplication keeps a large size from wrapping in 32
// bits.
Canvas::Canvas(uint32_t width, uint32_t height, const Rgb& background)
	: m_width(width)
	, m_height(height)
	, m_pixels(static_cast<size_t>(width) * height, 0) {
	m_palette.push_back(background);
}

// Reuses the entry of an equal colour, otherwise appends one. Existing entries are not moved,
// because stored pixels refer to them by position.
uint8_t Canvas::GetIndex(const Rgb& colour) {
	const auto it = std::find(m_palette.begin(), m_palette.end(), colour);
	if (it != m_palette.end()) {
		return static_cast<uint8_t>(it - m_palette.begin());
	}
	// An index must fit in a byte: the 256th colour gets index 255, and a further new one throws.
	if (m_palette.size() == 256) {
		throw std::runtime_error("more than 256 colours in one synthetic picture");
	}
	m_palette.push_back(colour);
	return static_cast<uint8_t>(m_palette.size() - 1);
}

// The bounds check covers the position in the whole buffer, not x by itself, so x must be below
// the width.
Rgb Canvas::GetPixel(uint32_t x, uint32_t y) const {
	return m_palette.at(m_pixels.at(static_cast<size_t>(y) * m_width + x));
}

void Canvas::Put(int64_t x, int64_t y, uint8_t index) {
	if (x >= 0 && y >= 0 && x < m_width && y < m_height) {
		m_pixels[static_cast<size_t>(y) * m_width + static_cast<size_t>(x)] = index;
	}
}

void Canvas::SetPixel(int64_t x, int64_t y, const Rgb& colour) {
	Put(x, y, GetIndex(colour));
}

void Canvas::Fill(int64_t x1, int64_t y1, int64_t x2, int64_t y2, const Rgb& colour) {
	const uint8_t index = GetIndex(colour);
	x1 = std::max<int64_t>(x1, 0);
	y1 = std::max<int64_t>(y1, 0);
	// Widening to signed before subtracting turns a zero width into -1, which leaves the loop
	// empty instead of wrapping to a huge limit.
	x2 = std::min<int64_t>(x2, static_cast<int64_t>(m_width) - 1);
	y2 = std::min<int64_t>(y2, static_cast<int64_t>(m_height) - 1);
	for (int64_t y = y1; y <= y2; y++) {
		for (int64_t x = x1; x <= x2; x++) {
			m_pixels[static_cast<size_t>(y) * m_width + static_cast<size_t>(x)] = index;
		}
	}
}

void Canvas::Frame(int64_t x1, int64_t y1, int64_t x2, int64_t y2, const Rgb& colour) {
	Fill(x1, y1, x2, y1, colour);
	Fill(x1, y2, x2, y2, colour);
	Fill(x1, y1, x1, y2, colour);
	Fill(x2, y1, x2, y2, colour);
}

// Tests each pixel of the box against the ellipse equation, multiplied out to avoid division. In a
// 4 by 4 box from 0,0, the corner gives 9*16 + 9*16 = 288, above 256, and stays out; pixel 1,0
// gives 16 + 144 = 160 and is drawn.
void Canvas::Ellipse(int64_t x1, int64_t y1, int64_t x2, int64_t y2, const Rgb& colour) {
	const uint8_t index = GetIndex(colour);
	// Twice the centre and the radii, so odd sizes stay symmetric in integers.
	const int64_t cx2 = x1 + x2, cy2 = y1 + y2;
	const int64_t rx2 = x2 - x1 + 1, ry2 = y2 - y1 + 1;
	if (rx2 <= 0 || ry2 <= 0) {
		return;
	}
	for (int64_t y = y1; y <= y2; y++) {
		for (int64_t x = x1; x <= x2; x++) {
			const int64_t dx = 2 * x - cx2, dy = 2 * y - cy2;
			if (dx * dx * ry2 * ry2 + dy * dy * rx2 * rx2 <= rx2 * rx2 * ry2 * ry2) {
				Put(x, y, index);
			}
		}
	}
}

void Canvas::Diamond(int64_t x1, int64_t y1, int64_t x2, int64_t y2, const Rgb& colour) {
	const uint8_t index = GetIndex(colour);
	const int64_t cx2 = x1 + x2, cy2 = y1 + y2;
	const int64_t rx2 = x2 - x1 + 1, ry2 = y2 - y1 + 1;
	if (rx2 <= 0 || ry2 <= 0) {
		return;
	}
	for (int64_t y = y1; y <= y2; y++) {
		for (int64_t x = x1; x <= x2; x++) {
			const int64_t dx = std::abs(2 * x - cx2), dy = std::abs(2 * y - cy2);
			// Sum of the two relative distances, at most 1, multiplied out. In a 4 by 4 box the
			// corner gives 12 + 12 = 24 against 16 and is left out, while pixel 1,0 gives 4 + 12 =
			// 16 and just counts.
			if (dx * ry2 + dy * rx2 <= rx2 * ry2) {
				Put(x, y, index);
			}
		}
	}
}

void Canvas::Line(int64_t x1, int64_t y1, int64_t x2, int64_t y2, const Rgb& colour, int64_t thickness) {
	const uint8_t index = GetIndex(colour);
	// Stepping along the longer axis moves at most one pixel at a time, so the line has no gaps.
	// From 0,0 to 4,2 there are 4 steps and y runs 0, 0, 1, 1, 2.
	const int64_t steps = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
	const int64_t half = thickness / 2;
	for (int64_t i = 0; i <= steps; i++) {
		// With equal end points steps is 0; the test avoids dividing by it and still draws one
		// dot.
		const int64_t x = steps ? x1 + (x2 - x1) * i / steps : x1;
		const int64_t y = steps ? y1 + (y2 - y1) * i / steps : y1;
		// Stamps a square at each step: thickness 3 covers offsets -1 to 1, thickness 2 covers -1
		// to 0.
		for (int64_t oy = -half; oy < thickness - half; oy++) {
			for (int64_t ox = -half; ox < thickness - half; ox++) {
				Put(x + ox, y + oy, index);
			}
		}
	}
}

void Canvas::Checker(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t step, const Rgb& colour) {
	const uint8_t index = GetIndex(colour);
	for (int64_t y = y1; y <= y2; y++) {
		for (int64_t x = x1; x <= x2; x++) {
			// Cells are counted from the given corner, so the top left cell is coloured even when
			// clipped, and the cells between keep what they had. The step must not be zero.
			if ((((x - x1) / step) + ((y - y1) / step)) % 2 == 0) {
				Put(x, y, index);
			}
		}
	}
}

void Canvas::Text(int64_t x, int64_t y, const std::string& text, const Rgb& colour, int64_t scale) {
	const uint8_t index = GetIndex(colour);
	for (const char c : text) {
		const Glyph* glyph = FindGlyph(c);
		if (glyph) {
			for (int64_t row = 0; row < 7; row++) {
				for (int64_t column = 0; column < 5; column++) {
					if (glyph->rows[row][column] != '#') {
						continue;
					}
					for (int64_t sy = 0; sy < scale; sy++) {
						for (int64_t sx = 0; sx < scale; sx++) {
							Put(x + column * scale + sx, y + row * scale + sy, index);
						}
					}
				}
			}
		}
		// Five glyph columns plus one for the gap. Characters without a glyph, such as the space,
		// advance too, which keeps the result in step with TextWidth.
		x += 6 * scale;
	}
}

// Leaves out the gap after the last character: two characters at scale 2 take 2*6*2 - 2 = 22
// pixels. The empty case would otherwise come out negative.
int64_t Canvas::TextWidth(const std::string& text, int64_t scale) {
	return text.empty() ? 0 : static_cast<int64_t>(text.size()) * 6 * scale - scale;
}

}  // namespace synthinstall
