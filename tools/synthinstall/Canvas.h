#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace synthinstall {

struct Rgb {
	uint8_t r;
	uint8_t g;
	uint8_t b;
	bool operator==(const Rgb& other) const = default;
};

// An 8-bit paletted picture to draw plain synthetic art on. Colours are given
// as RGB and entered into the palette on first use; more than 256 distinct
// colours in one picture is an error.
class Canvas {
public:
	Canvas(uint32_t width, uint32_t height, const Rgb& background);

	uint32_t GetWidth() const { return m_width; }
	uint32_t GetHeight() const { return m_height; }
	const std::vector<uint8_t>& GetPixels() const { return m_pixels; }
	const std::vector<Rgb>& GetPalette() const { return m_palette; }

	uint8_t GetIndex(const Rgb& colour);
	Rgb GetPixel(uint32_t x, uint32_t y) const;

	// Rectangles are inclusive of both corners, like the regions the engine
	// cuts; whatever falls outside the picture is clipped.
	void SetPixel(int64_t x, int64_t y, const Rgb& colour);
	void Fill(int64_t x1, int64_t y1, int64_t x2, int64_t y2, const Rgb& colour);
	void Frame(int64_t x1, int64_t y1, int64_t x2, int64_t y2, const Rgb& colour);
	void Ellipse(int64_t x1, int64_t y1, int64_t x2, int64_t y2, const Rgb& colour);
	void Diamond(int64_t x1, int64_t y1, int64_t x2, int64_t y2, const Rgb& colour);
	void Line(int64_t x1, int64_t y1, int64_t x2, int64_t y2, const Rgb& colour, int64_t thickness = 1);
	void Checker(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t step, const Rgb& colour);

	// Upper-case block letters, digits and a little punctuation, 5 × 7 cells
	// scaled by the factor; other characters are drawn as blanks.
	void Text(int64_t x, int64_t y, const std::string& text, const Rgb& colour, int64_t scale = 1);
	static int64_t TextWidth(const std::string& text, int64_t scale = 1);

private:
	void Put(int64_t x, int64_t y, uint8_t index);

	uint32_t m_width;
	uint32_t m_height;
	std::vector<uint8_t> m_pixels;
	std::vector<Rgb> m_palette;
};

}  // namespace synthinstall
