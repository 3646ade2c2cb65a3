#pragma once

#include <cstdio>
#include <string>
#include <type_traits>

namespace types {

// Two components of one element type: float for screen and texture
// coordinates, unsigned int for map sizes and tile positions, unsigned long
// long for sizes in pixels.
template <typename T>
class Vec2 {
public:
	T x;
	T y;

	constexpr Vec2()
		: x(0)
		, y(0) {}
	constexpr Vec2(T x_, T y_)
		: x(x_)
		, y(y_) {}

	constexpr bool operator==(const Vec2& other) const { return x == other.x && y == other.y; }
	constexpr bool operator!=(const Vec2& other) const { return !(*this == other); }

	// "[ x y ]", integers in plain decimal, floats with "%f".
	std::string ToString() const {
		return "[ " + ComponentToString(x) + " " + ComponentToString(y) + " ]";
	}

private:
	static std::string ComponentToString(T v) {
		if constexpr (std::is_floating_point_v<T>) {
			char buf[64];
			std::snprintf(buf, sizeof(buf), "%f", static_cast<double>(v));
			return buf;
		} else {
			return std::to_string(v);
		}
	}
};

}  // namespace types
