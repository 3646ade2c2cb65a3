#include "types/texture/Texture.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/ObjectLink.h"
#include "engine/Engine.h"
#include "game/backend/map/Consts.h"
#include "graphics/Graphics.h"
#include "types/Color.h"
#include "util/Perlin.h"
#include "util/random/Random.h"

// Pixels are read and written as 32-bit words whose low byte is red.
static_assert(std::endian::native == std::endian::little, "textures assume a little-endian host");

namespace types {
namespace texture {

namespace {

// The low 8 bits of the integer part. Values a 32-bit integer cannot hold
// (and NaN) give 0 rather than undefined behaviour.
inline uint32_t TruncByte(float v) {
	if (!(std::fabs(v) < 2147483648.0f)) {
		return 0;
	}
	return static_cast<uint32_t>(static_cast<int32_t>(v)) & 0xffu;
}

inline uint32_t TruncByte(double v) {
	if (!(std::fabs(v) < 9223372036854775808.0)) {
		return 0;
	}
	return static_cast<uint32_t>(static_cast<int64_t>(v)) & 0xffu;
}

inline uint32_t Channel(uint32_t rgba, int k) {
	return (rgba >> (8 * k)) & 0xffu;
}

std::string Num(uint64_t v) {
	return std::to_string(v);
}

std::runtime_error SizeMismatch(const char* what, int64_t stored, uint64_t own) {
	return std::runtime_error(std::string(what) + " ( " + std::to_string(stored) + " != " + Num(own) + " )");
}

uint64_t BitmapSizeOf(uint64_t width, uint64_t height) {
	if (width && height && (width > UINT64_MAX / 4 / height)) {
		throw std::runtime_error("texture size too large ( " + Num(width) + "x" + Num(height) + " )");
	}
	return width * height * 4;
}

// Brings a sample position into [0, n) by whole periods, as if n were added
// or subtracted as often as needed. Jittered samples stay within a few
// periods of the block and mostly above 0, so a few subtractions beat a
// division.
inline int64_t WrapInto(float v, int64_t n) {
	if (!(v > -9.2e18f && v < 9.2e18f)) {
		return 0;
	}
	int64_t p = static_cast<int64_t>(v);
	if (v >= 0.0f) {
		// Truncation is the floor here.
		if (p < n) {
			return p;
		}
		if (p < 4 * n) {
			do {
				p -= n;
			} while (p >= n);
			return p;
		}
		return p % n;
	}
	// The floor, without a library call: a float this large is whole.
	if (static_cast<float>(p) > v) {
		p--;
	}
	p %= n;
	return p < 0 ? p + n : p;
}

// Each channel the low 8 bits of the integer part of a * fa + b * fb. The
// vector form rounds every step as the scalar one does, and its conversion
// gives 0x80000000, low byte 0, where TruncByte gives 0.
inline uint32_t Mix(uint32_t a, float fa, uint32_t b, float fb) {
#if defined(__SSE2__)
	const __m128i zero = _mm_setzero_si128();
	const __m128 va = _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(a)), zero), zero));
	const __m128 vb = _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(b)), zero), zero));
	const __m128 sum = _mm_add_ps(_mm_mul_ps(va, _mm_set1_ps(fa)), _mm_mul_ps(vb, _mm_set1_ps(fb)));
	__m128i v = _mm_and_si128(_mm_cvttps_epi32(sum), _mm_set1_epi32(0xff));
	v = _mm_packs_epi32(v, v);
	v = _mm_packus_epi16(v, v);
	return static_cast<uint32_t>(_mm_cvtsi128_si32(v));
#else
	uint32_t v = 0;
	for (int k = 0; k < 4; k++) {
		v |= TruncByte(static_cast<float>(Channel(a, k)) * fa + static_cast<float>(Channel(b, k)) * fb) << (8 * k);
	}
	return v;
#endif
}

// Scratch space of a call: inline when small, as every terrain cell is.
template <typename T>
class small_buffer_t {
public:
	T* Get(size_t n) {
		if (n <= kInline) {
			return m_inline;
		}
		m_heap.resize(n);
		return m_heap.data();
	}

private:
	static constexpr size_t kInline = 512;
	T m_inline[kInline];
	std::vector<T> m_heap;
};

// Everything the pixel loop of AddFrom reads, prepared once per call.
struct composite_t {
	const uint32_t* from;
	uint64_t from_width;
	uint32_t* to;
	uint64_t to_width;
	int64_t W, H, cx, cy;
	uint64_t x1, y1, x2, y2, dest_x, dest_y;
	uint8_t rotate;
	bool mirror_x, mirror_y, merge, invert, over_existing, partial;
	float alpha, rest;
	uint32_t alpha_byte;
	// Offset -> shifted offset; null without the shift.
	int64_t* shift_x = nullptr;
	int64_t* shift_y = nullptr;
	// Rounded corners and frayed edges.
	bool corners, round_bl, round_tl, round_tr, round_br, has_border, edges;
	add_flag_t edge_flags;
	float radius, amplitude, threshold, border_reach, sure_inside;
	const int64_t* rows;
	const int64_t* cols;
	util::Perlin* perlin;
	// The border colour's share of each channel, and the source's.
	float border_part[4];
	float keep;
	// Jitter.
	util::random::Random* random;
	float ja, jb, jc, jd, bx, ox, oy;
	// Fades: the difference is ga * sx + gb * sy + gk; the table holds the
	// factor and its complement per difference.
	int64_t ga = 0, gb = 0, gk = 0;
	const float* fades = nullptr;
	// A difference of 0 leaves the pixel as it is.
	bool flat_unchanged = true;
};

