/*
 * Runs pixel filters on a float copy of a source texture. Each filter first calls Prepare, which
 * converts the whole source once, except Crop, which can convert just its rectangle. The filters
 * then change m_pixels, and those that change the shape keep m_width and m_height in step with it,
 * as rows are found by y * m_width. The source is not owned and must outlive the filter.
 */
#include "types/texture/Filter.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "types/texture/Texture.h"

namespace types {
namespace texture {

Filter::Filter(Texture* source)
	: m_source(source)
	, m_width(source->GetWidth())
	, m_height(source->GetHeight()) {}

void Filter::Convert(uint64_t x1, uint64_t y1, uint64_t w, uint64_t h, std::vector<Color::rgba_t>& out) const {
	out.resize(w * h);
	// Row by row through the texture's own reads, which refuse a texture that
	// holds no pixels and reach those it keeps in pieces.
	std::vector<uint32_t> row(w);
	for (uint64_t y = 0; y < h; y++) {
		m_source->CopyPixels(x1, y1 + y, x1 + w, y1 + y + 1, row.data());
		for (uint64_t x = 0; x < w; x++) {
			Color::RGBAToValue(row[x], out[y * w + x]);
		}
	}
}

void Filter::Prepare() {
	if (m_is_prepared) {
		return;
	}
	if (!m_source->IsEmpty()) {
		Convert(0, 0, m_width, m_height, m_pixels);
	}
	// Set for an empty source too, so that GetTexture still returns a new texture after a filter
	// ran.
	m_is_prepared = true;
}

void Filter::Tint(const Color& color, float intensity) {
	Prepare();
	const Color::rgba_t& c = color.GetValue();
	const Color::rgba_t t(c.r * intensity, c.g * intensity, c.b * intensity, c.a * intensity);
	const float keep = 1.0f - intensity;
	for (Color::rgba_t& p : m_pixels) {
		// At intensity 0.25, a red of 0.8 tinted with 0.4 becomes 0.8 * 0.75 + 0.1 = 0.7.
		if (p.a > 0.0f && (p.r > 0.0f || p.g > 0.0f || p.b > 0.0f)) {
			p = Color::rgba_t(p.r * keep + t.r, p.g * keep + t.g, p.b * keep + t.b, p.a * keep + t.a);
		}
	}
}

void Filter::Crop(uint64_t x1, uint64_t y1, uint64_t x2, uint64_t y2) {
	if (x2 < x1 || y2 < y1 || x2 >= m_width || y2 >= m_height) {
		throw std::runtime_error("filter crop out of range ( " + std::to_string(x1) + ", " + std::to_string(y1) +
			" - " + std::to_string(x2) + ", " + std::to_string(y2) + " in " + std::to_string(m_width) + "x" +
			std::to_string(m_height) + " )");
	}
	// Both corners count: x from 2 to 5 is 4 pixels wide.
	const uint64_t w = x2 - x1 + 1;
	const uint64_t h = y2 - y1 + 1;
	std::vector<Color::rgba_t> cropped;
	if (m_is_prepared) {
		cropped.resize(w * h);
		for (uint64_t y = 0; y < h; y++) {
			const Color::rgba_t* row = m_pixels.data() + (y1 + y) * m_width + x1;
			std::copy(row, row + w, cropped.data() + y * w);
		}
	} else if (!m_source->IsEmpty()) {
		// A crop first in the chain (the usual case: a small region of a large
		// legacy image) converts only the region, not the whole source.
		Convert(x1, y1, w, h, cropped);
	}
	// Keeps a later filter from calling Convert on the whole source and overwriting the crop. The
	// sizes change last because the copy above finds its rows by the old width.
	m_is_prepared = true;
	m_pixels = std::move(cropped);
	m_width = w;
	m_height = h;
}

void Filter::Rotate() {
	Prepare();
	std::vector<Color::rgba_t> rotated(m_pixels.size());
	for (uint64_t y = 0; y < m_height && !m_pixels.empty(); y++) {
		for (uint64_t x = 0; x < m_width; x++) {
			// In a 3x2 image, pixel (1, 0) moves from index 1 to 1 * 2 + 0 = 2, which is (0, 1) in
			// the 2x3 result.
			rotated[x * m_height + y] = m_pixels[y * m_width + x];
		}
	}
	m_pixels = std::move(rotated);
	std::swap(m_width, m_height);
}

void Filter::FlipV() {
	Prepare();
	// With a height of 0, m_height - 1 below would wrap to a huge row number.
	if (m_pixels.empty()) {
		return;
	}
	for (uint64_t top = 0, bottom = m_height - 1; top < bottom; top++, bottom--) {
		std::swap_ranges(m_pixels.begin() + top * m_width, m_pixels.begin() + (top + 1) * m_width,
			m_pixels.begin() + bottom * m_width);
	}
}

void Filter::FlipH() {
	Prepare();
	if (m_pixels.empty()) {
		return;
	}
	for (uint64_t y = 0; y < m_height; y++) {
		std::reverse(m_pixels.begin() + y * m_width, m_pixels.begin() + (y + 1) * m_width);
	}
}

// Nothing is capped between filters: 0.8 times 2 is kept as 1.6, and a following 0.5 brings back
// 0.8.
void Filter::Contrast(float value) {
	Prepare();
	for (Color::rgba_t& p : m_pixels) {
		p.r *= value;
		p.g *= value;
		p.b *= value;
	}
}

// After a filter, each call builds another texture, and the working pixels stay, so the chain can
// go on.
std::pair<Texture*, bool> Filter::GetTexture() const {
	if (!m_is_prepared) {
		return { m_source, false };
	}
	auto* texture = new Texture(m_width, m_height, 0);
	unsigned char* bitmap = texture->GetBitmap();
	if (bitmap) {
		for (size_t i = 0; i < m_pixels.size(); i++) {
			uint32_t rgba;
			Color::ValueToRGBA(m_pixels[i], rgba);
			std::memcpy(bitmap + i * 4, &rgba, 4);
		}
	}
	return { texture, true };
}

}  // namespace texture
}  // namespace types
