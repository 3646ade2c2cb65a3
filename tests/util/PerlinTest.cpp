/*
 * Pins the noise generator to exact results: the permutation table for the default and for seeded
 * construction, single noise values, and sums over octaves. The table depends only on the seed,
 * and the noise only on the table and the coordinates, so floats are compared for equality.
 * Changing the shuffle, the order of the additions or the rounding breaks these tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "util/Perlin.h"

namespace {

using util::Perlin;

// Sorting the first half must give 0 to 255, which proves that each value occurs exactly once. The
// second half repeats the first, so an index somewhat past 255 still reads the wrapped entry. The
// size is asserted first because the iterators below rely on it.
void ExpectDoubledPermutation(const std::vector<int32_t>& p) {
	ASSERT_EQ(p.size(), 512u);
	EXPECT_TRUE(std::equal(p.begin(), p.begin() + 256, p.begin() + 256));
	std::vector<int32_t> sorted(p.begin(), p.begin() + 256);
	std::sort(sorted.begin(), sorted.end());
	std::vector<int32_t> expected(256);
	std::iota(expected.begin(), expected.end(), 0);
	EXPECT_EQ(sorted, expected);
}

TEST(PerlinTest, ReferenceTable) {
	const Perlin perlin;
	const std::vector<int32_t>& p = perlin.GetPermutation();
	ExpectDoubledPermutation(p);
	EXPECT_EQ(std::vector<int32_t>(p.begin(), p.begin() + 6), (std::vector<int32_t>{ 151, 160, 137, 91, 90, 15 }));
	EXPECT_EQ(std::vector<int32_t>(p.begin() + 252, p.begin() + 256), (std::vector<int32_t>{ 215, 61, 156, 180 }));
	EXPECT_EQ(perlin.GetNamespace(), "Util::Perlin::");
	EXPECT_EQ(perlin.GetClassName(), "Perlin");
}

TEST(PerlinTest, SeededTable) {
	const Perlin perlin(1);
	const std::vector<int32_t>& p = perlin.GetPermutation();
	ExpectDoubledPermutation(p);
	EXPECT_EQ(std::vector<int32_t>(p.begin(), p.begin() + 12),
		(std::vector<int32_t>{ 244, 63, 164, 66, 95, 33, 248, 214, 20, 35, 183, 197 }));
	EXPECT_EQ(std::vector<int32_t>(p.begin() + 252, p.begin() + 256), (std::vector<int32_t>{ 57, 159, 84, 227 }));
	EXPECT_EQ(std::vector<int32_t>(p.begin() + 508, p.end()), (std::vector<int32_t>{ 57, 159, 84, 227 }));

	// All of these start the engine at 1.
	for (uint32_t seed : { 0u, 2147483647u, 2147483648u }) {
		// The engine reduces its seed modulo 2147483647 and replaces 0 by 1. Seeds 0 and
		// 2147483647 both reduce to 0 and so become 1; 2147483648 reduces to 1 directly.
		EXPECT_EQ(Perlin(seed).GetPermutation(), p) << seed;
	}
	EXPECT_NE(Perlin(2).GetPermutation(), p);
}

#if defined(__GLIBCXX__)
// The table must be what this standard library's shuffle gives over the
// minimal standard engine; where it is the library in use, compare directly.
TEST(PerlinTest, SeededTableAgreesWithTheStandardLibrary) {
	// The larger seeds cover the reduction: 2147483649 becomes 2, 4294967294 becomes 0 and then 1,
	// and 4294967295 becomes 1.
	for (uint32_t seed : { 1u, 2u, 777u, 123456789u, 2147483646u, 2147483649u, 4294967294u, 4294967295u }) {
		std::vector<int32_t> expected(256);
		std::iota(expected.begin(), expected.end(), 0);
		std::minstd_rand0 engine(seed);
		std::shuffle(expected.begin(), expected.end(), engine);
		const Perlin perlin(seed);
		const std::vector<int32_t>& p = perlin.GetPermutation();
		EXPECT_TRUE(std::equal(expected.begin(), expected.end(), p.begin())) << seed;
		if (seed == 1) {
			// Equal engines have equal state, so this also pins how many numbers the shuffle
			// draws.
			EXPECT_EQ(engine, std::minstd_rand0(515204530u));
		}
	}
}
#endif

TEST(PerlinTest, NoiseValues) {
	const Perlin one(1);
	// Inputs and results here are sums of powers of two, such as 0.146484375 = 75/512, so a float
	// holds them exactly.
	EXPECT_EQ(one.Noise(0.5f, 0.5f, 0.5f), -0.25f);
	EXPECT_EQ(one.Noise(1.25f, 2.75f, 0.0f), 0.146484375f);
	const Perlin seven(777);
	EXPECT_EQ(seven.Noise(0.5f, 0.5f, 0.5f), -0.125f);
}

TEST(PerlinTest, NoiseAtLatticePointsIsZero) {
	const Perlin perlin(1);
	// At whole coordinates the distance to the lattice corner is zero, and so is its gradient's
	// contribution. Negative values and values past 255 are included to cover wrapping.
	for (float x : { 0.0f, 1.0f, -1.0f, 17.0f, 255.0f, 256.0f, -300.0f }) {
		for (float y : { 0.0f, 3.0f, -128.0f }) {
			for (float z : { 0.0f, 2.0f, -7.0f }) {
				EXPECT_EQ(perlin.Noise(x, y, z), 0.0f) << x << " " << y << " " << z;
			}
		}
	}
}

TEST(PerlinTest, CoordinatesWrapEvery256) {
	const Perlin perlin(777);
	for (float y : { 0.25f, 0.5f, 3.75f }) {
		// The cell is the floor modulo 256: -0.5 has floor -1 and lands in cell 255 with fraction
		// 0.5, as do 255.5 and -256.5. Truncating toward zero would pick another cell.
		const float at = perlin.Noise(-0.5f, y, 0.3f);
		EXPECT_EQ(perlin.Noise(255.5f, y, 0.3f), at);
		EXPECT_EQ(perlin.Noise(-256.5f, y, 0.3f), at);
		EXPECT_EQ(perlin.Noise(y, 0.3f, -0.5f), perlin.Noise(y, 0.3f, 511.5f));
	}
	// Same fraction but cell 255 against cell 0; this rules out noise that ignores the cell.
	EXPECT_NE(perlin.Noise(-0.5f, 0.5f, 0.3f), perlin.Noise(0.5f, 0.5f, 0.3f));
}

TEST(PerlinTest, OutOfRangeCoordinatesFallIntoCellZero) {
	const Perlin perlin(1);
	// Past 2^31 a float has no fraction, and the cell is that of 0.
	EXPECT_EQ(perlin.Noise(1e20f, 0.5f, 0.25f), perlin.Noise(0.0f, 0.5f, 0.25f));
	EXPECT_EQ(perlin.Noise(-1e20f, 0.5f, 0.25f), perlin.Noise(0.0f, 0.5f, 0.25f));
	EXPECT_TRUE(std::isnan(perlin.Noise(std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.5f)));
	// Infinity minus its own floor is not a number, and that carries through to the result.
	EXPECT_TRUE(std::isnan(perlin.Noise(std::numeric_limits<float>::infinity(), 0.5f, 0.5f)));
}

TEST(PerlinTest, OctaveNoise) {
	const Perlin perlin(1);
	EXPECT_EQ(perlin.OctaveNoise(0.3f, 0.7f, 0.0f, 4), -0.141450897f);
	// The third coordinate has no influence: each octave uses its own index there instead.
	EXPECT_EQ(perlin.OctaveNoise(0.3f, 0.7f, 123.0f, 4), -0.141450897f);
	EXPECT_EQ(perlin.OctaveNoise(0.3f, 0.7f, 0.5f, 0), 0.0f);
	for (float x : { 0.3f, 5.6f, -2.2f }) {
		const float y = 0.7f;
		EXPECT_EQ(perlin.OctaveNoise(x, y, 9.0f, 1), std::clamp(perlin.Noise(x, y, 0.0f), -1.0f, 1.0f));
		// The second octave halves x and y, takes 1 as its third coordinate and is added at full
		// weight.
		EXPECT_EQ(perlin.OctaveNoise(x, y, 9.0f, 2), perlin.Noise(x, y, 0.0f) + perlin.Noise(x * 0.5f, y * 0.5f, 1.0f));
	}
}

TEST(PerlinTest, OctaveSumsAreClamped) {
	const Perlin perlin(1);
	const uint64_t octaves = 12;
	bool high = false;
	bool low = false;
	// Walks a grid 63 points wide until both limits have been seen. For i = 64, column 1 and row 1
	// give x = 0.47 and y = 0.61.
	for (int i = 0; i < 4000 && !(high && low); i++) {
		const float x = static_cast<float>(i % 63) * 0.37f + 0.1f;
		const float y = static_cast<float>(i / 63) * 0.41f + 0.2f;
		float sum = 0.0f;
		float f = 1.0f;
		for (uint64_t o = 0; o < octaves; o++) {
			// Adds in float and in octave order; another order could round differently and break
			// the exact comparison below.
			sum += perlin.Noise(x * f, y * f, static_cast<float>(o));
			f *= 0.5f;
		}
		const float result = perlin.OctaveNoise(x, y, 0.0f, octaves);
		if (sum >= 1.0f) {
			high = true;
			EXPECT_EQ(result, 1.0f);
		} else if (sum <= -1.0f) {
			low = true;
			EXPECT_EQ(result, -1.0f);
		} else {
			EXPECT_EQ(result, sum);
		}
	}
	// Without these two checks the test could pass without a single sum reaching a limit.
	EXPECT_TRUE(high);
	EXPECT_TRUE(low);
}

}  // namespace
