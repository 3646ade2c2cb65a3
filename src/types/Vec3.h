#pragma once

#include <string>

namespace types {

// Three single-precision components; positions, directions and angles of the
// scene.
class Vec3 {
public:
	float x;
	float y;
	float z;

	constexpr Vec3()
		: x(0.0f)
		, y(0.0f)
		, z(0.0f) {}
	constexpr Vec3(float x_, float y_, float z_)
		: x(x_)
		, y(y_)
		, z(z_) {}

	constexpr bool operator==(const Vec3& other) const {
		return x == other.x && y == other.y && z == other.z;
	}
	constexpr bool operator!=(const Vec3& other) const { return !(*this == other); }

	static Vec3 Cross(const Vec3& a, const Vec3& b);
	static float Dot(const Vec3& a, const Vec3& b);
	// No guard against the zero vector: its result is NaN in every component.
	static Vec3 Normalize(const Vec3& v);

	// Rotates this vector in place about a unit-length axis.
	void RotateAroundAxis(float angle, const Vec3& axis);

	// "[ x y z ]", each with "%f".
	std::string ToString() const;
};

}  // namespace types
