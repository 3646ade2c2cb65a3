#pragma once

#include <cstddef>
#include <string>

namespace types {

class Vec3;

// Sixteen floats by rows: element i is row i / 4, column i % 4. Points are
// column vectors multiplied on the right, so a translation sits in elements
// 3, 7 and 11.
class Matrix44 {
public:
	// All sixteen elements 1.0, not the identity: every user builds the matrix
	// with one of the builders before use.
	Matrix44();
	Matrix44(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8,
		float m9, float m10, float m11, float m12, float m13, float m14, float m15);

	float& operator[](size_t i) { return m_data[i]; }
	float operator[](size_t i) const { return m_data[i]; }
	// Row-major, as glUniformMatrix4fv expects with transpose set.
	const float* Data() const { return m_data; }

	bool operator==(const Matrix44& other) const;
	bool operator!=(const Matrix44& other) const { return !(*this == other); }

	void ScaleMatrix(float x, float y, float z);
	void TranslationMatrix(float x, float y, float z);
	// Equals Rx(x) * Ry(-y) * Rz(z): the y angle turns the other way.
	void RotationMatrix(float x, float y, float z);
	// Orientation only; the side and up rows carry the target's length.
	void LookAt(const Vec3& target, const Vec3& up);
	void PerspectiveProjection(float aspect, float fov, float znear, float zfar);
	// Leaves element 11 as it is: an orthographic camera keeps whatever its
	// matrix held there (1.0 from the default constructor).
	void OrthographicProjection(float aspect, float znear, float zfar);

	Matrix44 operator*(const Matrix44& other) const;
	Matrix44& operator*=(const Matrix44& other);

	// Four rows of four "%f" elements separated by blanks, each row ending in "\n".
	std::string ToString() const;

private:
	float m_data[16];
};

}  // namespace types
