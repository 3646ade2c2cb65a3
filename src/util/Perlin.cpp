/*
 * Evaluates gradient noise from a 512-entry permutation table, filled either from a fixed list or
 * by a shuffle that a small seeded generator drives. Noise splits each coordinate into a cell and
 * an offset, hashes the eight corners of the cell through the table and blends their gradients;
 * OctaveNoise adds up several such calls. The noise functions only read the table.
 */
#include "util/Perlin.h"

#include <cmath>

#include "util/random/Shuffle.h"

namespace util {

namespace {

constexpr int32_t kReference[256] = {
	151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
	8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
	117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
	71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
	55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
	18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
	124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
	28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
	129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
	242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
	181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
	67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180,
};

// The minimal standard generator (multiplier 16807), whose outputs run from 1
// to 2147483646.
class MinStd {
public:
	static constexpr uint64_t kModulus = 2147483647;
	// The largest value of Next() - 1, since outputs end at kModulus - 1.
	static constexpr uint64_t kRange = kModulus - 2;

	explicit MinStd(uint32_t seed) {
		m_x = seed % kModulus;
		// Zero would stay zero under the multiplication, so it is replaced. Seeds 0, 1 and
		// 2147483647 therefore give the same sequence.
		if (m_x == 0) {
			m_x = 1;
		}
	}

	uint64_t Next() {
		m_x = m_x * 16807 % kModulus;
		return m_x;
	}

	// A uniform number in [0, high] by division and rejection, as the usual
	// uniform integer distribution draws from an engine of this range.
	uint64_t Uniform(uint64_t high) {
		// With high = 5, range is 6, scaling 357913940 and past 2147483640. Draws from past
		// upwards are repeated, so each of the six results stands for equally many draws. high
		// must stay below kRange: at kRange scaling is already 0 and no draw is accepted.
		const uint64_t range = high + 1;
		const uint64_t scaling = kRange / range;
		const uint64_t past = range * scaling;
		uint64_t u;
		do {
			u = Next() - 1;
		} while (u >= past);
		return u / scaling;
	}

private:
	uint64_t m_x;
};

inline float Fade(float t) {
	// 6t^5 - 15t^4 + 10t^3 runs from 0 to 1 with zero slope and curvature at both ends, so
	// neighbouring cells join smoothly.
	return ((t * 6.0f - 15.0f) * t + 10.0f) * ((t * t) * t);
}

inline float Lerp(float t, float a, float b) {
	return (b - a) * t + a;
}

inline float Grad(int32_t hash, float x, float y, float z) {
	// The low four bits choose two coordinates and their signs. A hash of 14 takes y for a and x
	// for b and negates b, giving y - x.
	const int32_t h = hash & 15;
	const float a = (h & 8) == 0 ? x : y;
	const float b = (h & 12) == 0 ? y : ((h & 13) == 12 ? x : z);
	return ((h & 1) ? -a : a) + ((h & 2) ? -b : b);
}

// The lattice cell of one coordinate and the offset inside it. A coordinate
// beyond the 32-bit range (or not a number) falls into cell 0, as the usual
// hardware conversion's out-of-range result would.
inline int32_t Cell(float v, float& offset) {
	const float f = std::floor(v);
	offset = v - f;
	// The range test must precede the cast, which is undefined for values that do not fit; a NaN
	// fails both comparisons.
	const int32_t i = (f >= -2147483648.0f && f < 2147483648.0f) ? static_cast<int32_t>(f) : INT32_MIN;
	// The mask wraps negative cells as well: -0.25 has floor -1, offset 0.75 and cell 255. The
	// pattern repeats every 256 units.
	return i & 255;
}

}  // namespace

Perlin::Perlin()
	: m_p(512) {
	for (int i = 0; i < 256; i++) {
		m_p[i] = m_p[256 + i] = kReference[i];
	}
}

Perlin::Perlin(uint32_t seed)
	: m_p(512) {
	for (int i = 0; i < 256; i++) {
		m_p[i] = i;
	}
	MinStd engine(seed);
	random::ShuffleRange(m_p.begin(), 256, MinStd::kRange, [&engine](uint64_t high) {
		return engine.Uniform(high);
	});
	// The second copy spares Noise a wrap: p[X] + Y reaches 255 + 255 = 510, and the corner next
	// to it 511.
	for (int i = 0; i < 256; i++) {
		m_p[256 + i] = m_p[i];
	}
}

float Perlin::Noise(float x, float y, float z) const {
	float xf;
	float yf;
	float zf;
	const int32_t X = Cell(x, xf);
	const int32_t Y = Cell(y, yf);
	const int32_t Z = Cell(z, zf);
	const float u = Fade(xf);
	const float v = Fade(yf);
	const float w = Fade(zf);

	const int32_t* const p = m_p.data();
	// A and B belong to the corners at X and X + 1; the second letter picks Y or Y + 1, and the +
	// 1 on the last lookup picks Z + 1.
	const int32_t A = p[X] + Y;
	const int32_t AA = p[A] + Z;
	const int32_t AB = p[A + 1] + Z;
	const int32_t B = p[X + 1] + Y;
	const int32_t BA = p[B] + Z;
	const int32_t BB = p[B + 1] + Z;

	const float x1 = xf - 1.0f;
	const float y1 = yf - 1.0f;
	const float z1 = zf - 1.0f;
	return Lerp(w,
		Lerp(v, Lerp(u, Grad(p[AA], xf, yf, zf), Grad(p[BA], x1, yf, zf)),
			Lerp(u, Grad(p[AB], xf, y1, zf), Grad(p[BB], x1, y1, zf))),
		Lerp(v, Lerp(u, Grad(p[AA + 1], xf, yf, z1), Grad(p[BA + 1], x1, yf, z1)),
			Lerp(u, Grad(p[AB + 1], xf, y1, z1), Grad(p[BB + 1], x1, y1, z1))));
}

float Perlin::OctaveNoise(float x, float y, float, uint64_t octaves) const {
	float sum = 0.0f;
	float f = 1.0f;
	for (uint64_t i = 0; i < octaves; i++) {
		// The index is a whole number, so the z offset is 0 and only the lattice plane at Z
		// contributes. With x = 10 the octaves read x at 10, 5, 2.5 and so on.
		sum += Noise(x * f, y * f, static_cast<float>(i));
		f *= 0.5f;
	}
	// A NaN fails ordered comparisons, so it needs its own test and comes out as 1.
	if (sum >= 1.0f || std::isnan(sum)) {
		return 1.0f;
	}
	if (sum <= -1.0f) {
		return -1.0f;
	}
	return sum;
}

}  // namespace util
