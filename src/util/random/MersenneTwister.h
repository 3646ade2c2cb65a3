#pragma once

#include <cstddef>
#include <cstdint>

namespace util {
namespace random {

// The 32-bit Mersenne Twister (MT19937), written out so that shuffles do not
// depend on what a standard library provides. A plain value type: shuffles
// create one per call, so it takes no object id.
class MersenneTwister {
public:
	explicit MersenneTwister(uint32_t seed);

	uint32_t Next() {
		if (m_index >= kSize) {
			Twist();
		}
		uint32_t y = m_words[m_index++];
		y ^= y >> 11;
		y ^= (y << 7) & 0x9d2c5680u;
		y ^= (y << 15) & 0xefc60000u;
		y ^= y >> 18;
		return y;
	}

	// A uniform number in [0, high], drawn the way the usual 64-bit uniform
	// integer distribution draws from a 32-bit engine (multiply and reject).
	uint64_t Uniform(uint64_t high);

private:
	static constexpr size_t kSize = 624;

	void Twist();

	uint32_t m_words[kSize];
	size_t m_index;
};

}  // namespace random
}  // namespace util
