#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "types/Color.h"

namespace types {
namespace texture {

class Texture;

// Applies a chain of pixel filters to a working copy of a texture, leaving
// the texture itself alone. The copy holds float channels (byte / 255) and is
// made on the first filter; GetTexture turns it back into bytes.
class Filter {
public:
	explicit Filter(Texture* source);

	uint64_t GetWidth() const { return m_width; }
	uint64_t GetHeight() const { return m_height; }

	// Pixels with alpha above 0 that are not pure black become
	// pixel * (1 - intensity) + color * intensity, on all four channels.
	void Tint(const Color& color, float intensity);
	// Keeps the rectangle with both corners included; throws
	// std::runtime_error for one outside the current size.
	void Crop(uint64_t x1, uint64_t y1, uint64_t x2, uint64_t y2);
	// New (x, y) is old (y, x).
	void Rotate();
	void FlipV();
	void FlipH();
	// Red, green and blue times value; the conversion back caps them at 1.
	void Contrast(float value);

	// {the source, false} when no filter ran; otherwise {a new texture of the
	// current size, true}, which the caller owns.
	std::pair<Texture*, bool> GetTexture() const;

private:
	void Prepare();
	// The w x h pixels of the source at (x1, y1) as working pixels.
	void Convert(uint64_t x1, uint64_t y1, uint64_t w, uint64_t h, std::vector<Color::rgba_t>& out) const;

	Texture* const m_source;
	uint64_t m_width;
	uint64_t m_height;
	bool m_is_prepared = false;
	std::vector<Color::rgba_t> m_pixels;
};

}  // namespace texture
}  // namespace types
