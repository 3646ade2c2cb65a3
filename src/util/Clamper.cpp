#include "util/Clamper.h"

#include <algorithm>

namespace util {

namespace {

float Map(float dst_span, float src_span, float offset, float dst_min, float dst_max, bool inverse,
	bool overflow) {
	const float ratio = dst_span / src_span;
	const float d = ratio * offset;
	float result = inverse ? dst_max - d : d + dst_min;
	if (!overflow) {
		result = std::min(dst_max, std::max(dst_min, result));
	}
	return result;
}

// A difference in single precision. Integers subtract in 64 bits first,
// without signed overflow.
float Span(float a, float b) {
	return a - b;
}

float Span(int64_t a, int64_t b) {
	return static_cast<float>(static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)));
}

float FromFloat(float value, float) {
	return value;
}

// Truncates toward zero; values beyond the 64-bit range (possible only with
// overflow allowed or an empty source range) saturate, and NaN gives 0.
int64_t FromFloat(float value, int64_t) {
	if (!(value == value)) {
		return 0;
	}
	if (value >= 9223372036854775808.0f) {
		return INT64_MAX;
	}
	if (value < -9223372036854775808.0f) {
		return INT64_MIN;
	}
	return static_cast<int64_t>(value);
}

}  // namespace

template <typename T>
T Clamper<T>::Clamp(T value) const {
	const float result = Map(Span(m_dst_max, m_dst_min), Span(m_src_max, m_src_min), Span(value, m_src_min),
		static_cast<float>(m_dst_min), static_cast<float>(m_dst_max), m_inverse, m_overflow);
	return FromFloat(result, T{});
}

template class Clamper<float>;
template class Clamper<int64_t>;

}  // namespace util
