#include "types/texture/Texture.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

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
// or subtracted as often as needed.
inline int64_t WrapInto(float v, int64_t n) {
	const float f = std::floor(v);
	int64_t p = (f > -9.2e18f && f < 9.2e18f) ? static_cast<int64_t>(f) : 0;
	p %= n;
	return p < 0 ? p + n : p;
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

Texture::~Texture() {
	if (g_engine && g_engine->GetGraphics()) {
		g_engine->GetGraphics()->UnloadTexture(this);
	}
	std::free(m_bitmap);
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
	std::free(m_bitmap);
	m_bitmap = bitmap;
	m_width = width;
	m_height = height;
	m_bitmap_size = size;
	m_aspect_ratio = static_cast<float>(height / width);
}

Texture* Texture::FromColor(const Color& color) {
	auto* texture = new Texture("FromColor", 1, 1, 0);
	texture->SetPixel(0, 0, color);
	return texture;
}

void Texture::CheckPixel(uint64_t x, uint64_t y) const {
	if (x >= m_width || y >= m_height || !m_bitmap) {
		throw std::runtime_error("texture pixel out of range ( " + Num(x) + ", " + Num(y) + " in " +
			Num(m_width) + "x" + Num(m_height) + " )");
	}
}

void Texture::CheckRect(uint64_t x1, uint64_t y1, uint64_t x2, uint64_t y2) const {
	if (x2 < x1 || y2 < y1) {
		return;
	}
	if (x2 >= m_width || y2 >= m_height || !m_bitmap) {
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
		std::free(m_bitmap);
		m_bitmap = nullptr;
		m_width = width;
		m_height = height;
		m_bitmap_size = 0;
	}
	FullUpdate();
	return true;
}

void Texture::SetPixel(uint64_t x, uint64_t y, uint32_t rgba) {
	CheckPixel(x, y);
	Pixels()[y * m_width + x] = rgba;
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
	CheckPixel(x, y);
	m_bitmap[(y * m_width + x) * 4 + 3] = alpha;
}

uint32_t Texture::GetPixel(uint64_t x, uint64_t y) const {
	CheckPixel(x, y);
	return Pixels()[y * m_width + x];
}

void Texture::Fill(uint64_t x1, uint64_t y1, uint64_t x2, uint64_t y2, const Color& color) {
	CheckRect(x1, y1, x2, y2);
	if (x2 < x1 || y2 < y1) {
		return;
	}
	const uint32_t rgba = color.GetRGBA();
	uint32_t* pixels = Pixels();
	for (uint64_t y = y1; y <= y2; y++) {
		std::fill(pixels + y * m_width + x1, pixels + y * m_width + x2 + 1, rgba);
	}
}

void Texture::Erase(uint64_t x1, uint64_t y1, uint64_t x2, uint64_t y2) {
	CheckRect(x1, y1, x2, y2);
	if (x2 < x1 || y2 < y1) {
		return;
	}
	uint32_t* pixels = Pixels();
	for (uint64_t y = y1; y <= y2; y++) {
		std::fill(pixels + y * m_width + x1, pixels + y * m_width + x2 + 1, 0u);
	}
	AddUpdatedArea({ x1, y1, x2 + 1, y2 + 1 });
}

unsigned char* Texture::CopyBitmap(uint64_t x1, uint64_t y1, uint64_t x2, uint64_t y2) const {
	if (x2 < x1 || y2 < y1 || x2 > m_width || y2 > m_height) {
		throw std::runtime_error("texture copy rectangle out of range ( " + Num(x1) + ", " + Num(y1) + " - " +
			Num(x2) + ", " + Num(y2) + " in " + Num(m_width) + "x" + Num(m_height) + " )");
	}
	const uint64_t w = x2 - x1;
	const uint64_t h = y2 - y1;
	if (!w || !h) {
		return nullptr;
	}
	auto* copy = static_cast<unsigned char*>(std::malloc(w * h * 4));
	if (!copy) {
		throw std::bad_alloc();
	}
	for (uint64_t y = 0; y < h; y++) {
		std::memcpy(copy + y * w * 4, m_bitmap + ((y1 + y) * m_width + x1) * 4, w * 4);
	}
	return copy;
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
		((uw || uh) && !source->m_bitmap)) {
		throw out_of_range("source rectangle");
	}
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
		if (!m_bitmap || dest_x > m_width || reach_x > m_width - dest_x || dest_y > m_height ||
			reach_y > m_height - dest_y) {
			throw out_of_range("destination block");
		}
	}

	const int64_t W = static_cast<int64_t>(uw);
	const int64_t H = static_cast<int64_t>(uh);
	const int64_t cx = W / 2;
	const int64_t cy = H / 2;

	const uint32_t* from = source->Pixels();
	uint32_t* to = Pixels();
	const uint64_t from_width = source->m_width;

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
			const uint32_t* src_row = from + ((flags & AM_MIRROR_Y) ? y2 - i : y1 + i) * from_width;
			uint32_t* dst_row = to + (dest_y + i) * m_width + dest_x;
			if (!merge && !mirror_x) {
				std::memcpy(dst_row, src_row + x1, uw * 4);
				continue;
			}
			for (uint64_t j = 0; j < uw; j++) {
				const uint32_t v = src_row[mirror_x ? x2 - j : x1 + j];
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

	const bool mirror_x = (flags & AM_MIRROR_X) != 0;
	const bool mirror_y = (flags & AM_MIRROR_Y) != 0;
	const bool merge = (flags & AM_MERGE) != 0;
	const bool invert = (flags & AM_INVERT) != 0;
	const bool over_existing = (flags & AM_OVER_EXISTING) != 0;
	const bool round_bl = (flags & AM_ROUND_BOTTOM_LEFT) != 0;
	const bool round_tl = (flags & AM_ROUND_TOP_LEFT) != 0;
	const bool round_tr = (flags & AM_ROUND_TOP_RIGHT) != 0;
	const bool round_br = (flags & AM_ROUND_BOTTOM_RIGHT) != 0;
	const bool g_left = (flags & AM_GRADIENT_LEFT) != 0;
	const bool g_top = (flags & AM_GRADIENT_TOP) != 0;
	const bool g_right = (flags & AM_GRADIENT_RIGHT) != 0;
	const bool g_bottom = (flags & AM_GRADIENT_BOTTOM) != 0;
	const bool gradient = g_left || g_top || g_right || g_bottom;
	const float g_scale = (flags & AM_GRADIENT_HALF) ? 1.0f : 2.0f;
	const float fwh = static_cast<float>(W + H);
	const float fw = static_cast<float>(W);
	const float fh = static_cast<float>(H);

	const float amplitude = bp.border_noise_amplitude;
	const float threshold = bp.border_threshold;
	const float blend = bp.border_blend;
	const float keep = 1.0f - blend;
	const uint32_t border_rgba = Color(mc.blend_color).GetRGBA();
	float border_part[4];
	for (int k = 0; k < 4; k++) {
		border_part[k] = static_cast<float>(Channel(border_rgba, k)) * blend;
	}
	const bool partial = alpha < 1.0f;
	const float rest = 1.0f - alpha;
	const uint32_t alpha_byte = TruncByte(std::floor(255.0f * alpha));

	// A bad rotation is refused at the first pixel, after every preparation
	// draw; a block without pixels refuses nothing.
	if (rotate > 3 && W > 0 && H > 0) {
		throw std::runtime_error("invalid rotate value " + std::to_string(rotate));
	}
	// Noise samples stay within [-2, 2] (every gradient term does), which
	// bounds how far the frayed border can reach past a strip: beyond that no
	// sample is needed to know the answer.
	const float border_reach = 1.5f * std::fabs(amplitude) + 1.0f;
	const float sure_inside = radius - std::max(threshold, 0.0f);

	// 2. The pixel loop.
	for (int64_t i = 0; i < H; i++) {
		for (int64_t j = 0; j < W; j++) {
			int64_t sx, sy;
			switch (rotate) {
				case 0:
					sx = j;
					sy = i;
					break;
				case 1:
					sx = H - 1 - i;
					sy = j;
					break;
				case 2:
					sx = W - 1 - j;
					sy = H - 1 - i;
					break;
				default:
					sx = i;
					sy = W - 1 - j;
					break;
			}
			if (shift_x_on) {
				sx = sx < shift_x ? W - 1 - sx : sx - shift_x;
			}
			if (shift_y_on) {
				sy = sy < shift_y ? H - 1 - sy : sy - shift_y;
			}

			bool inside = true;
			bool border = false;
			// The border noise of this pixel, sampled once when first needed.
			float noise = 0.0f;
			bool have_noise = false;
			const auto border_noise = [&]() {
				if (!have_noise) {
					noise = perlin->Noise(static_cast<float>(4 * j), static_cast<float>(4 * i), 1.5f);
					have_noise = true;
				}
				return noise;
			};

			if (corners &&
				((round_bl && sx <= cx && sy >= cy) || (round_tl && sx <= cx && sy <= cy) ||
					(round_tr && sx >= cx && sy <= cy) || (round_br && sx >= cx && sy >= cy))) {
				const float ddx = static_cast<float>(sx) - static_cast<float>(cx);
				const float ddy = static_cast<float>(sy) - static_cast<float>(cy);
				const float dist = static_cast<float>(
					std::sqrt(static_cast<double>(ddx) * ddx + static_cast<double>(ddy) * ddy));
				if (!has_border) {
					inside = dist <= radius;
				} else if (dist < sure_inside) {
					// e never exceeds dist: inside, short of the band.
					inside = true;
				} else {
					const float v = ((border_noise() + 1.0f) * 0.5f) * amplitude;
					const float root = static_cast<float>(std::sqrt(static_cast<double>(2.0f * v * v)));
					const float e = std::min(amplitude * 0.5f + (dist - root), dist);
					inside = e <= radius;
					border = e >= radius - threshold;
				}
			}

			if (edges) {
				bool decided = false;
				for (int side = 0; side < 4 && !decided; side++) {
					static constexpr add_flag_t kSides[4] = { AM_EDGE_LEFT, AM_EDGE_TOP, AM_EDGE_RIGHT,
						AM_EDGE_BOTTOM };
					if (!(flags & kSides[side])) {
						continue;
					}
					const bool by_row = side == 0 || side == 2;
					const std::vector<int64_t>& profile = by_row ? rows : cols;
					const int64_t at = by_row ? i : j;
					const int64_t p = side == 0 ? j : side == 1 ? i : side == 2 ? W - j : H - i;
					const int64_t d = profile[static_cast<size_t>(at)];
					if (p < d) {
						// Inside the strip: the corner result stands.
						decided = true;
					} else if (has_border) {
						const int64_t before = at > 0 ? profile[static_cast<size_t>(at - 1)] : 0;
						const int64_t after =
							at + 1 < static_cast<int64_t>(profile.size()) ? profile[static_cast<size_t>(at + 1)] : 0;
						const float fp = static_cast<float>(p);
						const float fd = static_cast<float>(d);
						if ((before != 0 && before >= p) || (after != 0 && after >= p) ||
							(d != 0 && fp < fd + border_reach &&
								fp < ((border_noise() + 1.0f) * 0.5f) * amplitude + fd)) {
							inside = true;
							border = true;
							decided = true;
						}
					}
				}
				if (!decided) {
					inside = false;
				}
			}

			uint32_t& target = to[static_cast<uint64_t>(dest_y + sy) * m_width + static_cast<uint64_t>(dest_x + sx)];
			if (inside && over_existing && (target >> 24) == 0) {
				inside = false;
			}

			if (inside != invert) {
				// 3. Writing the pixel.
				int64_t px = j;
				int64_t py = i;
				if (jitter) {
					px = WrapInto(ox, W);
					py = WrapInto(oy, H);
				}
				const uint64_t col = mirror_x ? x2 - px : x1 + px;
				const uint64_t row = mirror_y ? y2 - py : y1 + py;
				uint32_t s = from[row * from_width + col];
				if (!(merge && s < 0x01000000u)) {
					if (border) {
						uint32_t mixed = 0;
						for (int k = 0; k < 4; k++) {
							mixed |= TruncByte(border_part[k] + static_cast<float>(Channel(s, k)) * keep) << (8 * k);
						}
						s = mixed;
					}
					const uint32_t old = target;
					if (!gradient) {
						uint32_t v = s;
						if (partial) {
							if (merge) {
								v = 0;
								for (int k = 0; k < 4; k++) {
									v |= TruncByte(static_cast<float>(Channel(s, k)) * alpha +
											 static_cast<float>(Channel(old, k)) * rest)
										<< (8 * k);
								}
							} else {
								v = (v & 0x00ffffffu) | (alpha_byte << 24);
							}
						}
						target = v;
					} else {
						int64_t diff = 0;
						float span = fwh;
						if (g_left && g_top) {
							if (sx + sy < cx + cy) {
								diff = cx + cy - sx - sy;
							}
						} else if (g_left && g_bottom) {
							if (sx + cy < sy + cx) {
								diff = sy + cx - sx - cy;
							}
						} else if (g_left) {
							span = fw;
							if (sx < cx) {
								diff = cx - sx;
							}
						} else if (g_right && g_top) {
							if (sy + cx < sx + cy) {
								diff = sx + cy - sy - cx;
							}
						} else if (g_right && g_bottom) {
							if (cx + cy < sx + sy) {
								diff = sx + sy - cx - cy;
							}
						} else if (g_right) {
							span = fw;
							if (cx < sx) {
								diff = sx - cx;
							}
						} else if (g_top) {
							span = fh;
							if (sy < cy) {
								diff = cy - sy;
							}
						} else if (cy < sy) {
							span = fh;
							diff = sy - cy;
						}
						float f = diff ? static_cast<float>(diff) / span * g_scale : 0.0f;
						if (partial) {
							f = f * alpha;
						}
						const float f_rest = 1.0f - f;
						uint32_t v = 0;
						for (int k = 0; k < 4; k++) {
							v |= TruncByte(static_cast<float>(Channel(s, k)) * f + static_cast<float>(Channel(old, k)) * f_rest)
								<< (8 * k);
						}
						target = v;
					}
				}
			}
			if (jitter) {
				ox = ox + random->GetFloat(1.0f - ja, 1.0f + jb);
			}
		}
		if (jitter) {
			ox = bx + random->GetFloat(-ja, jb);
			oy = oy + random->GetFloat(1.0f - jc, 1.0f + jd);
		}
	}

	// 4. The update record, whatever the rotation.
	AddUpdatedArea({ dest_x, dest_y, dest_x + uw, dest_y + uh });
}