// Whether the pixel at loop position (i, j), offset (sx, sy), is written,
// and with the border colour: the rounded quadrants, then the edge strips,
// which decide over them.
inline void Shape(const composite_t& c, const int64_t i, const int64_t j, const int64_t sx, const int64_t sy,
	bool& inside, bool& border) {
	// The border noise of this pixel, sampled once when first needed.
	float noise = 0.0f;
	bool have_noise = false;
	const auto border_noise = [&]() {
		if (!have_noise) {
			noise = c.perlin->Noise(static_cast<float>(4 * j), static_cast<float>(4 * i), 1.5f);
			have_noise = true;
		}
		return noise;
	};
	const int64_t cx = c.cx;
	const int64_t cy = c.cy;
	if (c.corners &&
		((c.round_bl && sx <= cx && sy >= cy) || (c.round_tl && sx <= cx && sy <= cy) ||
			(c.round_tr && sx >= cx && sy <= cy) || (c.round_br && sx >= cx && sy >= cy))) {
		const float ddx = static_cast<float>(sx) - static_cast<float>(cx);
		const float ddy = static_cast<float>(sy) - static_cast<float>(cy);
		const float dist =
			static_cast<float>(std::sqrt(static_cast<double>(ddx) * ddx + static_cast<double>(ddy) * ddy));
		if (!c.has_border) {
			inside = dist <= c.radius;
		} else if (dist < c.sure_inside) {
			// e never exceeds dist: inside, short of the band.
			inside = true;
		} else {
			const float v = ((border_noise() + 1.0f) * 0.5f) * c.amplitude;
			const float root = static_cast<float>(std::sqrt(static_cast<double>(2.0f * v * v)));
			const float e = std::min(c.amplitude * 0.5f + (dist - root), dist);
			inside = e <= c.radius;
			border = e >= c.radius - c.threshold;
		}
	}
	if (!c.edges) {
		return;
	}
	static constexpr add_flag_t kSides[4] = { AM_EDGE_LEFT, AM_EDGE_TOP, AM_EDGE_RIGHT, AM_EDGE_BOTTOM };
	for (int side = 0; side < 4; side++) {
		if (!(c.edge_flags & kSides[side])) {
			continue;
		}
		const bool by_row = side == 0 || side == 2;
		const int64_t* profile = by_row ? c.rows : c.cols;
		const int64_t size = by_row ? c.H : c.W;
		const int64_t at = by_row ? i : j;
		const int64_t p = side == 0 ? j : side == 1 ? i : side == 2 ? c.W - j : c.H - i;
		const int64_t d = profile[at];
		if (p < d) {
			// Inside the strip: the corner result stands.
			return;
		}
		if (c.has_border) {
			const int64_t before = at > 0 ? profile[at - 1] : 0;
			const int64_t after = at + 1 < size ? profile[at + 1] : 0;
			const float fp = static_cast<float>(p);
			const float fd = static_cast<float>(d);
			if ((before != 0 && before >= p) || (after != 0 && after >= p) ||
				(d != 0 && fp < fd + c.border_reach &&
					fp < ((border_noise() + 1.0f) * 0.5f) * c.amplitude + fd)) {
				inside = true;
				border = true;
				return;
			}
		}
	}
	inside = false;
}

// The pixel loop: rows of the block in order, each pixel read from the
// source and written before the next, so a copy within one texture sees
// what it already wrote.
template <bool kJitter, bool kShaped, bool kGradient>
void CompositeBlock(const composite_t& block) {
	// A copy of its own, which the pixel writes cannot touch, so its values
	// stay in registers.
	const composite_t c = block;
	const int64_t W = c.W;
	const int64_t H = c.H;
	const int64_t to_width = static_cast<int64_t>(c.to_width);
	float ox = c.ox;
	float oy = c.oy;
	const float step_low = 1.0f - c.ja;
	const float step_high = 1.0f + c.jb;
	const float row_low = 1.0f - c.jc;
	const float row_high = 1.0f + c.jd;
	const bool steady = step_low >= 0.0f && step_high <= 2.0f;
	// With jitter, the source column of every pixel of a row, found before
	// the row is written: the draws come in their order (one step per pixel,
	// then the start of the next row), and apart from the pixel writes the
	// generator's state stays in registers.
	small_buffer_t<int64_t> column_buffer;
	int64_t* columns = kJitter ? column_buffer.Get(static_cast<size_t>(W)) : nullptr;

	for (int64_t i = 0; i < H; i++) {
		const int64_t py = kJitter ? WrapInto(oy, H) : i;
		if constexpr (kJitter) {
			util::random::Random& random = *c.random;
			if (steady && ox >= 0.0f && ox < 1e9f) {
				// The row's samples only grow, by at most 2 a pixel, from a
				// small start: each is a plain truncation, rarely past two
				// periods.
				for (int64_t j = 0; j < W; j++) {
					int64_t p = static_cast<int64_t>(ox);
					if (p >= W) {
						p -= W;
						if (p >= W) {
							p %= W;
						}
					}
					columns[j] = p;
					ox = ox + random.GetFloat(step_low, step_high);
				}
			} else {
				for (int64_t j = 0; j < W; j++) {
					columns[j] = WrapInto(ox, W);
					ox = ox + random.GetFloat(step_low, step_high);
				}
			}
			ox = c.bx + random.GetFloat(-c.ja, c.jb);
			oy = oy + random.GetFloat(row_low, row_high);
		}
		// Offsets of the row's first pixel and their step per pixel.
		int64_t sx0, sy0, dsx, dsy;
		switch (c.rotate) {
			case 0:
				sx0 = 0, dsx = 1, sy0 = i, dsy = 0;
				break;
			case 1:
				sx0 = H - 1 - i, dsx = 0, sy0 = 0, dsy = 1;
				break;
			case 2:
				sx0 = W - 1, dsx = -1, sy0 = H - 1 - i, dsy = 0;
				break;
			default:
				sx0 = i, dsx = 0, sy0 = W - 1, dsy = -1;
				break;
		}
		// Source pixel px of the row is src[src_dir * px].
		const uint32_t* src =
			c.from + (c.mirror_y ? c.y2 - py : c.y1 + py) * c.from_width + (c.mirror_x ? c.x2 : c.x1);
		const int64_t src_dir = c.mirror_x ? -1 : 1;
		// Unshifted, the destination moves by a fixed step along the row.
		int64_t dst = static_cast<int64_t>(c.dest_y + sy0) * to_width + static_cast<int64_t>(c.dest_x) + sx0;
		const int64_t dst_step = dsy * to_width + dsx;

		for (int64_t j = 0; j < W; j++, dst += dst_step) {
			int64_t sx = 0;
			int64_t sy = 0;
			if constexpr (kShaped || kGradient) {
				sx = sx0 + dsx * j;
				sy = sy0 + dsy * j;
			}
			bool inside = true;
			bool border = false;
			uint32_t* target = c.to + dst;
			if constexpr (kShaped) {
				if (c.shift_x) {
					sx = c.shift_x[sx];
				}
				if (c.shift_y) {
					sy = c.shift_y[sy];
				}
				Shape(c, i, j, sx, sy, inside, border);
				target = c.to + static_cast<int64_t>(c.dest_y + sy) * to_width + static_cast<int64_t>(c.dest_x) + sx;
			}
			if (inside && c.over_existing && (*target >> 24) == 0) {
				inside = false;
			}
			if (inside == c.invert) {
				continue;
			}

			// 3. Writing the pixel.
			int64_t d = 0;
			if constexpr (kGradient) {
				d = std::max<int64_t>(0, c.ga * sx + c.gb * sy + c.gk);
				if (d == 0 && c.flat_unchanged) {
					continue;
				}
			}
			uint32_t s = src[src_dir * (kJitter ? columns[j] : j)];
			if (c.merge && s < 0x01000000u) {
				continue;
			}
			if (kShaped && border) {
				uint32_t mixed = 0;
				for (int k = 0; k < 4; k++) {
					mixed |= TruncByte(c.border_part[k] + static_cast<float>(Channel(s, k)) * c.keep) << (8 * k);
				}
				s = mixed;
			}
			if constexpr (kGradient) {
				*target = Mix(s, c.fades[2 * d], *target, c.fades[2 * d + 1]);
			} else if (!c.partial) {
				*target = s;
			} else if (c.merge) {
				*target = Mix(s, c.alpha, *target, c.rest);
			} else {
				*target = (s & 0x00ffffffu) | (c.alpha_byte << 24);
			}
		}
	}
}

}  // namespace

