/*
 * Checks the small vector types and the quaternion: their text forms, the products of vectors,
 * rotation about an axis and the quaternion products. Expected values are worked out by hand.
 * Results that go through sine and cosine are compared with a tolerance, while products of exactly
 * representable numbers are compared exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "types/Quaternion.h"
#include "types/Vec2.h"
#include "types/Vec3.h"

namespace {

using types::Quaternion;
using types::Vec2;
using types::Vec3;

constexpr float kVectorPi = std::numbers::pi_v<float>;

// The bound of 1e-6 is absolute and applies to each component, which suits the small vectors used
// here.
void ExpectNear(const Vec3& actual, const Vec3& expected) {
	EXPECT_NEAR(actual.x, expected.x, 1e-6f) << actual.ToString();
	EXPECT_NEAR(actual.y, expected.y, 1e-6f) << actual.ToString();
	EXPECT_NEAR(actual.z, expected.z, 1e-6f) << actual.ToString();
}

TEST(VectorTest, TextForms) {
	EXPECT_EQ(Vec2<unsigned int>(80, 40).ToString(), "[ 80 40 ]");
	EXPECT_EQ(Vec2<unsigned int>(0, 4294967295u).ToString(), "[ 0 4294967295 ]");
	// This is 2^64 - 1: formatting through a 32-bit type would lose its upper half.
	EXPECT_EQ(Vec2<unsigned long long>(0, 18446744073709551615ull).ToString(),
		"[ 0 18446744073709551615 ]");
	EXPECT_EQ(Vec3(1.0f, 0.0f, -2.5f).ToString(), "[ 1.000000 0.000000 -2.500000 ]");
	const float lowest = std::numeric_limits<float>::lowest();
	const std::string widest = "-340282346638528859811704183484516925440.000000";
	// Each of these numbers takes 47 characters, so the text must not be cut at a buffer sized for
	// ordinary values.
	EXPECT_EQ(Vec3(lowest, lowest, lowest).ToString(), "[ " + widest + " " + widest + " " + widest + " ]");
}

TEST(VectorTest, CrossDotAndNormalize) {
	const Vec3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
	EXPECT_EQ(Vec3::Cross(x, y), z);
	EXPECT_EQ(Vec3::Cross(y, x), Vec3(0, 0, -1));
	// The components are 2*6 - 3*5 = -3, 3*4 - 1*6 = 6 and 1*5 - 2*4 = -3.
	EXPECT_EQ(Vec3::Cross(Vec3(1, 2, 3), Vec3(4, 5, 6)), Vec3(-3, 6, -3));
	EXPECT_EQ(Vec3::Dot(Vec3(1, 2, 3), Vec3(4, -5, 6)), 12.0f);
	EXPECT_EQ(Vec3::Normalize(Vec3(3, 0, 4)), Vec3(0.6f, 0.0f, 0.8f));
	// A zero vector is divided by its length of 0, and 0 / 0 is NaN. Callers that may pass one
	// have to test for it themselves.
	const Vec3 zero = Vec3::Normalize(Vec3());
	EXPECT_TRUE(std::isnan(zero.x) && std::isnan(zero.y) && std::isnan(zero.z));
}

TEST(VectorTest, RotateAroundAxisTurnsRightHanded) {
	Vec3 v(1, 0, 0);
	v.RotateAroundAxis(kVectorPi / 2, Vec3(0, 0, 1));
	ExpectNear(v, Vec3(0, 1, 0));

	Vec3 w(0, 1, 0);
	w.RotateAroundAxis(kVectorPi / 2, Vec3(1, 0, 0));
	ExpectNear(w, Vec3(0, 0, 1));

	// A full turn in four steps comes back; a rotation about the vector's own
	// axis leaves it alone.
	Vec3 u(0.3f, -0.5f, 0.8f);
	// Each turn starts from the rounded result of the one before, so the comparison afterwards
	// needs its tolerance.
	for (int i = 0; i < 4; i++) {
		u.RotateAroundAxis(kVectorPi / 2, Vec3(0, 1, 0));
	}
	ExpectNear(u, Vec3(0.3f, -0.5f, 0.8f));
	// The vector is longer than the unit axis, so the check also shows that its length of 2
	// survives.
	Vec3 on_axis(0, 0, 2);
	on_axis.RotateAroundAxis(1.0f, Vec3(0, 0, 1));
	ExpectNear(on_axis, Vec3(0, 0, 2));
}

TEST(VectorTest, QuaternionProducts) {
	// i * j = k, j * i = -k; the product with a vector is the product with the
	// pure quaternion (v, 0).
	const Quaternion i(1, 0, 0, 0), j(0, 1, 0, 0);
	const Quaternion k = i * j;
	EXPECT_EQ(k.z, 1.0f);
	EXPECT_EQ(k.x + k.y + k.w, 0.0f);
	EXPECT_EQ((j * i).z, -1.0f);

	// These values and their products are exact in binary floating point, which allows the exact
	// comparisons below.
	const Quaternion q(0.5f, -1.0f, 2.0f, 3.0f);
	const Vec3 v(4.0f, 0.25f, -2.0f);
	const Quaternion a = q * v;
	const Quaternion b = q * Quaternion(v.x, v.y, v.z, 0.0f);
	EXPECT_EQ(a.x, b.x);
	EXPECT_EQ(a.y, b.y);
	EXPECT_EQ(a.z, b.z);
	EXPECT_EQ(a.w, b.w);

	Quaternion n(1, 2, 2, 4);
	// Conjugating negates x, y and z and leaves w. The length is sqrt(1 + 4 + 4 + 16) = 5, so x
	// becomes -1 / 5 = -0.2 and w becomes 4 / 5 = 0.8.
	n.Conjugate();
	n.Normalize();
	EXPECT_FLOAT_EQ(n.x, -0.2f);
	EXPECT_FLOAT_EQ(n.y, -0.4f);
	EXPECT_FLOAT_EQ(n.z, -0.4f);
	EXPECT_FLOAT_EQ(n.w, 0.8f);
}

}  // namespace
