#include "types/Vec3.h"

#include <cmath>
#include <cstdio>

#include "types/Quaternion.h"

namespace types {

Vec3 Vec3::Cross(const Vec3& a, const Vec3& b) {
	return { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
}

float Vec3::Dot(const Vec3& a, const Vec3& b) {
	return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 Vec3::Normalize(const Vec3& v) {
	const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
	return { v.x / length, v.y / length, v.z / length };
}

void Vec3::RotateAroundAxis(float angle, const Vec3& axis) {
	// The half-angle terms are taken in double precision, then stored as floats.
	const double half = static_cast<double>(angle) / 2.0;
	const float s = static_cast<float>(std::sin(half));
	const float c = static_cast<float>(std::cos(half));
	const Quaternion q(axis.x * s, axis.y * s, axis.z * s, c);
	Quaternion q_conjugate = q;
	q_conjugate.Conjugate();
	q_conjugate.Normalize();
	const Quaternion r = (q * *this) * q_conjugate;
	x = r.x;
	y = r.y;
	z = r.z;
}

std::string Vec3::ToString() const {
	// Room for three components of the widest float ("%f" of -FLT_MAX takes
	// 47 characters) and the brackets and blanks.
	char buf[192];
	std::snprintf(buf, sizeof(buf), "[ %f %f %f ]", static_cast<double>(x), static_cast<double>(y),
		static_cast<double>(z));
	return buf;
}

}  // namespace types