Texture::Texture(uint32_t flags)
	: m_flags(flags) {}

Texture::Texture(const std::string& name, uint64_t width, uint64_t height, uint32_t flags)
	: m_flags(flags)
	, m_name(name) {
	if (width && height) {
		Allocate(width, height);
		FullUpdate();
	}
}

Texture::Texture(uint64_t width, uint64_t height, uint32_t flags)
	: Texture("", width, height, flags) {}

Texture::Texture(unsigned char* bitmap, const std::string& name, uint64_t width, uint64_t height, uint32_t flags)
	: m_flags(flags)
	, m_name(name) {
	if (width && height) {
		if (!bitmap) {
			throw std::runtime_error("texture bitmap is missing");
		}
		m_bitmap_size = BitmapSizeOf(width, height);
		m_bitmap = bitmap;
		m_owns_bitmap = false;
		m_width = width;
		m_height = height;
		m_aspect_ratio = static_cast<float>(height / width);
		FullUpdate();
	}
}

Texture::Texture(pixels_elsewhere_t, const std::string& name, uint64_t width, uint64_t height, uint32_t flags)
	: m_flags(flags)
	, m_name(name) {
	if (width && height) {
		m_bitmap_size = BitmapSizeOf(width, height);
		m_width = width;
		m_height = height;
		m_aspect_ratio = static_cast<float>(height / width);
		FullUpdate();
	}
}

Texture::~Texture() {
	if (g_engine && g_engine->GetGraphics()) {
		g_engine->GetGraphics()->UnloadTexture(this);
	}
	ReplaceBitmap(nullptr);
	if (m_link) {
		m_link->MarkRemoved();
	}
}

void Texture::Allocate(uint64_t width, uint64_t height) {
	const uint64_t size = BitmapSizeOf(width, height);
	auto* bitmap = static_cast<unsigned char*>(std::calloc(size, 1));
	if (!bitmap) {
		throw std::bad_alloc();
	}
	ReplaceBitmap(bitmap);
	m_width = width;
	m_height = height;
	m_bitmap_size = size;
	m_aspect_ratio = static_cast<float>(height / width);
}

void Texture::ReplaceBitmap(unsigned char* bitmap) {
	if (m_owns_bitmap) {
		std::free(m_bitmap);
	}
	m_bitmap = bitmap;
	m_owns_bitmap = true;
	m_released = false;
}

void Texture::CheckNotReleased() const {
	if (m_released) {
		throw NoPixels();
	}
}

Texture* Texture::FromColor(const Color& color) {
	auto* texture = new Texture("FromColor", 1, 1, 0);
	texture->SetPixel(0, 0, color);
	return texture;
}

const uint32_t* Texture::ReadBlock(uint64_t x, uint64_t y, uint64_t, uint64_t, uint64_t* stride) const {
	*stride = m_width;
	return m_bitmap ? Pixels() + y * m_width + x : nullptr;
}

uint32_t* Texture::WriteBlock(uint64_t x, uint64_t y, uint64_t, uint64_t, uint64_t* stride) {
	*stride = m_width;
	return m_bitmap ? Pixels() + y * m_width + x : nullptr;
}

void Texture::TakeDescription(const Texture& other) {
	m_name = other.m_name;
	m_aspect_ratio = other.m_aspect_ratio;
	m_is_region = other.m_is_region;
}

void Texture::CheckPixel(uint64_t x, uint64_t y) const {
	if (x >= m_width || y >= m_height) {
		throw std::runtime_error("texture pixel out of range ( " + Num(x) + ", " + Num(y) + " in " +
			Num(m_width) + "x" + Num(m_height) + " )");
	}
}

void Texture::CheckRect(uint64_t x1, uint64_t y1, uint64_t x2, uint64_t y2) const {
	if (x2 < x1 || y2 < y1) {
		return;
	}
	if (x2 >= m_width || y2 >= m_height) {
		throw std::runtime_error("texture rectangle out of range ( " + Num(x1) + ", " + Num(y1) + " - " +
			Num(x2) + ", " + Num(y2) + " in " + Num(m_width) + "x" + Num(m_height) + " )");
	}
}

void Texture::CheckSourceCovers(const Texture* source) const {
	if (!source) {
		throw std::runtime_error("texture source is missing");
	}
	if (IsEmpty()) {
		return;
	}
	if (source->m_width < m_width || source->m_height < m_height || !source->m_bitmap) {
		throw std::runtime_error("texture source too small ( " + Num(source->m_width) + "x" +
			Num(source->m_height) + " < " + Num(m_width) + "x" + Num(m_height) + " )");
	}
}

bool Texture::Resize(uint64_t width, uint64_t height) {
	if (width == m_width && height == m_height) {
		return false;
	}
	if (width && height) {
		Allocate(width, height);
	} else {
		ReplaceBitmap(nullptr);
		m_width = width;
		m_height = height;
		m_bitmap_size = 0;
	}
	FullUpdate();
	return true;
}

uint32_t* Texture::WritablePixel(uint64_t x, uint64_t y) {
	CheckPixel(x, y);
	uint64_t stride;
	uint32_t* pixel = WriteBlock(x, y, 1, 1, &stride);
	if (!pixel) {
		throw NoPixels();
	}
	return pixel;
}

