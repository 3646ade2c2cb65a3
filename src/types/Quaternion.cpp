/*
 * The quaternion arithmetic behind Vec3::RotateAroundAxis, which multiplies q by the vector, then
 * by q's normalised conjugate, and takes the rotated vector from x, y and z.
 */
#include "types/Quaternion.h"

#include <cmath>

#include "types/Vec3.h"

namespace types {

void Quaternion::Normalize() {
	const float length = std::sqrt(x * x + y * y + z * z + w * w);
	x /= length;
	y /= length;
	z /= length;
	w /= length;
}

void Quaternion::Conjugate() {
	x = -x;
	y = -y;
	z = -z;
}

Quaternion Quaternion::operator*(const Quaternion& o) const {
	return {
		w * o.x + x * o.w + y * o.z - z * o.y,
		w * o.y + y * o.w + z * o.x - x * o.z,
		w * o.z + z * o.w + x * o.y - y * o.x,
		w * o.w - x * o.x - y * o.y - z * o.z,
	};
}

// The general product with o.w = 0, its four zero terms left out.
Quaternion Quaternion::operator*(const Vec3& v) const {
	return {
		w * v.x + y * v.z - z * v.y,
		w * v.y + z * v.x - x * v.z,
		w * v.z + x * v.y - y * v.x,
		-(x * v.x + y * v.y + z * v.z),
	};
}

}  // namespace types
