#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace osk {

namespace detail {

// Whether the first and the last sizeof(W) bytes of a and b agree; n is
// their size, at least sizeof(W).
template <typename W>
inline bool SameEnds(const char* a, const char* b, size_t n) {
	W x[2];
	W y[2];
	std::memcpy(&x[0], a, sizeof(W));
	std::memcpy(&x[1], a + n - sizeof(W), sizeof(W));
	std::memcpy(&y[0], b, sizeof(W));
	std::memcpy(&y[1], b + n - sizeof(W), sizeof(W));
	return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
}

}  // namespace detail

// Whether two texts of the same size hold the same bytes. Names and keys
// are short and mostly equal when compared: a few word loads, no call.
inline bool SameBytes(const char* a, const char* b, size_t n) {
	if (n > 16) {
		return std::memcmp(a, b, n) == 0;
	}
	if (n >= 8) {
		return detail::SameEnds<uint64_t>(a, b, n);
	}
	if (n >= 4) {
		return detail::SameEnds<uint32_t>(a, b, n);
	}
	for (size_t i = 0; i < n; i++) {
		if (a[i] != b[i]) {
			return false;
		}
	}
	return true;
}

}  // namespace osk