std::runtime_error Texture::NoPixels() const {
	return std::runtime_error("texture " + m_name + " holds no pixels ( " + Num(m_width) + "x" + Num(m_height) + " )" +
		(m_released ? ": they went to the renderer with its upload" : ""));
}

void Texture::SetPixel(uint64_t x, uint64_t y, uint32_t rgba) {
	*WritablePixel(x, y) = rgba;
}

void Texture::SetPixel(uint64_t x, uint64_t y, const Color& color) {
	SetPixel(x, y, color.GetRGBA());
}

void Texture::SetPixelIfInside(int64_t x, int64_t y, const Color& color) {
	if (x >= 0 && y >= 0 && static_cast<uint64_t>(x) < m_width && static_cast<uint64_t>(y) < m_height) {
		SetPixel(static_cast<uint64_t>(x), static_cast<uint64_t>(y), color);
	}
}

void Texture::SetPixelAlpha(uint64_t x, uint64_t y, uint8_t alpha) {
	reinterpret_cast<unsigned char*>(WritablePixel(x, y))[3] = alpha;
}

uint32_t Texture::GetPixel(uint64_t x, uint64_t y) const {
	CheckPixel(x, y);
	uint64_t stride;
	const uint32_t* pixel = ReadBlock(x, y, 1, 1, &stride);
	if (!pixel) {
		throw NoPixels();
	}
	return *pixel;
}

void Texture::Fill(uint64_t x1, uint64_t y1, uint64_t x2, uint64_t y2, const Color& color) {
	CheckRect(x1, y1, x2, y2);
	if (x2 < x1 || y2 < y1) {
		return;
	}
	FillBlock(x1, y1, x2, y2, color.GetRGBA());
}

void Texture::Erase(uint64_t x1, uint64_t y1, uint64_t x2, uint64_t y2) {
	CheckRect(x1, y1, x2, y2);
	if (x2 < x1 || y2 < y1) {
		return;
	}
	FillBlock(x1, y1, x2, y2, 0u);
	AddUpdatedArea({ x1, y1, x2 + 1, y2 + 1 });
}

void Texture::FillBlock(uint64_t x1, uint64_t y1, uint64_t x2, uint64_t y2, uint32_t rgba) {
	uint64_t stride;
	uint32_t* pixels = WriteBlock(x1, y1, x2 - x1 + 1, y2 - y1 + 1, &stride);
	if (!pixels) {
		throw NoPixels();
	}
	for (uint64_t y = 0; y <= y2 - y1; y++) {
		std::fill(pixels + y * stride, pixels + y * stride + (x2 - x1 + 1), rgba);
	}
}

void Texture::CheckCopyRect(uint64_t x1, uint64_t y1, uint64_t x2, uint64_t y2) const {
	if (x2 < x1 || y2 < y1 || x2 > m_width || y2 > m_height) {
		throw std::runtime_error("texture copy rectangle out of range ( " + Num(x1) + ", " + Num(y1) + " - " +
			Num(x2) + ", " + Num(y2) + " in " + Num(m_width) + "x" + Num(m_height) + " )");
	}
}

void Texture::CopyPixels(uint64_t x1, uint64_t y1, uint64_t x2, uint64_t y2, uint32_t* out) const {
	CheckCopyRect(x1, y1, x2, y2);
	const uint64_t w = x2 - x1;
	const uint64_t h = y2 - y1;
	if (!w || !h) {
		return;
	}
	uint64_t stride;
	const uint32_t* pixels = ReadBlock(x1, y1, w, h, &stride);
	if (!pixels) {
		throw NoPixels();
	}
	for (uint64_t y = 0; y < h; y++) {
		std::memcpy(out + y * w, pixels + y * stride, w * 4);
	}
}

unsigned char* Texture::CopyBitmap(uint64_t x1, uint64_t y1, uint64_t x2, uint64_t y2) const {
	CheckCopyRect(x1, y1, x2, y2);
	const uint64_t w = x2 - x1;
	const uint64_t h = y2 - y1;
	if (!w || !h) {
		return nullptr;
	}
	auto* copy = static_cast<unsigned char*>(std::malloc(w * h * 4));
	if (!copy) {
		throw std::bad_alloc();
	}
	try {
		CopyPixels(x1, y1, x2, y2, reinterpret_cast<uint32_t*>(copy));
	} catch (...) {
		std::free(copy);
		throw;
	}
	return copy;
}

void Texture::ScaleDown(const uint32_t* in, uint64_t in_stride, uint64_t width, uint64_t height, uint64_t scale,
	uint32_t* out, uint64_t out_stride) {
	const uint64_t out_width = (width + scale - 1) / scale;
	const uint64_t out_height = (height + scale - 1) / scale;
	std::vector<uint64_t> sums(out_width * 4);
	for (uint64_t y = 0; y < out_height; y++) {
		std::fill(sums.begin(), sums.end(), 0);
		const uint64_t sy_begin = y * scale;
		const uint64_t sy_end = std::min(height, sy_begin + scale);
		for (uint64_t sy = sy_begin; sy < sy_end; sy++) {
			const auto* row = reinterpret_cast<const uint8_t*>(in + sy * in_stride);
			for (uint64_t sx = 0; sx < width; sx++) {
				uint64_t* sum = &sums[(sx / scale) * 4];
				for (int c = 0; c < 4; c++) {
					sum[c] += row[sx * 4 + c];
				}
			}
		}
		auto* out_row = reinterpret_cast<uint8_t*>(out + y * out_stride);
		for (uint64_t x = 0; x < out_width; x++) {
			const uint64_t left = x * scale;
			const uint64_t count = (sy_end - sy_begin) * (std::min(width, left + scale) - left);
			for (int c = 0; c < 4; c++) {
				out_row[x * 4 + c] = static_cast<uint8_t>((sums[x * 4 + c] + count / 2) / count);
			}
		}
	}
}

std::unique_ptr<Texture> Texture::TakeScaled(uint64_t scale) {
	if (!m_gives_pixels) {
		throw std::runtime_error("texture " + m_name + " is not given up on upload");
	}
	CheckNotReleased();
	if (scale == 0) {
		throw std::runtime_error("texture " + m_name + " cannot be scaled by 0");
	}
	auto scaled = std::make_unique<Texture>(m_name, (m_width + scale - 1) / scale, (m_height + scale - 1) / scale, m_flags);
	if (m_bitmap) {
		ScaleDown(Pixels(), m_width, m_width, m_height, scale, scaled->Pixels(), scaled->m_width);
	}
	scaled->m_is_region = m_is_region;
	ReleasePixels();
	return scaled;
}

