#pragma once

namespace types {

class Vec3;

// (x, y, z) is the vector part, w the scalar part. Only used to rotate vectors.
class Quaternion {
public:
	float x;
	float y;
	float z;
	float w;

	constexpr Quaternion()
		: x(0.0f)
		, y(0.0f)
		, z(0.0f)
		, w(0.0f) {}
	constexpr Quaternion(float x_, float y_, float z_, float w_)
		: x(x_)
		, y(y_)
		, z(z_)
		, w(w_) {}

	void Normalize();
	void Conjugate();

	// Hamilton product, this on the left.
	Quaternion operator*(const Quaternion& other) const;
	// Hamilton product with the pure quaternion (v, 0).
	Quaternion operator*(const Vec3& v) const;
};

}  // namespace types
