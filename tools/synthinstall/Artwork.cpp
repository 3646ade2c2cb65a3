/*
 * Makes the contents of a synthetic game installation from file names: drawn PCX pictures,
 * generated WAV tones, DejaVu fonts under other names, faction texts and short program markers.
 * MakeFileContent lower-cases the name and tries one kind after another until one matches.
 * Pictures come from a table of drawing functions built on first use, so a picture is drawn when
 * it is asked for and drawn again on the next request. DrawPicture uses the same table but returns
 * the canvas before encoding. The drawing functions share key colours and place their cells at
 * fixed pixel positions, so moving a cell changes what a reader of the sheet finds there.
 */
#include "synthinstall/Artwork.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>

#include "synthinstall/Canvas.h"
#include "synthinstall/PcxWriter.h"
#include "synthinstall/WavWriter.h"

#ifndef TORVIN_DEJAVU_DIR
// Only a default: the build can define another directory. ReadFont adds the slash, so the value
// needs none at its end.
#define TORVIN_DEJAVU_DIR "/usr/share/fonts/truetype/dejavu"
#endif

namespace synthinstall {

namespace {

// Key colours: the engine turns these into transparent pixels, each for the
// images that use it.
const Rgb kMagenta{ 255, 0, 255 };
const Rgb kPurple{ 100, 16, 156 };
const Rgb kViolet{ 152, 24, 228 };
const Rgb kCyan{ 24, 184, 228 };
const Rgb kGrey{ 124, 124, 124 };
const Rgb kTerrainKey{ 125, 0, 128 };
const Rgb kFactionFrame{ 77, 156, 176 };
// Marks pixels the engine makes half transparent (shadows).
const Rgb kHalfShadow{ 253, 189, 118 };

const Rgb kBlack{ 0, 0, 0 };
const Rgb kWhite{ 255, 255, 255 };

// Blends each channel in integers and rounds down: 0 percent gives a, 100 gives b. For 120 and 255
// at 35 percent the result is (120 * 65 + 255 * 35) / 100 = 167. The percentage must stay within 0
// to 100, or the cast to eight bits can wrap. Callers that derive it from a loop index have to
// keep their largest index within that range.
Rgb Mix(const Rgb& a, const Rgb& b, int percent_of_b) {
	auto channel = [percent_of_b](uint8_t x, uint8_t y) {
		return static_cast<uint8_t>((x * (100 - percent_of_b) + y * percent_of_b) / 100);
	};
	return { channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b) };
}

Rgb Lighter(const Rgb& c, int percent = 35) {
	return Mix(c, kWhite, percent);
}

Rgb Darker(const Rgb& c, int percent = 40) {
	return Mix(c, kBlack, percent);
}

// Changes ASCII letters only and ignores the locale. Digits, dots and underscores in file names
// pass through.
std::string Upper(std::string text) {
	for (auto& c : text) {
		if (c >= 'a' && c <= 'z') {
			c = static_cast<char>(c - 'a' + 'A');
		}
	}
	return text;
}

// Text centred on a point.
void CentredText(Canvas& canvas, int64_t cx, int64_t cy, const std::string& text, const Rgb& colour,
	int64_t scale = 1) {
	// Takes the glyphs to be 7 * scale pixels tall. At scale 1 the text starts 3 rows above cy and
	// ends 3 rows below it, at scale 2 it starts 7 rows above.
	canvas.Text(cx - Canvas::TextWidth(text, scale) / 2, cy - 7 * scale / 2, text, colour, scale);
}

// A filled box with a lighter rim: panels, buttons and cells.
void Box(Canvas& canvas, int64_t x1, int64_t y1, int64_t x2, int64_t y2, const Rgb& colour) {
	// Fill and frame get the same corners, so the rim must be drawn second or the fill would cover
	// it.
	canvas.Fill(x1, y1, x2, y2, colour);
	canvas.Frame(x1, y1, x2, y2, Lighter(colour, 25));
}

// A triangle pointing up (or down) inside a box.
void Arrow(Canvas& canvas, int64_t x1, int64_t y1, int64_t x2, int64_t y2, bool up, const Rgb& colour) {
	const int64_t h = y2 - y1 + 1;
	const int64_t cx = (x1 + x2) / 2;
	for (int64_t row = 0; row < h; row++) {
		// The half width grows evenly from 0 at the tip; for an arrow pointing down the rows are
		// counted from the other end. In a box with x2 - x1 = 9 and 9 rows, row 4 gives 4 * 9 / 16
		// = 2 and the base row 8 * 9 / 16 = 4. The max keeps an arrow of a single row from
		// dividing by zero.
		const int64_t half = (up ? row : h - 1 - row) * (x2 - x1) / (2 * std::max<int64_t>(h - 1, 1));
		canvas.Fill(cx - half, y1 + row, cx + half, y1 + row, colour);
	}
}

// The name of the file, written on free space of its picture.
void Caption(Canvas& canvas, int64_t x, int64_t y, const std::string& name, int64_t scale = 2) {
	canvas.Text(x, y, "SYNTHETIC " + Upper(name), kWhite, scale);
}

Canvas DrawPaletteSheet() {
	// All 256 colours of a 3-3-2 ramp, black (index 0) as the background.
	Canvas canvas(256, 256, kBlack);
	for (int i = 1; i < 256; i++) {
		// The top three bits of the index are red, the next three green and the last two blue,
		// each shifted to the top of its channel; the masks drop what spills over. Index 157
		// (0x9d) gives red 0x80, green 0xe0 and blue 0x40, in the cell at (208, 144).
		const Rgb colour{ static_cast<uint8_t>(i & 0xe0), static_cast<uint8_t>((i << 3) & 0xe0),
			static_cast<uint8_t>((i << 6) & 0xc0) };
		const int64_t x = (i % 16) * 16, y = (i / 16) * 16;
		canvas.Fill(x, y, x + 15, y + 15, colour);
	}
	return canvas;
}

Canvas DrawInterface() {
	Canvas canvas(1024, 1024, kMagenta);
	// The grid goes down before the pieces. Drawn after them, its lines would cut through their
	// faces.
	for (int64_t x = 0; x < 1024; x += 64) {
		canvas.Fill(x, 0, x, 1023, { 60, 20, 60 });
	}
	for (int64_t y = 0; y < 1024; y += 64) {
		canvas.Fill(0, y, 1023, y, { 60, 20, 60 });
	}
	struct Piece {
		// Both corners belong to the piece: 8 to 31 is a tile 24 pixels wide.
		int64_t x1, y1, x2, y2;
		Rgb colour;
		// Must point to a string, if only an empty one: the loop below reads its first character
		// to decide whether to write a label.
		const char* label;
	};
	const Piece pieces[] = {
		// 24 × 24 tiles of panels and list items.
		{ 8, 236, 31, 259, { 40, 52, 70 }, "" },
		{ 86, 236, 109, 259, { 70, 90, 120 }, "" },
		{ 86, 314, 109, 337, { 52, 70, 110 }, "" },
		{ 86, 353, 109, 376, { 22, 36, 30 }, "" },
		{ 86, 548, 109, 571, { 30, 44, 36 }, "" },
		{ 47, 587, 70, 610, { 120, 130, 100 }, "" },
		{ 86, 587, 109, 610, { 150, 160, 120 }, "" },
		{ 86, 665, 109, 688, { 40, 60, 44 }, "" },
		{ 8, 860, 31, 883, { 150, 40, 40 }, "" },
		{ 86, 860, 109, 883, { 40, 150, 40 }, "" },
		// Buttons in their normal, hovered and pressed looks.
		{ 68, 2, 134, 19, { 150, 40, 30 }, "BTN" },
		{ 68, 23, 134, 40, { 190, 60, 40 }, "BTN" },
		{ 68, 65, 134, 82, { 130, 90, 40 }, "BTN" },
		{ 68, 86, 134, 103, { 170, 120, 50 }, "BTN" },
		{ 68, 149, 134, 166, { 110, 140, 190 }, "BTN" },
		{ 68, 170, 134, 187, { 150, 180, 230 }, "BTN" },
		{ 248, 2, 265, 19, { 150, 40, 30 }, "V" },
		{ 248, 23, 265, 40, { 190, 60, 40 }, "V" },
		{ 248, 44, 265, 61, { 220, 90, 60 }, "V" },
		{ 290, 64, 309, 98, { 60, 80, 110 }, "<" },
		{ 290, 100, 309, 134, { 80, 100, 140 }, "<" },
		{ 290, 136, 309, 170, { 100, 130, 170 }, "<" },
		{ 311, 64, 330, 98, { 60, 80, 110 }, ">" },
		{ 311, 100, 330, 134, { 80, 100, 140 }, ">" },
		{ 311, 136, 330, 170, { 100, 130, 170 }, ">" },
		{ 332, 1, 379, 48, { 50, 70, 50 }, "NS" },
		{ 332, 50, 379, 97, { 70, 100, 70 }, "NS" },
		{ 332, 99, 379, 146, { 90, 130, 90 }, "NS" },
		// Resource cells: energy, nutrients and minerals, loss and profit.
		{ 397, 1, 417, 20, { 120, 110, 20 }, "" },
		{ 418, 1, 438, 20, { 230, 210, 40 }, "" },
		{ 397, 22, 417, 41, { 30, 90, 30 }, "" },
		{ 418, 22, 438, 41, { 60, 200, 60 }, "" },
		{ 397, 43, 417, 62, { 30, 50, 110 }, "" },
		{ 418, 43, 438, 62, { 70, 110, 230 }, "" },
		{ 439, 64, 458, 83, { 20, 30, 40 }, "" },
		{ 299, 756, 303, 790, { 90, 120, 160 }, "" },
		// Minimap buttons.
		{ 532, 143, 585, 174, { 60, 90, 80 }, "L" },
		{ 532, 176, 585, 207, { 80, 120, 100 }, "L" },
		{ 532, 209, 585, 240, { 100, 150, 120 }, "L" },
		{ 587, 143, 640, 174, { 60, 90, 80 }, "R" },
		{ 587, 176, 640, 207, { 80, 120, 100 }, "R" },
		{ 587, 209, 640, 240, { 100, 150, 120 }, "R" },
	};
	for (const auto& piece : pieces) {
		Box(canvas, piece.x1, piece.y1, piece.x2, piece.y2, piece.colour);
		if (*piece.label) {
			CentredText(canvas, (piece.x1 + piece.x2) / 2, (piece.y1 + piece.y2) / 2, piece.label,
				Darker(piece.colour, 60));
		}
	}
	Caption(canvas, 660, 960, "interface.pcx");
	return canvas;
}

Canvas DrawJackal() {
	Canvas canvas(640, 480, kPurple);
	for (int64_t row = 0; row < 4; row++) {
		for (int64_t column = 0; column < 6; column++) {
			// Boxes of 96 × 96 on a pitch of 104 leave gaps of 8, and the start at 40 keeps the
			// first row below the caption. The blend reaches 5 * 15 + 3 * 5 = 90 percent in the
			// last box, so more rows or columns need smaller steps.
			const int64_t x = 10 + column * 104, y = 40 + row * 104;
			Box(canvas, x, y, x + 95, y + 95, Mix({ 90, 70, 40 }, { 200, 180, 120 }, int(column * 15 + row * 5)));
			CentredText(canvas, x + 48, y + 48, std::to_string(row * 6 + column), kBlack, 2);
		}
	}
	Caption(canvas, 10, 10, "jackal.pcx");
	return canvas;
}

Canvas DrawIcons() {
	Canvas canvas(320, 128, kViolet);
	const Rgb looks[] = { { 60, 80, 110 }, { 90, 110, 150 }, { 120, 150, 200 } };
	for (int look = 0; look < 3; look++) {
		// The three looks stand 25 pixels apart, at x 107, 132 and 157. Each has an up arrow in
		// the upper row and a down arrow in the lower one.
		const int64_t x = 107 + 25 * look;
		Box(canvas, x, 4, x + 17, 21, looks[look]);
		Arrow(canvas, x + 4, 8, x + 13, 16, true, kWhite);
		Box(canvas, x, 29, x + 17, 46, looks[look]);
		Arrow(canvas, x + 4, 33, x + 13, 41, false, kWhite);
	}
	Box(canvas, 260, 4, 276, 17, { 100, 120, 150 });
	Box(canvas, 104, 104, 121, 115, { 140, 160, 190 });
	canvas.Text(2, 60, "SYNTHETIC ICONS.PCX", kWhite);
	return canvas;
}

// A population member: head over body, with a two-letter mark.
void Figure(Canvas& canvas, int64_t x, int64_t y, const Rgb& colour, const std::string& mark) {
	// The darker ellipse is one pixel larger on each side and stays visible as an outline, so it
	// has to come first. The figure covers x + 5 to x + 33, which leaves a gap between neighbours
	// on the pitch of 39 that both tables use.
	canvas.Ellipse(x + 5, y + 19, x + 33, y + 47, Darker(colour));
	canvas.Ellipse(x + 6, y + 20, x + 32, y + 46, colour);
	canvas.Ellipse(x + 12, y + 3, x + 26, y + 18, Lighter(colour));
	CentredText(canvas, x + 19, y + 33, mark, kBlack);
}

struct PopLook {
	// Only the left edge varies within a sheet. The row is given by the caller, 501 in one sheet
	// and 41 in the other.
	int64_t x;
	Rgb colour;
	const char* mark;
};

Canvas DrawNewIcons() {
	Canvas canvas(640, 600, kMagenta);
	struct Yield {
		Rgb colour;
		// Corner pairs x1, y1, x2, y2 for the amounts 1 to 8; entry n is labelled n + 1. The last
		// four of a resource have the same size, so only the number tells them apart.
		int64_t rects[8][4];
	};
	const Yield yields[] = {
		{ { 40, 190, 60 },
			{ { 184, 314, 201, 331 }, { 223, 312, 245, 334 }, { 262, 310, 288, 336 }, { 301, 308, 331, 338 },
				{ 339, 305, 376, 342 }, { 380, 305, 417, 342 }, { 421, 305, 458, 342 }, { 462, 305, 499, 342 } } },
		{ { 60, 110, 230 },
			{ { 185, 356, 202, 373 }, { 223, 355, 245, 377 }, { 263, 353, 290, 378 }, { 302, 350, 332, 380 },
				{ 339, 346, 376, 383 }, { 380, 346, 417, 383 }, { 421, 346, 458, 383 }, { 462, 346, 499, 383 } } },
		{ { 240, 210, 40 },
			{ { 186, 397, 202, 414 }, { 224, 395, 245, 417 }, { 262, 392, 289, 419 }, { 301, 390, 332, 421 },
				{ 339, 387, 376, 424 }, { 380, 387, 417, 424 }, { 421, 387, 458, 424 }, { 462, 387, 499, 424 } } },
	};
	for (const auto& yield : yields) {
		for (int n = 0; n < 8; n++) {
			const auto* r = yield.rects[n];
			// Drawn first and one pixel larger on each side, so it remains as a dark rim around
			// the bright ellipse.
			canvas.Ellipse(r[0], r[1], r[2], r[3], Darker(yield.colour));
			canvas.Ellipse(r[0] + 1, r[1] + 1, r[2] - 1, r[3] - 1, yield.colour);
			CentredText(canvas, (r[0] + r[2]) / 2, (r[1] + r[3]) / 2, std::to_string(n + 1), kBlack);
		}
	}
	// The picture of a tile without resources.
	canvas.Frame(2, 175, 22, 194, { 120, 120, 120 });
	canvas.Line(2, 194, 22, 175, { 120, 120, 120 });

	const PopLook pops[] = {
		{ 1, { 220, 180, 60 }, "TL" },
		{ 40, { 230, 190, 80 }, "TL" },
		{ 79, { 90, 160, 90 }, "WK" },
		{ 118, { 110, 180, 110 }, "WK" },
		{ 157, { 170, 80, 70 }, "DN" },
		{ 196, { 190, 100, 90 }, "DN" },
		{ 235, { 150, 50, 50 }, "D+" },
		{ 274, { 170, 70, 70 }, "D+" },
		{ 313, { 80, 140, 200 }, "TC" },
		{ 352, { 200, 200, 210 }, "DR" },
		{ 391, { 120, 100, 200 }, "LB" },
		{ 430, { 200, 140, 60 }, "EN" },
		{ 469, { 200, 120, 200 }, "EM" },
		{ 508, { 100, 200, 200 }, "TH" },
		{ 547, { 240, 240, 150 }, "TR" },
	};
	for (const auto& pop : pops) {
		Figure(canvas, pop.x, 501, pop.colour, pop.mark);
	}
	Caption(canvas, 10, 10, "newicons.pcx");
	return canvas;
}

Canvas DrawAlienCitizens() {
	Canvas canvas(448, 96, kMagenta);
	const PopLook pops[] = {
		{ 1, { 160, 220, 120 }, "TL" },
		{ 40, { 120, 200, 140 }, "WK" },
		{ 79, { 200, 120, 120 }, "DN" },
		{ 118, { 180, 90, 90 }, "D+" },
		{ 157, { 100, 180, 220 }, "TC" },
		{ 196, { 220, 220, 230 }, "DR" },
		{ 235, { 150, 130, 230 }, "LB" },
		{ 274, { 220, 170, 90 }, "EN" },
		{ 313, { 220, 150, 220 }, "EM" },
		{ 352, { 130, 230, 230 }, "TH" },
		{ 391, { 250, 250, 180 }, "TR" },
	};
	for (const auto& pop : pops) {
		Figure(canvas, pop.x, 41, pop.colour, pop.mark);
	}
	Caption(canvas, 2, 2, "aliencit.pcx");
	return canvas;
}

Canvas DrawFlags() {
	// Badge cells of 23 × 30 on a pitch of 24 × 31: columns are morale
	// levels, rows 0 and 1 the progenitor badges (normal, greyed out), rows 2
	// and 3 everybody else's. The bright and dark reds are repainted in the
	// faction's colours.
	Canvas canvas(200, 128, kGrey);
	for (int64_t row = 0; row < 4; row++) {
		for (int64_t morale = 0; morale < 8; morale++) {
			// The added 1 leaves room for the gap lines. The first cell covers x 1 to 23, the line
			// is at 24 and the second cell starts at 25; downwards the line at 31 parts the cells
			// in the same way.
			const int64_t x = 1 + 24 * morale, y = 1 + 31 * row;
			// The odd rows repeat the row above them in grey, with the same shape.
			const bool greyed = row % 2 == 1;
			const Rgb bright = greyed ? Rgb{ 170, 170, 170 } : Rgb{ 252, 0, 0 };
			const Rgb dark = greyed ? Rgb{ 90, 90, 90 } : Rgb{ 125, 0, 0 };
			canvas.Fill(x, y, x + 22, y + 29, dark);
			if (row < 2) {
				canvas.Diamond(x + 2, y + 2, x + 20, y + 27, bright);
			} else {
				canvas.Fill(x + 2, y + 2, x + 20, y + 27, bright);
			}
			// The built-in health bar, which the engine clears before use.
			canvas.Fill(x + 6, y + 6, x + 7, y + 26, { 0, 200, 0 });
			canvas.Text(x + 11, y + 12, std::to_string(morale), kBlack);
		}
	}
	// The gaps between cells are a second key colour.
	for (int64_t morale = 0; morale <= 8; morale++) {
		canvas.Fill(24 * morale, 0, 24 * morale, 124, kCyan);
	}
	for (int64_t row = 0; row <= 4; row++) {
		canvas.Fill(0, 31 * row, 192, 31 * row, kCyan);
	}
	return canvas;
}

Canvas DrawUnits() {
	Canvas canvas(1024, 512, kViolet);
	struct Row {
		int64_t y;
		Rgb colour;
		const char* mark;
	};
	const Row rows[] = {
		{ 79, { 120, 60, 160 }, "FT" },
		{ 233, { 200, 120, 160 }, "MW" },
		{ 310, { 60, 140, 170 }, "SL" },
		{ 387, { 160, 140, 60 }, "SP" },
	};
	for (const auto& row : rows) {
		for (int64_t morale = 0; morale < 8; morale++) {
			const int64_t x = 2 + 102 * morale, y = row.y;
			// The cell in another key colour, so its bounds show in a viewer.
			canvas.Frame(x, y, x + 99, y + 74, kPurple);
			// Each morale level adds 8 percent of white, from 0 up to 56, so the levels of one
			// unit differ in brightness as well as in their number.
			const Rgb colour = Mix(row.colour, kWhite, int(morale * 8));
			canvas.Ellipse(x + 22, y + 15, x + 84, y + 61, Darker(colour));
			canvas.Ellipse(x + 24, y + 17, x + 82, y + 59, colour);
			CentredText(canvas, x + 53, y + 32, row.mark, kBlack, 2);
			CentredText(canvas, x + 53, y + 50, std::to_string(morale), kBlack);
		}
	}
	Caption(canvas, 2, 2, "units.pcx");
	return canvas;
}

// A terrain base cell: opaque, with the variant number in a darker shade.
void GroundCell(Canvas& canvas, int64_t x, int64_t y, const Rgb& colour, int variant) {
	canvas.Fill(x, y, x + 55, y + 55, colour);
	canvas.Checker(x, y, x + 55, y + 55, 7, Mix(colour, kBlack, 8));
	// A negative variant means a ground type with a single picture, which gets no number.
	if (variant >= 0) {
		canvas.Text(x + 2, y + 2, std::to_string(variant), Darker(colour, 30));
	}
}

// A terrain overlay cell: see-through except for its pattern.
void OverlayCell(Canvas& canvas, int64_t x, int64_t y, const Rgb& colour, int variant) {
	canvas.Fill(x, y, x + 55, y + 55, kTerrainKey);
	for (int i = 0; i < 9; i++) {
		// Blobs on a 3 × 3 grid, their sizes varying with the variant.
		const int64_t bx = x + 6 + (i % 3) * 17, by = y + 6 + (i / 3) * 17;
		// The sizes run through 6, 8, 10 and 12. The largest blob of the last column ends at 6 +
		// 34 + 12 = 52, still inside the cell. Variants four apart have equal blobs and differ
		// only in the digit below, while variants ten apart share the digit but not the blobs, so
		// all sixteen stay distinct.
		const int64_t size = 6 + ((i + variant) % 4) * 2;
		canvas.Ellipse(bx, by, bx + size, by + size, colour);
	}
	if (variant >= 0) {
		canvas.Text(x + 44, y + 46, std::to_string(variant % 10), Darker(colour));
	}
}

// Lines from the centre toward the edges and corners named by bits of the
// variant (edge variants) or by one direction (road pieces).
void LinesCell(Canvas& canvas, int64_t x, int64_t y, const Rgb& colour, unsigned directions, int64_t thickness) {
	canvas.Fill(x, y, x + 55, y + 55, kTerrainKey);
	// NE, E, SE, S, SW, W, NW, N.
	const int64_t ends[8][2] = { { 55, 0 }, { 55, 28 }, { 55, 55 }, { 28, 55 }, { 0, 55 }, { 0, 28 }, { 0, 0 },
		{ 28, 0 } };
	canvas.Ellipse(x + 24, y + 24, x + 32, y + 32, colour);
	for (int d = 0; d < 8; d++) {
		// Bit d selects the end point at index d. The mask 0x0a has bits 1 and 3 set and draws
		// lines to the east and the south. A mask of 0 leaves only the dot in the centre.
		if (directions & (1u << d)) {
			canvas.Line(x + 28, y + 28, x + ends[d][0], y + ends[d][1], colour, thickness);
		}
	}
}

Canvas DrawTerrain() {
	// Cells of 56 × 56 on a pitch of 57; positions are those the map reads.
	Canvas canvas(1024, 768, kTerrainKey);
	const Rgb rock{ 130, 120, 110 };
	OverlayCell(canvas, 1, 1, rock, 0);
	OverlayCell(canvas, 58, 1, Darker(rock, 20), 1);
	OverlayCell(canvas, 115, 1, rock, 2);
	OverlayCell(canvas, 172, 1, Darker(rock, 20), 3);
	OverlayCell(canvas, 229, 1, { 220, 190, 120 }, 4);
	GroundCell(canvas, 1, 58, { 180, 150, 100 }, -1);
	for (int v = 0; v < 16; v++) {
		// Each set of sixteen variants forms a block of 4 × 4 cells. Variant 6 is in column 2 and
		// row 1, which is an offset of (114, 57) from the corner of the block.
		const int64_t dx = 57 * (v % 4), dy = 57 * (v / 4);
		GroundCell(canvas, 1 + dx, 115 + dy, Mix({ 120, 120, 60 }, { 140, 130, 70 }, v * 6), v);
		GroundCell(canvas, 1 + dx, 343 + dy, Mix({ 60, 120, 50 }, { 70, 140, 60 }, v * 6), v);
		OverlayCell(canvas, 526 + dx, 6 + dy, { 30, 90, 30 }, v);
		// Variant 15 of this set does not follow the block, where it would be at (697, 430). It
		// has a place of its own at (959, 463), so the exception must survive any change to the
		// loop.
		if (v < 15) {
			OverlayCell(canvas, 526 + dx, 259 + dy, { 50, 150, 40 }, v);
		} else {
			OverlayCell(canvas, 959, 463, { 50, 150, 40 }, v);
		}
		OverlayCell(canvas, 280 + dx, 516 + dy, { 200, 80, 140 }, v);
		OverlayCell(canvas, 508 + dx, 516 + dy, { 170, 60, 160 }, v);
		// River variants: the low four bits name the connected sides.
		unsigned sides = 0;
		for (int bit = 0; bit < 4; bit++) {
			if (v & (1 << bit)) {
				// Moves bit b to bit 2 * b + 1, because the sides E, S, W and N are the odd
				// entries of the list in LinesCell. Variant 5 has bits 0 and 2 set, which gives
				// the mask 0x22: a river from east to west.
				sides |= 1u << (2 * bit + 1);
			}
		}
		LinesCell(canvas, 280 + dx, 259 + dy, { 40, 90, 200 }, sides, 4);
	}
	GroundCell(canvas, 280, 79, { 200, 200, 160 }, -1);
	GroundCell(canvas, 280, 136, { 40, 80, 160 }, -1);
	for (int64_t row = 0; row < 3; row++) {
		for (int64_t moisture = 0; moisture < 3; moisture++) {
			const int64_t x = 775 + 57 * moisture, y = 219 + 57 * row;
			canvas.Fill(x, y, x + 55, y + 55, kTerrainKey);
			// Four rows of colour alternate with four of the key colour. The colour depends on the
			// moisture alone, so the three rows of cells look the same.
			for (int64_t stripe = 0; stripe < 56; stripe += 8) {
				canvas.Fill(x, y + stripe, x + 55, y + stripe + 3, Mix({ 150, 120, 50 }, { 90, 160, 50 }, int(moisture * 40)));
			}
		}
	}
	for (unsigned q = 0; q < 9; q++) {
		const int64_t dx = 57 * (q % 3), dy = 57 * (q / 3);
		// Piece 0 has no direction and shows just the dot. Piece q uses bit q - 1, so 1 points
		// north-east and 8 north. Without the test, q - 1 would wrap for piece 0 and the shift
		// would be undefined.
		const unsigned direction = q == 0 ? 0 : 1u << (q - 1);
		LinesCell(canvas, 775 + dx, 395 + dy, { 110, 100, 90 }, direction, 5);
		LinesCell(canvas, 775 + dx, 566 + dy, { 150, 150, 210 }, direction, 5);
	}
	// The tile selection frame.
	canvas.Fill(1, 571, 56, 626, kTerrainKey);
	// Two nested frames make a border two pixels thick and leave the inside in the key colour.
	canvas.Frame(1, 571, 56, 626, { 255, 240, 0 });
	canvas.Frame(2, 572, 55, 625, { 255, 240, 0 });
	Caption(canvas, 10, 750, "texture.pcx");
	return canvas;
}

Canvas DrawTerrainSprites() {
	// Sprite cells of 100 × 62 on a pitch of 101 × 63.
	Canvas canvas(1024, 768, kViolet);
	for (int64_t x = 0; x < 1024; x += 101) {
		canvas.Fill(x, 0, x, 767, kPurple);
	}
	for (int64_t y = 0; y < 768; y += 63) {
		canvas.Fill(0, y, 1023, y, kPurple);
	}
	struct Sprite {
		// The top left corner of the cell, not the anchor. The mark is centred on the anchor at (x
		// + 50, y + 25).
		int64_t x, y;
		Rgb colour;
		const char* mark;
	};
	const Sprite sprites[] = {
		{ 1, 253, { 40, 190, 60 }, "NUT" },
		{ 102, 253, { 40, 190, 60 }, "NUT" },
		{ 203, 253, { 60, 210, 80 }, "NUT" },
		{ 304, 253, { 60, 210, 80 }, "NUT" },
		{ 1, 316, { 60, 110, 230 }, "MIN" },
		{ 102, 316, { 60, 110, 230 }, "MIN" },
		{ 203, 316, { 80, 130, 240 }, "MIN" },
		{ 304, 316, { 80, 130, 240 }, "MIN" },
		{ 1, 379, { 240, 210, 40 }, "NRG" },
		{ 102, 379, { 240, 210, 40 }, "NRG" },
		{ 203, 379, { 250, 225, 70 }, "NRG" },
		{ 304, 379, { 250, 225, 70 }, "NRG" },
		{ 822, 253, { 120, 240, 120 }, "URA" },
		{ 822, 190, { 240, 120, 60 }, "GEO" },
		{ 418, 379, { 200, 200, 220 }, "POD" },
		{ 620, 379, { 200, 200, 220 }, "POD" },
		{ 822, 379, { 200, 200, 220 }, "POD" },
		{ 519, 379, { 220, 220, 240 }, "POD" },
		{ 721, 379, { 220, 220, 240 }, "POD" },
		{ 923, 379, { 220, 220, 240 }, "POD" },
		{ 607, 190, { 90, 160, 200 }, "KELP" },
		{ 923, 453, { 170, 140, 60 }, "FARM" },
		{ 923, 516, { 160, 150, 60 }, "FARM" },
		{ 923, 579, { 150, 160, 60 }, "FARM" },
		{ 923, 642, { 140, 170, 60 }, "FARM" },
		{ 506, 127, { 90, 90, 200 }, "SOL" },
		{ 607, 127, { 110, 110, 220 }, "SOL" },
		{ 506, 64, { 150, 110, 80 }, "MINE" },
		{ 607, 64, { 170, 130, 90 }, "MINE" },
		{ 822, 453, { 130, 100, 40 }, "SOIL" },
		{ 822, 516, { 120, 110, 40 }, "SOIL" },
		{ 822, 579, { 110, 120, 40 }, "SOIL" },
		{ 822, 642, { 100, 130, 40 }, "SOIL" },
		{ 506, 253, { 100, 170, 220 }, "COND" },
		{ 607, 253, { 230, 230, 120 }, "MIRR" },
		{ 708, 253, { 200, 90, 40 }, "BORE" },
		{ 708, 316, { 180, 180, 180 }, "SENS" },
		{ 506, 316, { 110, 110, 110 }, "BUNK" },
		{ 607, 316, { 150, 150, 170 }, "AIR" },
		{ 304, 0, { 40, 40, 40 }, "MONO" },
	};
	for (const auto& sprite : sprites) {
		const int64_t x = sprite.x, y = sprite.y;
		// Shadow first, then the object standing on it; the anchor is (50, 25).
		canvas.Ellipse(x + 20, y + 30, x + 80, y + 50, kHalfShadow);
		canvas.Diamond(x + 25, y + 5, x + 75, y + 45, Darker(sprite.colour));
		canvas.Diamond(x + 28, y + 8, x + 72, y + 42, sprite.colour);
		CentredText(canvas, x + 50, y + 25, sprite.mark, kBlack);
	}
	Caption(canvas, 10, 720, "ter1.pcx");
	return canvas;
}

Canvas DrawConsoleX() {
	Canvas canvas(800, 400, kMagenta);
	const int64_t strips[2][4] = { { 699, 1, 706, 293 }, { 708, 1, 715, 354 } };
	for (const auto* s : strips) {
		canvas.Fill(s[0], s[1], s[2], s[3], { 60, 90, 120 });
		// The outer columns are painted over the fill, a lighter one on the left and a darker one
		// on the right. Of the eight columns of a strip, six keep the plain colour.
		canvas.Fill(s[0], s[1], s[0], s[3], { 120, 160, 200 });
		canvas.Fill(s[2], s[1], s[2], s[3], { 30, 45, 60 });
	}
	Caption(canvas, 10, 10, "console_x.pcx");
	return canvas;
}

Canvas DrawConsoleX2() {
	Canvas canvas(800, 540, kMagenta);
	Box(canvas, 1, 217, 106, 230, { 70, 60, 40 });
	// Lies inside the box before it and leaves two of that box's rows showing above and below. The
	// pair at 247 and 249 is built the same way, so the order within each pair matters.
	Box(canvas, 1, 219, 106, 228, { 90, 60, 30 });
	Box(canvas, 1, 232, 106, 245, { 70, 70, 50 });
	Box(canvas, 1, 247, 106, 260, { 150, 120, 60 });
	Box(canvas, 1, 249, 106, 258, { 200, 160, 80 });
	Box(canvas, 198, 113, 375, 129, { 250, 200, 120 });
	const int64_t borders[4][4] = { { 713, 1, 727, 529 }, { 729, 1, 736, 529 }, { 738, 1, 745, 529 },
		{ 747, 1, 761, 529 } };
	for (int i = 0; i < 4; i++) {
		Box(canvas, borders[i][0], borders[i][1], borders[i][2], borders[i][3], Mix({ 50, 80, 60 }, { 90, 130, 100 }, i * 30));
	}
	Caption(canvas, 10, 10, "console_x2_a.pcx");
	return canvas;
}

Canvas DrawConsole() {
	// The bottom bar: the top 50 rows are mostly see-through, so the map
	// shows between the raised parts.
	Canvas canvas(1024, 257, kPurple);
	Box(canvas, 0, 50, 356, 256, { 40, 60, 50 });
	Box(canvas, 357, 50, 503, 256, { 50, 70, 60 });
	Box(canvas, 504, 50, 1023, 256, { 40, 60, 50 });
	// The raised parts reach down to row 60, over the top edge of the bar at row 50, so they have
	// to be drawn after the bar.
	Box(canvas, 0, 10, 250, 60, { 60, 80, 60 });
	Box(canvas, 700, 10, 1023, 60, { 60, 80, 60 });
	Box(canvas, 390, 30, 470, 60, { 70, 90, 70 });
	canvas.Fill(0, 0, 138, 4, { 120, 150, 120 });
	canvas.Fill(0, 2, 138, 2, { 200, 220, 200 });
	Caption(canvas, 520, 230, "console2_a.pcx");
	return canvas;
}

Canvas DrawLogo() {
	Canvas canvas(800, 600, { 10, 10, 30 });
	canvas.Ellipse(250, 120, 550, 420, { 40, 60, 120 });
	CentredText(canvas, 400, 260, "TORVIN", { 230, 220, 160 }, 10);
	CentredText(canvas, 400, 480, "SYNTHETIC LOGO.PCX", kWhite, 3);
	return canvas;
}

Canvas DrawOpening() {
	Canvas canvas(1024, 768, { 5, 5, 20 });
	for (int64_t band = 0; band < 12; band++) {
		// Twelve bands of 22 rows follow each other without a gap, from row 500 to row 763.
		canvas.Fill(0, 500 + band * 22, 1023, 521 + band * 22, Mix({ 20, 30, 60 }, { 60, 40, 20 }, int(band * 8)));
	}
	canvas.Ellipse(560, 120, 900, 460, { 60, 110, 160 });
	canvas.Ellipse(600, 160, 760, 300, { 80, 140, 90 });
	for (int64_t i = 0; i < 60; i++) {
		// The positions come from multiples taken modulo the area, so the stars fall on the same
		// pixels in every run and the file does not change. The limit of 480 keeps them above the
		// bands that start at row 500.
		canvas.SetPixel((i * 397) % 1024, (i * 151) % 480, kWhite);
	}
	Caption(canvas, 40, 40, "openinga.pcx", 3);
	return canvas;
}

Canvas DrawSpaceSmall() {
	Canvas canvas(200, 120, { 0, 0, 10 });
	for (int64_t i = 0; i < 40; i++) {
		// Strides of 53 and 37 scatter the stars without a random generator. The disc is drawn
		// afterwards and hides those behind it.
		canvas.SetPixel((i * 53) % 200, (i * 37) % 120, kWhite);
	}
	canvas.Ellipse(120, 40, 180, 100, { 150, 90, 60 });
	canvas.Text(4, 4, "SYNTHETIC", kWhite);
	canvas.Text(4, 14, "SPACE_SM.PCX", kWhite);
	return canvas;
}

Canvas DrawMoon(int number) {
	Canvas canvas(450, 450, kMagenta);
	const Rgb colour = Mix({ 160, 150, 140 }, { 200, 120, 90 }, (number - 1) * 30);
	// Moons 1 to 3 get diameters of 100, 140 and 180. All start at (60, 60), so the largest ends
	// at 240, well above the caption at row 400.
	const int64_t size = 60 + 40 * number;
	canvas.Ellipse(60, 60, 60 + size, 60 + size, colour);
	canvas.Ellipse(80, 90, 100 + size / 4, 110 + size / 4, Darker(colour, 20));
	canvas.Text(60, 400, "SYNTHETIC MOON" + std::to_string(number) + ".PCX", kWhite, 2);
	return canvas;
}

Canvas DrawPlanet(int ocean, int life, int clouds) {
	Canvas canvas(404, 768, kBlack);
	// The levels 1 to 3 give 25, 50 and 75 percent for the sea, and 30, 60 and 90 percent for the
	// land below. A fourth life level would push the blend past 100.
	const Rgb sea = Mix({ 30, 60, 140 }, { 20, 40, 100 }, ocean * 25);
	const Rgb land = Mix({ 150, 110, 70 }, { 60, 140, 60 }, life * 30);
	canvas.Ellipse(20, 200, 383, 563, sea);
	// More ocean means fewer and smaller continents.
	for (int64_t i = 0; i < 4 - ocean; i++) {
		const int64_t x = 80 + i * 70, y = 260 + i * 60;
		canvas.Ellipse(x, y, x + 120 - ocean * 20, y + 90 - ocean * 15, land);
	}
	// Two bands for each cloud level. At level 3 the sixth band runs from row 550 on the left to
	// row 530 on the right.
	for (int64_t band = 0; band < clouds * 2; band++) {
		canvas.Line(60, 300 + band * 50, 340, 280 + band * 50, { 230, 230, 240 }, 5);
	}
	const std::string name = "S" + std::to_string(ocean) + "L" + std::to_string(life) + "C" + std::to_string(clouds);
	CentredText(canvas, 202, 100, name, kWhite, 4);
	CentredText(canvas, 202, 680, "SYNTHETIC", kWhite, 2);
	return canvas;
}

Canvas DrawPsiAttack() {
	// Sixteen frames of 43 × 47 in one row from (2, 394), 2 pixels apart.
	Canvas canvas(1024, 448, { 0, 67, 255 });
	for (int64_t frame = 0; frame < 16; frame++) {
		const int64_t x = 2 + 45 * frame, y = 394;
		// The border lies just outside the frame's own pixels. The gap of two columns holds the
		// right border of one frame, at x + 43, and the left border of the next, at x + 44.
		canvas.Frame(x - 1, y - 1, x + 43, y + 47, { 155, 27, 231 });
		// The radius grows from 3 to 18. The largest burst covers x + 3 to x + 39, so it does not
		// touch the border.
		const int64_t r = 3 + frame;
		canvas.Ellipse(x + 21 - r, y + 23 - r, x + 21 + r, y + 23 + r, Mix({ 255, 230, 120 }, { 200, 40, 200 }, int(frame * 6)));
		canvas.Ellipse(x + 21 - r / 2, y + 23 - r / 2, x + 21 + r / 2, y + 23 + r / 2, { 27, 187, 231 });
	}
	Caption(canvas, 10, 10, "xi.pcx");
	return canvas;
}

Canvas DrawPsiDeath() {
	// Sixteen frames of 100 × 150 in rows of eight from (2, 914), 2 pixels
	// apart; the anchor of each frame is (50, 125).
	Canvas canvas(1024, 1224, kBlack);
	for (int64_t frame = 0; frame < 16; frame++) {
		// Frame 9 is the second of the second row, at (2 + 102, 914 + 152) = (104, 1066).
		const int64_t x = 2 + 102 * (frame % 8), y = 914 + 152 * (frame / 8);
		canvas.Frame(x - 1, y - 1, x + 100, y + 150, { 155, 27, 231 });
		// The radius shrinks from 40 to 10. The ellipse reaches only a third of it below the
		// anchor, so the first frame ends at 125 + 13 = 138 of its 150 rows.
		const int64_t r = 40 - frame * 2;
		canvas.Ellipse(x + 50 - r, y + 125 - r, x + 50 + r, y + 125 + r / 3, Mix({ 255, 120, 60 }, { 80, 20, 120 }, int(frame * 6)));
		// The column above the anchor shrinks with the frames, from 16 * 7 = 112 pixels to 7.
		canvas.Line(x + 50, y + 125, x + 50, y + 125 - (16 - frame) * 7, { 220, 180, 255 }, 3);
	}
	Caption(canvas, 10, 10, "xf.pcx", 3);
	return canvas;
}

struct FactionLook {
	// Must be in lower case: with .pcx and .txt added it is compared with names that have been
	// through Lower.
	const char* stem;
	Rgb colour;
};

// The order counts. DrawFaction picks the key colour by index, so an entry inserted among the
// first seven moves another one to the second key colour, and FactionStems hands out the stems in
// this order.
const FactionLook kFactions[] = {
	{ "gaians", { 40, 160, 60 } },
	{ "hive", { 40, 80, 200 } },
	{ "univ", { 230, 230, 230 } },
	{ "morgan", { 230, 200, 40 } },
	{ "spartans", { 120, 120, 120 } },
	{ "believe", { 230, 140, 40 } },
	{ "peace", { 60, 160, 230 } },
	{ "cyborg", { 150, 200, 250 } },
	{ "pirates", { 40, 200, 200 } },
	{ "drone", { 200, 60, 60 } },
	{ "angels", { 200, 100, 200 } },
	{ "fungboy", { 220, 120, 180 } },
	{ "caretake", { 180, 220, 120 } },
	{ "usurper", { 150, 100, 220 } },
};

Canvas DrawFaction(size_t index) {
	// The first seven factions use one key colour, the others another.
	const Rgb key = index < 7 ? kMagenta : kPurple;
	// The index is not checked and must be below the number of entries; the loop that fills the
	// picture table keeps to that.
	const FactionLook& look = kFactions[index];
	Canvas canvas(640, 768, key);
	// Base pictures: four sizes across, three land rows, then three water
	// rows; cells of 100 × 75 from (1, 1), one pixel apart.
	for (int64_t row = 0; row < 6; row++) {
		for (int64_t size = 0; size < 4; size++) {
			const int64_t x = 1 + 101 * size, y = 1 + 76 * row;
			// Drawn in the gap of one pixel around the cell, so neighbours share a line: x + 100
			// of one cell is x - 1 of the next.
			canvas.Frame(x - 1, y - 1, x + 100, y + 75, kFactionFrame);
			if (row >= 3) {
				canvas.Ellipse(x + 8, y + 40, x + 92, y + 70, { 40, 90, 170 });
			}
			canvas.Ellipse(x + 20, y + 45, x + 80, y + 68, kHalfShadow);
			// The sizes 0 to 3 give half widths of 10, 15, 20 and 25, and the block is twice as
			// high as that. The largest one spans y + 5 to y + 55. The lighter block is inset by
			// two pixels, which leaves a dark border.
			const int64_t half = 10 + 5 * size;
			canvas.Fill(x + 50 - half, y + 55 - 2 * half, x + 50 + half, y + 55, Darker(look.colour));
			canvas.Fill(x + 52 - half, y + 57 - 2 * half, x + 48 + half, y + 53, look.colour);
			canvas.Text(x + 3, y + 3, std::to_string(size) + "/" + std::to_string(row), kBlack);
		}
	}
	// The colour swatches the engine reads the faction's colours from.
	canvas.Fill(0, 736, 15, 743, look.colour);
	canvas.Fill(0, 744, 15, 751, Darker(look.colour, 50));
	canvas.Fill(0, 752, 15, 759, Lighter(look.colour, 30));
	canvas.Fill(0, 760, 15, 767, Darker(look.colour, 75));
	canvas.Fill(152, 744, 167, 751, Mix(look.colour, { 255, 0, 0 }, 20));
	canvas.Fill(152, 752, 167, 759, Mix(look.colour, { 0, 0, 255 }, 20));
	canvas.Fill(428, 740, 443, 747, Mix(look.colour, { 0, 255, 0 }, 20));
	canvas.Text(420, 10, Upper(look.stem), kWhite, 3);
	canvas.Text(420, 40, "SYNTHETIC", kWhite, 2);
	return canvas;
}

Canvas DrawFacility(const std::string& name, const Rgb& colour) {
	Canvas canvas(216, 216, kPurple);
	canvas.Ellipse(10, 150, 205, 210, { 60, 60, 60 });
	Box(canvas, 50, 60, 165, 180, colour);
	Box(canvas, 80, 30, 135, 60, Lighter(colour));
	CentredText(canvas, 108, 120, Upper(name), kBlack, 2);
	canvas.Text(4, 4, "SYNTHETIC", kWhite);
	return canvas;
}

const std::map<std::string, std::function<Canvas()>>& Pictures() {
	// Built once, on the first call, and then shared. The map is allocated and not deleted, so
	// references to it remain valid even while other static objects are destroyed at exit.
	static const auto* pictures = [] {
		auto* map = new std::map<std::string, std::function<Canvas()>>{
			{ "palette.pcx", DrawPaletteSheet },
			{ "interface.pcx", DrawInterface },
			{ "jackal.pcx", DrawJackal },
			{ "icons.pcx", DrawIcons },
			{ "newicons.pcx", DrawNewIcons },
			{ "aliencit.pcx", DrawAlienCitizens },
			{ "flags.pcx", DrawFlags },
			{ "units.pcx", DrawUnits },
			{ "texture.pcx", DrawTerrain },
			{ "ter1.pcx", DrawTerrainSprites },
			{ "console_x.pcx", DrawConsoleX },
			{ "console_x2_a.pcx", DrawConsoleX2 },
			{ "console2_a.pcx", DrawConsole },
			{ "logo.pcx", DrawLogo },
			{ "openinga.pcx", DrawOpening },
			{ "space_sm.pcx", DrawSpaceSmall },
			{ "xi.pcx", DrawPsiAttack },
			{ "xf.pcx", DrawPsiDeath },
			{ "facs/fac001.pcx", [] { return DrawFacility("fac001", { 170, 150, 90 }); } },
			{ "facs/fac003.pcx", [] { return DrawFacility("fac003", { 90, 160, 110 }); } },
			{ "facs/fac038.pcx", [] { return DrawFacility("fac038", { 200, 190, 60 }); } },
		};
		// The lambdas here and below capture by value, since they run long after the loop
		// variables are gone.
		for (int n = 1; n <= 3; n++) {
			(*map)["moon" + std::to_string(n) + ".pcx"] = [n] { return DrawMoon(n); };
		}
		// The levels run from 1 to 3, from s1l1c1.pcx to s3l3c3.pcx. DrawPlanet relies on that
		// range to keep its blends below 100 percent and to draw at least one continent.
		for (int s = 1; s <= 3; s++) {
			for (int l = 1; l <= 3; l++) {
				for (int c = 1; c <= 3; c++) {
					const std::string name = "s" + std::to_string(s) + "l" + std::to_string(l) + "c" + std::to_string(c) + ".pcx";
					(*map)[name] = [s, l, c] { return DrawPlanet(s, l, c); };
				}
			}
		}
		for (size_t i = 0; i < std::size(kFactions); i++) {
			(*map)[std::string(kFactions[i].stem) + ".pcx"] = [i] { return DrawFaction(i); };
		}
		return map;
	}();
	return *pictures;
}

// The table keys are in lower case, so passing a requested name through this makes the lookup
// ignore ASCII case.
std::string Lower(std::string text) {
	for (auto& c : text) {
		if (c >= 'A' && c <= 'Z') {
			c = static_cast<char>(c - 'A' + 'a');
		}
	}
	return text;
}

std::vector<uint8_t> Bytes(const std::string& text) {
	// The braces pick the constructor for an iterator range, because string iterators do not
	// convert to bytes. No terminating null is added.
	return { text.begin(), text.end() };
}

std::vector<uint8_t> ReadFont(const std::string& file) {
	const std::string path = std::string(TORVIN_DEJAVU_DIR) + "/" + file;
	std::ifstream in(path, std::ios::binary);
	// A font that cannot be opened ends the request with an exception that names the path, rather
	// than giving empty content.
	if (!in) {
		throw std::runtime_error("cannot read font " + path + " (package fonts-dejavu-core)");
	}
	return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

std::vector<uint8_t> FactionText(const FactionLook& look) {
	// Legacy text files use CR LF line ends; sections run from a "#NAME"
	// header to "#END".
	const std::string name = Upper(look.stem);
	std::string text;
	// Adds the line end itself, so the callers pass bare text and the last line is ended like the
	// others.
	auto line = [&text](const std::string& content) {
		text += content + "\r\n";
	};
	line("; Synthetic faction file written by the TORVIN installation generator.");
	line("");
	line("#" + name);
	// For the stem gaians this section reads "#GAIANS", then "GAIANS, synthetic faction, gaians",
	// then "#END".
	line(name + ", synthetic faction, " + look.stem);
	line("#END");
	line("");
	line("#BASES");
	// Numbered from 1. The sea bases below carry "Sea" in their names, so no name occurs in both
	// lists.
	for (int i = 1; i <= 12; i++) {
		line(name + " Base " + std::to_string(i));
	}
	line("#END");
	line("");
	line("#WATERBASES");
	for (int i = 1; i <= 6; i++) {
		line(name + " Sea Base " + std::to_string(i));
	}
	line("#END");
	line("");
	line("#BLURBS");
	line("Nothing of the legacy game is in this file.");
	line("#END");
	return Bytes(text);
}

}  // namespace

// Returns the stems in table order. The list is built on the first call and the reference stays
// valid until static objects are destroyed.
const std::vector<std::string>& FactionStems() {
	static const std::vector<std::string> stems = [] {
		std::vector<std::string> result;
		for (const auto& look : kFactions) {
			result.push_back(look.stem);
		}
		return result;
	}();
	return stems;
}

Canvas DrawPicture(const std::string& name) {
	// A name that is not a picture makes at throw std::out_of_range, even when it is a sound or
	// font that MakeFileContent knows.
	return Pictures().at(Lower(name))();
}

// Names are compared whole after lower-casing, including a directory part: "FACS/FAC001.PCX" is
// found, "fac001.pcx" is not. An unknown name throws instead of returning empty content, so a
// missing entry shows up at once.
std::vector<uint8_t> MakeFileContent(const std::string& name) {
	const std::string key = Lower(name);
	const auto picture = Pictures().find(key);
	if (picture != Pictures().end()) {
		return EncodePcx(picture->second());
	}

	struct Sound {
		// Has to be written in lower case with its extension, or the comparison with the lowered
		// key cannot match.
		const char* name;
		double seconds, from_hz, to_hz, volume;
	};
	static const Sound sounds[] = {
		{ "opening menu.wav", 2.0, 220, 330, 0.3 },
		{ "ok.wav", 0.12, 880, 880, 0.5 },
		{ "menu up.wav", 0.25, 400, 800, 0.5 },
		{ "menu down.wav", 0.25, 800, 400, 0.5 },
		{ "menu out.wav", 0.3, 600, 300, 0.5 },
		{ "amenu2.wav", 0.2, 500, 700, 0.5 },
		{ "mmenu.wav", 0.3, 300, 500, 0.5 },
		{ "cpu turn complete.wav", 0.6, 660, 990, 0.5 },
		{ "cpu please don't go.wav", 1.0, 300, 200, 0.5 },
		{ "psi attack.wav", 0.4, 1200, 300, 0.5 },
		{ "psi blow.wav", 0.8, 200, 60, 0.6 },
	};
	for (const auto& sound : sounds) {
		if (key == sound.name) {
			return EncodeWav(MakeTone(sound.seconds, sound.from_hz, sound.to_hz, sound.volume));
		}
	}

	// The narrow Arial family of the legacy game becomes DejaVu Sans
	// Condensed, the plain one DejaVu Sans.
	static const std::pair<const char*, const char*> fonts[] = {
		{ "arialn.ttf", "DejaVuSansCondensed.ttf" },
		{ "arialnb.ttf", "DejaVuSansCondensed-Bold.ttf" },
		{ "arialnbi.ttf", "DejaVuSansCondensed-BoldOblique.ttf" },
		{ "arialni.ttf", "DejaVuSansCondensed-Oblique.ttf" },
		{ "arialr.ttf", "DejaVuSans.ttf" },
		{ "arialb.ttf", "DejaVuSans-Bold.ttf" },
		{ "ariali.ttf", "DejaVuSans-Oblique.ttf" },
	};
	for (const auto& font : fonts) {
		if (key == font.first) {
			return ReadFont(font.second);
		}
	}

	// Only the text files are left to match here; a faction's picture was already answered from
	// the picture table.
	for (const auto& look : kFactions) {
		if (key == std::string(look.stem) + ".txt") {
			return FactionText(look);
		}
	}

	if (key == "vendra.exe" || key == "vendrax.exe") {
		return Bytes("MZ synthetic marker of the TORVIN installation generator; not a program.\n");
	}
	// The four names share one script, which ends with status 1, so running it reports failure.
	if (key == "nebu" || key == "nebux" || key == "nebu.sh" || key == "nebux.sh") {
		return Bytes("#!/bin/sh\n# Synthetic marker of the TORVIN installation generator.\nexit 1\n");
	}
	// Reports the name as it was requested, not the lowered key.
	throw std::out_of_range("the installation generator knows no file " + name);
}

}  // namespace synthinstall