void Texture::ReleasePixels() {
	if (m_gives_pixels) {
		ReplaceBitmap(nullptr);
		m_released = !IsEmpty();
	}
}

void Texture::AddFrom(const Texture* source, add_flag_t flags, uint64_t x1, uint64_t y1, uint64_t x2, uint64_t y2,
	uint64_t dest_x, uint64_t dest_y, uint8_t rotate, float alpha, util::random::Random* random,
	util::Perlin* perlin) {
	const game::backend::map::map_constants_t& mc = game::backend::map::map_constants;
	const game::backend::map::blend_parameters_t& bp = mc.blend_parameters;

	if (!source) {
		throw std::runtime_error("texture source is missing");
	}
	if (flags & AM_JITTER_ALL) {
		flags |= AM_JITTER | AM_JITTER_WIDE | AM_JITTER_OFFSET;
	}
	const bool jitter = (flags & AM_JITTER) != 0;
	const bool corners =
		(flags & (AM_ROUND_BOTTOM_LEFT | AM_ROUND_TOP_LEFT | AM_ROUND_TOP_RIGHT | AM_ROUND_BOTTOM_RIGHT)) != 0;
	const bool edge_rows = (flags & (AM_EDGE_LEFT | AM_EDGE_RIGHT)) != 0;
	const bool edge_cols = (flags & (AM_EDGE_TOP | AM_EDGE_BOTTOM)) != 0;
	const bool edges = edge_rows || edge_cols;
	const bool has_border = (flags & AM_BORDER) != 0;

	// Everything is refused before the first draw, so a refused call leaves the
	// generator where it was.
	if (!random &&
		(jitter || (flags & (AM_RANDOM_MIRROR_X | AM_RANDOM_MIRROR_Y | AM_RANDOM_SHIFT_X | AM_RANDOM_SHIFT_Y)))) {
		throw std::runtime_error("texture compositing flags need a random generator");
	}
	if (!perlin && (edges || (has_border && corners))) {
		throw std::runtime_error("texture compositing flags need a noise generator");
	}
	const uint64_t uw = x2 - x1 + 1;
	const uint64_t uh = y2 - y1 + 1;
	const auto out_of_range = [&](const char* what) {
		return std::runtime_error(std::string("texture compositing ") + what + " out of range ( " + Num(x1) +
			", " + Num(y1) + " - " + Num(x2) + ", " + Num(y2) + " at " + Num(dest_x) + ", " + Num(dest_y) +
			"; source " + Num(source->m_width) + "x" + Num(source->m_height) + ", destination " +
			Num(m_width) + "x" + Num(m_height) + " )");
	};
	// A size of 0 is an empty block (x2 = x1 - 1); any other size must lie
	// inside the source, the other size too, as rows are walked even when
	// they are empty.
	if ((uw && (x2 < x1 || x2 >= source->m_width)) || (uh && (y2 < y1 || y2 >= source->m_height)) ||
		((uw || uh) && source->IsEmpty())) {
		throw out_of_range("source rectangle");
	}
	uint64_t to_width = m_width;
	uint32_t* to = nullptr;
	if (uw && uh && rotate < 4) {
		// The block turned by the rotation; a shift can also reach the
		// unturned width or height.
		uint64_t reach_x = (rotate & 1) ? uh : uw;
		uint64_t reach_y = (rotate & 1) ? uw : uh;
		if (flags & AM_RANDOM_SHIFT_X) {
			reach_x = std::max(reach_x, uw);
		}
		if (flags & AM_RANDOM_SHIFT_Y) {
			reach_y = std::max(reach_y, uh);
		}
		if (IsEmpty() || dest_x > m_width || reach_x > m_width - dest_x || dest_y > m_height ||
			reach_y > m_height - dest_y) {
			throw out_of_range("destination block");
		}
		to = WriteBlock(dest_x, dest_y, reach_x, reach_y, &to_width);
		if (!to) {
			throw NoPixels();
		}
	}
	// The source block: where its pixels are and how far apart its rows,
	// taken after the destination's, which a copy within one piece of a
	// texture may have just given its pixels. An empty block reads nothing,
	// though its rows are walked.
	static const uint32_t kNoPixel = 0;
	uint64_t from_width = 0;
	const uint32_t* from = &kNoPixel;
	if (uw && uh) {
		from = source->ReadBlock(x1, y1, uw, uh, &from_width);
		if (!from) {
			throw source->NoPixels();
		}
	}

	const int64_t W = static_cast<int64_t>(uw);
	const int64_t H = static_cast<int64_t>(uh);
	const int64_t cx = W / 2;
	const int64_t cy = H / 2;

	// Plain copies (the loader's regions, most terrain cells) draw nothing
	// and shape nothing: they go row by row. A copy within this texture whose
	// rectangles overlap keeps the pixel order of the general loop below.
	const add_flag_t plain_flags = AM_MERGE | AM_MIRROR_X | AM_MIRROR_Y;
	const bool overlapping = source == this && x1 < dest_x + uw && dest_x < x1 + uw && y1 < dest_y + uh &&
		dest_y < y1 + uh;
	if (uw && uh && (flags & ~plain_flags) == 0 && rotate == 0 && !(alpha < 1.0f) && !overlapping) {
		const bool merge = (flags & AM_MERGE) != 0;
		const bool mirror_x = (flags & AM_MIRROR_X) != 0;
		for (uint64_t i = 0; i < uh; i++) {
			const uint32_t* src_row = from + ((flags & AM_MIRROR_Y) ? uh - 1 - i : i) * from_width;
			uint32_t* dst_row = to + i * to_width;
			if (!merge && !mirror_x) {
				std::memcpy(dst_row, src_row, uw * 4);
				continue;
			}
			for (uint64_t j = 0; j < uw; j++) {
				const uint32_t v = src_row[mirror_x ? uw - 1 - j : j];
				if (!merge || v >= 0x01000000u) {
					dst_row[j] = v;
				}
			}
		}
		AddUpdatedArea({ dest_x, dest_y, dest_x + uw, dest_y + uh });
		return;
	}

	// 1. Preparation.
	float radius = 0.0f;
	if (corners) {
		const double fcx = static_cast<float>(cx);
		const double fcy = static_cast<float>(cy);
		radius = static_cast<float>(std::sqrt(fcx * fcx + fcy * fcy)) * 0.7f;
	}
	if ((flags & AM_RANDOM_MIRROR_X) && random->Chance(2)) {
		flags ^= AM_MIRROR_X;
	}
	if ((flags & AM_RANDOM_MIRROR_Y) && random->Chance(2)) {
		flags ^= AM_MIRROR_Y;
	}
	const bool shift_x_on = (flags & AM_RANDOM_SHIFT_X) != 0;
	const bool shift_y_on = (flags & AM_RANDOM_SHIFT_Y) != 0;
	const int64_t shift_x = shift_x_on ? random->GetUInt(0, static_cast<uint32_t>(W - 1)) : 0;
	const int64_t shift_y = shift_y_on ? random->GetUInt(0, static_cast<uint32_t>(H - 1)) : 0;

	// Edge profiles: the depth of the left and right strips per row, of the
	// top and bottom strips per column.
	std::vector<int64_t> rows;
	std::vector<int64_t> cols;
	if (edges) {
		const float nx = 1000000.0f * alpha;
		const float fw = static_cast<float>(W);
		const float fh = static_cast<float>(H);
		const float margin = bp.edge_margin;
		const float depth = bp.edge_depth;
		const float frequency = bp.edge_noise_frequency;
		const uint64_t octaves = static_cast<uint8_t>(bp.edge_noise_octaves);
		const int64_t left = (flags & AM_EDGE_MARGIN_LEFT) ? static_cast<int64_t>(std::round(fw * margin)) : 0;
		const int64_t top = (flags & AM_EDGE_MARGIN_TOP) ? static_cast<int64_t>(std::round(fh * margin)) : 0;
		const int64_t right = (flags & AM_EDGE_MARGIN_RIGHT)
			? static_cast<int64_t>(static_cast<double>(W) - static_cast<double>(std::round(fw * margin)))
			: W;
		const int64_t bottom = (flags & AM_EDGE_MARGIN_BOTTOM)
			? static_cast<int64_t>(static_cast<double>(H) - static_cast<double>(std::round(fh * margin)))
			: H;
		if (edge_rows) {
			rows.resize(static_cast<size_t>(H));
			for (int64_t k = 0; k < H; k++) {
				if (k < top || k > bottom) {
					continue;
				}
				const int32_t kk = static_cast<int32_t>((flags & AM_EDGE_LEFT) ? k : H - 1 - k);
				const float n = perlin->OctaveNoise(nx, static_cast<float>(kk) * frequency, 0.5f, octaves);
				rows[k] = static_cast<int64_t>(std::max(1.0f, ((n + 1.0f) * 0.5f) * fh * depth));
			}
		}
		if (edge_cols) {
			cols.resize(static_cast<size_t>(W));
			for (int64_t k = 0; k < W; k++) {
				if (k < left || k > right) {
					continue;
				}
				const int32_t kk = static_cast<int32_t>((flags & AM_EDGE_TOP) ? k : W - 1 - k);
				const float n = perlin->OctaveNoise(static_cast<float>(kk) * frequency, nx, 0.5f, octaves);
				cols[k] = static_cast<int64_t>(std::max(1.0f, ((n + 1.0f) * 0.5f) * fw * depth));
			}
		}
	}

	float ja = 0.0f, jb = 0.0f, jc = 0.0f, jd = 0.0f;
	float bx = 0.0f, by = 0.0f, ox = 0.0f, oy = 0.0f;
	if (jitter) {
		ja = random->GetFloat(mc.blend_low, mc.blend_high);
		if (flags & AM_JITTER_WIDE) {
			jb = random->GetFloat(mc.blend_low, mc.blend_high);
			jc = random->GetFloat(mc.blend_low, mc.blend_high);
			jd = random->GetFloat(mc.blend_low, mc.blend_high);
		} else {
			jc = random->GetFloat(mc.blend_low, mc.blend_high);
		}
		bx = ((jb + ja) * 0.5f * static_cast<float>(W)) * 0.5f;
		by = ((jd + jc) * 0.5f * static_cast<float>(H)) * 0.5f;
		if (flags & AM_JITTER_OFFSET) {
			const uint32_t u = random->GetUInt(0, static_cast<uint32_t>(W - 1));
			bx = static_cast<float>(u) * (jb + 1.0f) + bx;
			const uint32_t v = random->GetUInt(0, static_cast<uint32_t>(H - 1));
			by = by + static_cast<float>(v) * (1.0f + jd);
		}
		ox = bx + random->GetFloat(-ja, jb);
		oy = by + random->GetFloat(-jc, jd);
	}

	// A bad rotation is refused at the first pixel, after every preparation
	// draw; a block without pixels refuses nothing.
	if (rotate > 3 && W > 0 && H > 0) {
		throw std::runtime_error("invalid rotate value " + std::to_string(rotate));
	}

	// Both blocks are addressed from their own first pixel.
	composite_t c;
	c.from = from;
	c.from_width = from_width;
	c.to = to;
	c.to_width = to_width;
	c.W = W;
	c.H = H;
	c.cx = cx;
	c.cy = cy;
	c.x1 = 0;
	c.y1 = 0;
	c.x2 = uw ? uw - 1 : 0;
	c.y2 = uh ? uh - 1 : 0;
	c.dest_x = 0;
	c.dest_y = 0;
	c.rotate = rotate;
	c.mirror_x = (flags & AM_MIRROR_X) != 0;
	c.mirror_y = (flags & AM_MIRROR_Y) != 0;
	c.merge = (flags & AM_MERGE) != 0;
	c.invert = (flags & AM_INVERT) != 0;
	c.over_existing = (flags & AM_OVER_EXISTING) != 0;
	c.partial = alpha < 1.0f;
	c.alpha = alpha;
	c.rest = 1.0f - alpha;
	c.alpha_byte = TruncByte(std::floor(255.0f * alpha));

	// What the random shifts make of each offset, per axis.
	small_buffer_t<int64_t> shift_x_map;
	small_buffer_t<int64_t> shift_y_map;
	const int64_t reach = std::max(W, H);
	if (shift_x_on) {
		c.shift_x = shift_x_map.Get(static_cast<size_t>(reach));
		for (int64_t v = 0; v < reach; v++) {
			c.shift_x[v] = v < shift_x ? W - 1 - v : v - shift_x;
		}
	}
	if (shift_y_on) {
		c.shift_y = shift_y_map.Get(static_cast<size_t>(reach));
		for (int64_t v = 0; v < reach; v++) {
			c.shift_y[v] = v < shift_y ? H - 1 - v : v - shift_y;
		}
	}

	c.corners = corners;
	c.round_bl = (flags & AM_ROUND_BOTTOM_LEFT) != 0;
	c.round_tl = (flags & AM_ROUND_TOP_LEFT) != 0;
	c.round_tr = (flags & AM_ROUND_TOP_RIGHT) != 0;
	c.round_br = (flags & AM_ROUND_BOTTOM_RIGHT) != 0;
	c.has_border = has_border;
	c.radius = radius;
	c.amplitude = bp.border_noise_amplitude;
	c.threshold = bp.border_threshold;
	// Noise samples stay within [-2, 2] (every gradient term does), which
	// bounds how far the frayed border can reach past a strip: beyond that no
	// sample is needed to know the answer.
	c.border_reach = 1.5f * std::fabs(c.amplitude) + 1.0f;
	c.sure_inside = radius - std::max(c.threshold, 0.0f);
	c.edges = edges;
	c.edge_flags = flags & (AM_EDGE_LEFT | AM_EDGE_TOP | AM_EDGE_RIGHT | AM_EDGE_BOTTOM);
	c.rows = rows.data();
	c.cols = cols.data();
	c.perlin = perlin;
	c.keep = 1.0f - bp.border_blend;
	// Built once: a Color is a script-visible object, too heavy to make per
	// call.
	static const uint32_t border_rgba = Color(mc.blend_color).GetRGBA();
	for (int k = 0; k < 4; k++) {
		c.border_part[k] = static_cast<float>(Channel(border_rgba, k)) * bp.border_blend;
	}

	c.random = random;
	c.ja = ja;
	c.jb = jb;
	c.jc = jc;
	c.jd = jd;
	c.bx = bx;
	c.ox = ox;
	c.oy = oy;

	// The fade factor of a difference d is d / span * scale (times alpha when
	// it is below 1), with d = max(0, a * sx + b * sy + k) for the sides set;
	// left wins over right and top over bottom.
	const bool g_left = (flags & AM_GRADIENT_LEFT) != 0;
	const bool g_top = (flags & AM_GRADIENT_TOP) != 0;
	const bool g_right = (flags & AM_GRADIENT_RIGHT) != 0;
	const bool g_bottom = (flags & AM_GRADIENT_BOTTOM) != 0;
	const bool gradient = g_left || g_top || g_right || g_bottom;
	small_buffer_t<float> fades;
	if (gradient) {
		const float fw = static_cast<float>(W);
		const float fh = static_cast<float>(H);
		float span = static_cast<float>(W + H);
		if (g_left && g_top) {
			c.ga = -1, c.gb = -1, c.gk = cx + cy;
		} else if (g_left && g_bottom) {
			c.ga = -1, c.gb = 1, c.gk = cx - cy;
		} else if (g_left) {
			c.ga = -1, c.gb = 0, c.gk = cx, span = fw;
		} else if (g_right && g_top) {
			c.ga = 1, c.gb = -1, c.gk = cy - cx;
		} else if (g_right && g_bottom) {
			c.ga = 1, c.gb = 1, c.gk = -cx - cy;
		} else if (g_right) {
			c.ga = 1, c.gb = 0, c.gk = -cx, span = fw;
		} else if (g_top) {
			c.ga = 0, c.gb = -1, c.gk = cy, span = fh;
		} else {
			c.ga = 0, c.gb = 1, c.gk = -cy, span = fh;
		}
		// Offsets lie below the larger size on both axes.
		const int64_t most = 2 * reach + std::abs(c.gk) + 1;
		float* table = fades.Get(static_cast<size_t>(2 * most));
		const float scale = (flags & AM_GRADIENT_HALF) ? 1.0f : 2.0f;
		for (int64_t d = 0; d < most; d++) {
			float f = d ? static_cast<float>(d) / span * scale : 0.0f;
			if (c.partial) {
				f = f * alpha;
			}
			table[2 * d] = f;
			table[2 * d + 1] = 1.0f - f;
		}
		c.fades = table;
		c.flat_unchanged = table[0] == 0.0f && table[1] == 1.0f;
	}

	// 2. The pixel loop, with what stays the same for the whole block chosen
	// once.
	switch ((jitter ? 4 : 0) | (corners || edges || shift_x_on || shift_y_on ? 2 : 0) | (gradient ? 1 : 0)) {
		case 0:
			CompositeBlock<false, false, false>(c);
			break;
		case 1:
			CompositeBlock<false, false, true>(c);
			break;
		case 2:
			CompositeBlock<false, true, false>(c);
			break;
		case 3:
			CompositeBlock<false, true, true>(c);
			break;
		case 4:
			CompositeBlock<true, false, false>(c);
			break;
		case 5:
			CompositeBlock<true, false, true>(c);
			break;
		case 6:
			CompositeBlock<true, true, false>(c);
			break;
		default:
			CompositeBlock<true, true, true>(c);
			break;
	}

	// 4. The update record, whatever the rotation.
	AddUpdatedArea({ dest_x, dest_y, dest_x + uw, dest_y + uh });
}

