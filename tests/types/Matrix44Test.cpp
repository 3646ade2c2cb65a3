/*
 * Checks 4x4 matrices by comparing their sixteen elements with expected values and by multiplying
 * them with known points. The elements are read row by row and points are column vectors, so in a
 * product the rightmost matrix acts first. World transforms, rotations, both projections and the
 * view matrix are covered, including the elements that a builder leaves as they were.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>

#include "types/Matrix44.h"
#include "types/Vec3.h"

namespace {

using types::Matrix44;
using types::Vec3;

constexpr float kPi = std::numbers::pi_v<float>;

// Multiplies the row-major matrix by the column vector (x, y, z, w). It does not divide by w, so
// projection tests do that themselves.
std::array<float, 4> Apply(const Matrix44& m, float x, float y, float z, float w) {
	std::array<float, 4> r{};
	for (size_t row = 0; row < 4; row++) {
		r[row] = m[row * 4] * x + m[row * 4 + 1] * y + m[row * 4 + 2] * z + m[row * 4 + 3] * w;
	}
	return r;
}

// A tolerance of 0 asks for exact equality; any other value is an absolute bound per element.
void ExpectElements(const Matrix44& m, const std::array<float, 16>& expected, float tolerance = 0) {
	for (size_t i = 0; i < 16; i++) {
		if (tolerance == 0) {
			EXPECT_EQ(m[i], expected[i]) << "element " << i << "\n" << m.ToString();
		} else {
			EXPECT_NEAR(m[i], expected[i], tolerance) << "element " << i << "\n" << m.ToString();
		}
	}
}

TEST(Matrix44Test, DefaultIsAllOnesAndPrintsByRows) {
	const Matrix44 m;
	ExpectElements(m, { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 });
	const std::string line = "1.000000 1.000000 1.000000 1.000000\n";
	EXPECT_EQ(m.ToString(), line + line + line + line);

	const Matrix44 n(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
	EXPECT_EQ(n[7], 7.0f);
	// Four numbers of 8 characters, three spaces and a line break make the 36 characters of a row.
	EXPECT_EQ(n.ToString().substr(0, 36), "0.000000 1.000000 2.000000 3.000000\n");
}

TEST(Matrix44Test, ScaleAndTranslation) {
	Matrix44 t;
	t.TranslationMatrix(1, 2, 3);
	EXPECT_EQ(Apply(t, 0, 0, 0, 1), (std::array<float, 4>{ 1, 2, 3, 1 }));
	ExpectElements(t, { 1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1 });

	Matrix44 s;
	s.ScaleMatrix(2, 3, 4);
	ExpectElements(s, { 2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1 });

	// A world matrix is translation * rotation * scale: scale first, then move.
	Matrix44 r;
	r.RotationMatrix(0, 0, 0);
	const Matrix44 world = t * r * s;
	// The point (1, 1, 1) is scaled to (2, 3, 4) and then moved by (1, 2, 3), giving (3, 5, 7).
	// Moving first would give (4, 9, 16).
	EXPECT_EQ(Apply(world, 1, 1, 1, 1), (std::array<float, 4>{ 3, 5, 7, 1 }));
	Matrix44 accumulated = t;
	// The compound form multiplies on the right, so these steps build the same t * r * s.
	accumulated *= r;
	accumulated *= s;
	EXPECT_EQ(accumulated, world);
}

TEST(Matrix44Test, RotationAxesAndTheReversedYAngle) {
	Matrix44 rz;
	rz.RotationMatrix(0, 0, kPi / 2);
	const auto a = Apply(rz, 1, 0, 0, 1);
	EXPECT_NEAR(a[0], 0, 1e-6f);
	EXPECT_NEAR(a[1], 1, 1e-6f);
	EXPECT_NEAR(a[2], 0, 1e-6f);

	Matrix44 ry;
	ry.RotationMatrix(0, kPi / 2, 0);
	// A positive y angle takes +x to +z here; a right-handed turn would take it to -z. The x and z
	// rotations are right-handed.
	const auto b = Apply(ry, 1, 0, 0, 1);
	EXPECT_NEAR(b[0], 0, 1e-6f);
	EXPECT_NEAR(b[1], 0, 1e-6f);
	EXPECT_NEAR(b[2], 1, 1e-6f);

	Matrix44 rx;
	rx.RotationMatrix(kPi / 2, 0, 0);
	const auto c = Apply(rx, 0, 1, 0, 1);
	EXPECT_NEAR(c[1], 0, 1e-6f);
	EXPECT_NEAR(c[2], 1, 1e-6f);
}

TEST(Matrix44Test, Projections) {
	Matrix44 p;
	p.PerspectiveProjection(1.0f, kPi / 2, 0.1f, 1.0f);
	// A 90 degree field of view gives 1 / tan(45 degrees) = 1 in elements 0 and 5. Depth uses (far
	// + near) / (far - near) = 1.1 / 0.9 and -2 * far * near / (far - near) = -0.2 / 0.9.
	ExpectElements(p, { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.1f / 0.9f, -0.2f / 0.9f, 0, 0, 1, 0 }, 1e-6f);
	// Depth near maps to -1 and far to +1 after the divide by w = z.
	const auto near_point = Apply(p, 0, 0, 0.1f, 1);
	const auto far_point = Apply(p, 0, 0, 1.0f, 1);
	EXPECT_NEAR(near_point[2] / near_point[3], -1.0f, 1e-5f);
	EXPECT_NEAR(far_point[2] / far_point[3], 1.0f, 1e-5f);

	Matrix44 o;
	o.OrthographicProjection(0.5f, 0.1f, 1.0f);
	// The 1 in element 11 is left from the all-ones default, not computed by the projection.
	ExpectElements(o, { 1, 0, 0, -1, 0, -2, 0, 1, 0, 0, 1.1f / -0.9f, 1, 0, 0, 0, 1 }, 1e-6f);
	// Element 11 is kept from whatever the matrix held before.
	Matrix44 kept;
	kept[11] = 5.0f;
	kept.OrthographicProjection(0.5f, 0.1f, 1.0f);
	EXPECT_EQ(kept[11], 5.0f);
	// x from 0 to 1 / aspect onto -1..1, y from 0 (top) to 1 onto 1..-1.
	const auto top_left = Apply(o, 0, 0, 0, 1);
	// With aspect 0.5 the right edge lies at x = 1 / 0.5 = 2.
	const auto bottom_right = Apply(o, 2, 1, 0, 1);
	EXPECT_EQ(top_left[0], -1.0f);
	EXPECT_EQ(top_left[1], 1.0f);
	EXPECT_EQ(bottom_right[0], 1.0f);
	EXPECT_EQ(bottom_right[1], -1.0f);
}

TEST(Matrix44Test, LookAtKeepsTheTargetsLengthInSideAndUpRows) {
	Matrix44 m;
	m.LookAt(Vec3(0, 0, 2), Vec3(0, 1, 0));
	// The target has length 2: the first two rows keep that factor, while the third is brought to
	// unit length.
	ExpectElements(m, { 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 });

	// Vectors shorter than 2^-23 are used as they are, not normalised.
	Matrix44 tiny;
	// 1e-8 lies below 2^-23, about 1.2e-7, so element 10 keeps it undivided.
	tiny.LookAt(Vec3(0, 0, 1e-8f), Vec3(0, 1e-8f, 0));
	EXPECT_FLOAT_EQ(tiny[10], 1e-8f);
	EXPECT_FALSE(std::isnan(tiny[0]));
}

}  // namespace
