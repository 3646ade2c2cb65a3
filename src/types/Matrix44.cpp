/*
 * Builds and combines 4x4 transforms stored by rows. The builder methods replace the whole matrix
 * instead of multiplying into it, so a combined transform needs one matrix per step, joined with
 * the product operator. OrthographicProjection alone carries an old element over, which makes its
 * result depend on what the matrix held before.
 */
#include "types/Matrix44.h"

#include <cmath>
#include <cstdio>

#include "types/Vec3.h"

namespace types {

namespace {

// Below this length a vector is left as it is rather than normalised.
constexpr float kMinLength = 1.0f / 8388608.0f;  // 2^-23

// The threshold keeps a zero vector from being divided by zero and filling the matrix with NaN.
Vec3 NormalizedIfLong(const Vec3& v) {
	const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
	if (length > kMinLength) {
		return { v.x / length, v.y / length, v.z / length };
	}
	return v;
}

}  // namespace

Matrix44::Matrix44() {
	for (float& e : m_data) {
		e = 1.0f;
	}
}

Matrix44::Matrix44(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7,
	float m8, float m9, float m10, float m11, float m12, float m13, float m14, float m15)
	: m_data{ m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15 } {}

bool Matrix44::operator==(const Matrix44& other) const {
	for (size_t i = 0; i < 16; i++) {
		if (m_data[i] != other.m_data[i]) {
			return false;
		}
	}
	return true;
}

void Matrix44::ScaleMatrix(float x, float y, float z) {
	*this = { x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1 };
}

void Matrix44::TranslationMatrix(float x, float y, float z) {
	*this = { 1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1 };
}

void Matrix44::RotationMatrix(float x, float y, float z) {
	// Angles are in radians. With only z at a quarter turn, the point (1, 0, 0) goes to (0, 1, 0).
	const float cx = std::cos(x), sx = std::sin(x);
	const float cy = std::cos(y), sy = std::sin(y);
	const float cz = std::cos(z), sz = std::sin(z);
	*this = {
		cy * cz, -cy * sz, -sy, 0,
		cx * sz - sx * sy * cz, cx * cz + sx * sy * sz, -sx * cy, 0,
		sx * sz + cx * sy * cz, sx * cz - cx * sy * sz, cx * cy, 0,
		0, 0, 0, 1,
	};
}

void Matrix44::LookAt(const Vec3& target, const Vec3& up) {
	const Vec3 f = NormalizedIfLong(target);
	const Vec3 u = NormalizedIfLong(up);
	// The side vector is built from the target as given, not from f.
	const Vec3 s = Vec3::Cross(u, target);
	// For target (0, 0, 2) and up (0, 1, 0), s is (2, 0, 0), v is (0, 2, 0) and f is (0, 0, 1). If
	// up is parallel to target, s and v are both zero.
	const Vec3 v = Vec3::Cross(f, s);
	*this = {
		s.x, s.y, s.z, 0,
		v.x, v.y, v.z, 0,
		f.x, f.y, f.z, 0,
		0, 0, 0, 1,
	};
}

// The last row copies z into w. With znear 1 and zfar 3, elements 10 and 11 are 2 and -3, so depth
// 1 maps to -1 and depth 3 to 1. Equal planes divide by zero.
void Matrix44::PerspectiveProjection(float aspect, float fov, float znear, float zfar) {
	const float t = std::tan(fov / 2.0f);
	*this = {
		aspect / t, 0, 0, 0,
		0, 1.0f / t, 0, 0,
		0, 0, (-znear - zfar) / (znear - zfar), 2.0f * zfar * znear / (znear - zfar),
		0, 0, 1, 0,
	};
}

// Maps y from 0 to 1 onto 1 to -1, so y runs downwards, and x from 0 to 1 / aspect onto -1 to 1.
void Matrix44::OrthographicProjection(float aspect, float znear, float zfar) {
	const float m11 = m_data[11];
	*this = {
		2.0f * aspect, 0, 0, -1,
		0, -2.0f, 0, 1,
		0, 0, (zfar + znear) / (znear - zfar), m11,
		0, 0, 0, 1,
	};
}

// The right-hand matrix acts on a point first: a translation times a scale scales, then moves.
Matrix44 Matrix44::operator*(const Matrix44& other) const {
	Matrix44 result;
	for (size_t r = 0; r < 4; r++) {
		for (size_t c = 0; c < 4; c++) {
			float sum = 0.0f;
			for (size_t k = 0; k < 4; k++) {
				sum += m_data[r * 4 + k] * other.m_data[k * 4 + c];
			}
			result.m_data[r * 4 + c] = sum;
		}
	}
	return result;
}

Matrix44& Matrix44::operator*=(const Matrix44& other) {
	*this = *this * other;
	return *this;
}

std::string Matrix44::ToString() const {
	std::string result;
	char buf[256];
	for (size_t r = 0; r < 4; r++) {
		const float* row = m_data + r * 4;
		std::snprintf(buf, sizeof(buf), "%f %f %f %f\n", static_cast<double>(row[0]),
			static_cast<double>(row[1]), static_cast<double>(row[2]), static_cast<double>(row[3]));
		result += buf;
	}
	return result;
}

}  // namespace types