void Texture::RepaintFrom(const Texture* source, const repaint_rules_t& rules) {
	CheckSourceCovers(source);
	if (IsEmpty()) {
		return;
	}
	if (!m_bitmap) {
		throw NoPixels();
	}
	const uint32_t* from = source->Pixels();
	uint32_t* to = Pixels();
	// Sprites come in runs of one colour: the last lookup is kept.
	uint32_t last_in = 0;
	uint32_t last_out = 0;
	bool have_last = false;
	for (uint64_t y = 0; y < m_height; y++) {
		const uint32_t* src_row = from + y * source->m_width;
		uint32_t* dst_row = to + y * m_width;
		for (uint64_t x = 0; x < m_width; x++) {
			const uint32_t v = src_row[x];
			if (!have_last || v != last_in) {
				const auto it = rules.find(v);
				last_in = v;
				last_out = it != rules.end() ? it->second : v;
				have_last = true;
			}
			dst_row[x] = last_out;
		}
	}
}

void Texture::ColorizeFrom(const Texture* source, const Color& color, const Color& black_color) {
	CheckSourceCovers(source);
	if (IsEmpty()) {
		return;
	}
	if (!m_bitmap) {
		throw NoPixels();
	}
	const uint32_t* from = source->Pixels();
	uint32_t* to = Pixels();
	for (uint64_t y = 0; y < m_height; y++) {
		const uint32_t* src_row = from + y * source->m_width;
		uint32_t* dst_row = to + y * m_width;
		for (uint64_t x = 0; x < m_width; x++) {
			const uint32_t v = src_row[x];
			if (v == 0) {
				continue;
			}
			const Color c = Color::FromRGBA(v);
			dst_row[x] = ((v & 0x00ffffffu) ? c * color : c * black_color).GetRGBA();
		}
	}
}

