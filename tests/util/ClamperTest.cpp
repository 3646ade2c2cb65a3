/*
 * Pins down the arithmetic that maps a value linearly from a source range to a destination range,
 * for float and int64_t. Results stop at the destination bounds unless overflow is on, and inverse
 * mode runs the destination range backwards.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "util/Clamper.h"

namespace {

using util::Clamper;

TEST(ClamperTest, FloatMapsAndClamps) {
	Clamper<float> c;
	EXPECT_EQ(c.GetNamespace(), "Util::Clamper::");
	c.SetSrcRange(0.0f, 1024.0f);
	c.SetDstRange(-1.0f, 1.0f);
	EXPECT_EQ(c.Clamp(512.0f), 0.0f);
	EXPECT_EQ(c.Clamp(0.0f), -1.0f);
	EXPECT_EQ(c.Clamp(256.0f), -0.5f);
	EXPECT_EQ(c.Clamp(2048.0f), 1.0f);
	EXPECT_EQ(c.Clamp(-5000.0f), -1.0f);

	c.SetOverflow(true);
	// 2048 is twice the source width, so the result is -1 + 2 * 2 = 3.
	EXPECT_EQ(c.Clamp(2048.0f), 3.0f);
	EXPECT_EQ(c.Clamp(-1024.0f), -3.0f);

	c.SetOverflow(false);
	c.SetInverse(true);
	// A quarter of the way, measured down from the upper bound: 1 - 0.25 * 2 = 0.5.
	EXPECT_EQ(c.Clamp(256.0f), 0.5f);
	EXPECT_EQ(c.Clamp(0.0f), 1.0f);
	EXPECT_EQ(c.Clamp(2048.0f), -1.0f);
}

TEST(ClamperTest, FloatWorksInSinglePrecision) {
	Clamper<float> c;
	c.SetSrcRange(0.0f, 3.0f);
	c.SetDstRange(0.0f, 1.0f);
	const float ratio = 1.0f / 3.0f;
	EXPECT_EQ(c.Clamp(2.0f), ratio * 2.0f);
}

TEST(ClamperTest, Int64TruncatesTowardZero) {
	Clamper<int64_t> c;
	c.SetSrcRange(0, 3);
	c.SetDstRange(0, 10);
	EXPECT_EQ(c.Clamp(1), 3);
	EXPECT_EQ(c.Clamp(2), 6);
	EXPECT_EQ(c.Clamp(3), 10);
	EXPECT_EQ(c.Clamp(9), 10);
	c.SetDstRange(-10, 0);
	// -10 + 3.33 = -6.67 becomes -6; rounding down would give -7.
	EXPECT_EQ(c.Clamp(1), -6);
	c.SetInverse(true);
	EXPECT_EQ(c.Clamp(1), -3);
	EXPECT_EQ(c.Clamp(-100), 0);
	c.SetOverflow(true);
	// Inverse is still on, so going 3 below the source start adds the full 10 to the upper bound
	// 0.
	EXPECT_EQ(c.Clamp(-3), 10);
}

TEST(ClamperTest, Int64UsesSinglePrecisionAfterTheDifferences) {
	// 2^24 + 1 is not a float: the difference is taken in 64 bits first, then
	// rounded.
	Clamper<int64_t> c;
	c.SetSrcRange(16777217, 16777217 + 100);
	c.SetDstRange(0, 100);
	// Converting to float before subtracting would give 16777268 - 16777216 = 52.
	EXPECT_EQ(c.Clamp(16777217 + 50), 50);
	c.SetSrcRange(0, 100);
	c.SetDstRange(16777217, 16777217 + 100);
	// The destination bounds become floats: 16777217 rounds to 16777216.
	EXPECT_EQ(c.Clamp(0), 16777216);
}

TEST(ClamperTest, DegenerateRangesGiveBoundsNotFaults) {
	Clamper<float> f;
	f.SetSrcRange(5.0f, 5.0f);
	f.SetDstRange(0.0f, 1.0f);
	EXPECT_EQ(f.Clamp(6.0f), 1.0f);
	EXPECT_EQ(f.Clamp(4.0f), 0.0f);
	// On the bound itself, zero distance over zero width has no defined ratio; the lower bound is
	// the expected answer.
	EXPECT_EQ(f.Clamp(5.0f), 0.0f);

	Clamper<int64_t> c;
	c.SetSrcRange(5, 5);
	c.SetDstRange(0, 100);
	EXPECT_EQ(c.Clamp(6), 100);
	EXPECT_EQ(c.Clamp(5), 0);
	c.SetOverflow(true);
	// Without bounds to stop at, the result saturates at the limits of the type. In C++ converting
	// an out-of-range float to int64_t is undefined.
	EXPECT_EQ(c.Clamp(6), INT64_MAX);
	EXPECT_EQ(c.Clamp(4), INT64_MIN);
	EXPECT_EQ(c.Clamp(5), 0);

	c.SetOverflow(false);
	// The width is 2^63 - 1, the largest difference that still fits in 64 bits.
	c.SetSrcRange(INT64_MIN / 2, INT64_MAX / 2);
	c.SetDstRange(0, 100);
	EXPECT_EQ(c.Clamp(INT64_MIN / 2), 0);
	EXPECT_EQ(c.Clamp(INT64_MAX / 2), 100);
	// Differences wider than 64 bits wrap, as they are taken in 64 bits; the
	// sanitizers check that this stays defined.
	c.SetSrcRange(INT64_MIN, INT64_MAX);
	c.SetDstRange(INT64_MIN, INT64_MAX);
	for (int64_t v : { INT64_MIN, int64_t{ 0 }, INT64_MAX }) {
		c.Clamp(v);
	}
}

}  // namespace