void Texture::RepaintFrom(const Texture* source, const repaint_rules_t& rules) {
	CheckSourceCovers(source);
	if (IsEmpty()) {
		return;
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
	}
	FullUpdate();
}

void Texture::Rotate() {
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
		std::free(m_bitmap);
		m_bitmap = rotated;
	}
	std::swap(m_width, m_height);
	FullUpdate();
}

void Texture::FlipV() {
	if (m_bitmap) {
		uint32_t* pixels = Pixels();
		for (uint64_t top = 0, bottom = m_height - 1; top < bottom; top++, bottom--) {
			std::swap_ranges(pixels + top * m_width, pixels + (top + 1) * m_width, pixels + bottom * m_width);
		}
	}
	FullUpdate();
}

void Texture::SetAlpha(float value) {
	if (m_bitmap) {
		const unsigned char alpha = static_cast<unsigned char>(TruncByte(value * 255.0f));
		for (uint64_t i = 3; i < m_bitmap_size; i += 4) {
			m_bitmap[i] = alpha;
		}
	}
	FullUpdate();
}

void Texture::SetContrast(float value) {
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
	m_updated_areas.push_back(area);
	m_update_counter++;
}

void Texture::FullUpdate() {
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
	std::free(m_bitmap);
	m_bitmap = bitmap;
	m_aspect_ratio = aspect_ratio;
	m_is_region = is_region;
	FullUpdate();
}

}  // namespace texture
}  // namespace types