void Texture::Clear() {
	if (m_bitmap) {
		std::memset(m_bitmap, 0, m_bitmap_size);
	} else if (m_released) {
		// Drawn anew: the pixels the renderer took are not needed.
		Allocate(m_width, m_height);
	} else if (!IsEmpty()) {
		throw NoPixels();
	}
	FullUpdate();
}

void Texture::Rotate() {
	CheckNotReleased();
	if (m_bitmap) {
		auto* rotated = static_cast<unsigned char*>(std::malloc(m_bitmap_size));
		if (!rotated) {
			throw std::bad_alloc();
		}
		const uint32_t* from = Pixels();
		uint32_t* to = reinterpret_cast<uint32_t*>(rotated);
		// New (x, y) is old (y, x). Walked in tiles so that both images stay
		// in the cache.
		constexpr uint64_t kTile = 32;
		for (uint64_t ty = 0; ty < m_height; ty += kTile) {
			const uint64_t ey = std::min(ty + kTile, m_height);
			for (uint64_t tx = 0; tx < m_width; tx += kTile) {
				const uint64_t ex = std::min(tx + kTile, m_width);
				for (uint64_t oy = ty; oy < ey; oy++) {
					const uint32_t* row = from + oy * m_width;
					for (uint64_t ox = tx; ox < ex; ox++) {
						to[ox * m_height + oy] = row[ox];
					}
				}
			}
		}
		ReplaceBitmap(rotated);
	}
	std::swap(m_width, m_height);
	FullUpdate();
}

