#pragma once

#include <cstdint>

#include "util/Util.h"

namespace util {

// Maps a value linearly from a source range onto a destination range and, unless
// overflow is allowed, limits it to the destination range. Instances exist for
// float and for int64_t; the integer one computes in single precision after
// taking the differences in 64 bits.
template <typename T>
class Clamper : public Util {
	TORVIN_CLASS(Util, "Clamper")

public:
	void SetSrcRange(T min, T max) {
		m_src_min = min;
		m_src_max = max;
	}
	void SetDstRange(T min, T max) {
		m_dst_min = min;
		m_dst_max = max;
	}
	// Maps the source minimum onto the destination maximum instead.
	void SetInverse(bool inverse) { m_inverse = inverse; }
	void SetOverflow(bool overflow) { m_overflow = overflow; }

	T Clamp(T value) const;

private:
	T m_src_min = 0;
	T m_src_max = 0;
	T m_dst_min = 0;
	T m_dst_max = 0;
	bool m_inverse = false;
	bool m_overflow = false;
};

extern template class Clamper<float>;
extern template class Clamper<int64_t>;

}  // namespace util