void Texture::FlipV() {
	CheckNotReleased();
	if (m_bitmap) {
		uint32_t* pixels = Pixels();
		for (uint64_t top = 0, bottom = m_height - 1; top < bottom; top++, bottom--) {
			std::swap_ranges(pixels + top * m_width, pixels + (top + 1) * m_width, pixels + bottom * m_width);
		}
	}
	FullUpdate();
}

void Texture::SetAlpha(float value) {
	CheckNotReleased();
	if (m_bitmap) {
		const unsigned char alpha = static_cast<unsigned char>(TruncByte(value * 255.0f));
		for (uint64_t i = 3; i < m_bitmap_size; i += 4) {
			m_bitmap[i] = alpha;
		}
	}
	FullUpdate();
}

void Texture::SetContrast(float value) {
	CheckNotReleased();
	if (m_bitmap) {
		// Each channel value maps the same way, so the mapping is built once.
		unsigned char table[256];
		for (int c = 0; c < 256; c++) {
			const float scaled = static_cast<float>(c) * value;
			const double capped = std::isnan(scaled) ? 0.0 : std::min(static_cast<double>(scaled), 255.0);
			table[c] = static_cast<unsigned char>(TruncByte(std::floor(capped)));
		}
		for (uint64_t i = 0; i < m_bitmap_size; i += 4) {
			m_bitmap[i] = table[m_bitmap[i]];
			m_bitmap[i + 1] = table[m_bitmap[i + 1]];
			m_bitmap[i + 2] = table[m_bitmap[i + 2]];
		}
	}
	FullUpdate();
}

void Texture::AddUpdatedArea(const updated_area_t& area) {
	CheckNotReleased();
	m_updated_areas.push_back(area);
	m_update_counter++;
}

void Texture::FullUpdate() {
	CheckNotReleased();
	ClearUpdatedAreas();
	if (m_width && m_height) {
		m_updated_areas.push_back({ 0, 0, m_width, m_height });
	}
	m_update_counter++;
}

void Texture::ClearUpdatedAreas() {
	m_updated_areas.clear();
}

Buffer Texture::Serialize() const {
	CheckNotReleased();
	if (m_bitmap_size > UINT32_MAX) {
		throw std::runtime_error("texture too large to serialize ( " + Num(m_bitmap_size) + " bytes )");
	}
	Buffer buffer;
	buffer.WriteString(m_name);
	buffer.WriteInt(static_cast<int64_t>(m_width));
	buffer.WriteInt(static_cast<int64_t>(m_height));
	buffer.WriteFloat(m_aspect_ratio);
	buffer.WriteInt(m_bpp);
	buffer.WriteInt(static_cast<int64_t>(m_bitmap_size));
	buffer.WriteData(m_bitmap, static_cast<uint32_t>(m_bitmap_size));
	buffer.WriteBool(m_is_region);
	return buffer;
}

void Texture::Unserialize(Buffer& buffer) {
	// Map files and peers supply these bytes: every size is checked against
	// this texture before the pixels are replaced.
	m_name = buffer.ReadString();
	const int64_t width = buffer.ReadInt();
	if (width < 0 || static_cast<uint64_t>(width) != m_width) {
		throw SizeMismatch("texture read width mismatch", width, m_width);
	}
	const int64_t height = buffer.ReadInt();
	if (height < 0 || static_cast<uint64_t>(height) != m_height) {
		throw SizeMismatch("texture read height mismatch", height, m_height);
	}
	const float aspect_ratio = buffer.ReadFloat();
	const int64_t bpp = buffer.ReadInt();
	if (bpp != 4) {
		throw SizeMismatch("texture read bytes per pixel mismatch", bpp, 4);
	}
	const int64_t bitmap_size = buffer.ReadInt();
	if (bitmap_size < 0 || static_cast<uint64_t>(bitmap_size) != m_bitmap_size) {
		throw SizeMismatch("texture read bitmap size mismatch", bitmap_size, m_bitmap_size);
	}
	if (m_bitmap_size > UINT32_MAX) {
		throw std::runtime_error("texture too large to read ( " + Num(m_bitmap_size) + " bytes )");
	}
	unsigned char* bitmap = nullptr;
	if (m_bitmap_size) {
		bitmap = static_cast<unsigned char*>(std::malloc(m_bitmap_size));
		if (!bitmap) {
			throw std::bad_alloc();
		}
	}
	bool is_region;
	try {
		// Refuses a Data item of any other size.
		buffer.ReadData(bitmap, static_cast<uint32_t>(m_bitmap_size));
		is_region = buffer.ReadBool();
	} catch (...) {
		std::free(bitmap);
		throw;
	}
	// Nothing but the name changes until the whole texture has been read.
	ReplaceBitmap(bitmap);
	m_aspect_ratio = aspect_ratio;
	m_is_region = is_region;
	FullUpdate();
}

}  // namespace texture
}  // namespace types
