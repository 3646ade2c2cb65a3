/*
 * Fills the generator's state from a seed, renews it as a whole once used up, and turns 32-bit
 * outputs into uniform numbers up to a 64-bit bound. The index starts at the end, so the first
 * Next runs Twist before it hands out a word.
 */
#include "util/random/MersenneTwister.h"

namespace util {
namespace random {

namespace {
constexpr size_t kShift = 397;
constexpr uint32_t kMatrix = 0x9908b0dfu;
constexpr uint32_t kUpper = 0x80000000u;
constexpr uint32_t kLower = 0x7fffffffu;
}  // namespace

MersenneTwister::MersenneTwister(uint32_t seed)
	: m_index(kSize) {
	m_words[0] = seed;
	for (size_t i = 1; i < kSize; i++) {
		const uint32_t prev = m_words[i - 1];
		m_words[i] = 1812433253u * (prev ^ (prev >> 30)) + static_cast<uint32_t>(i);
	}
}

void MersenneTwister::Twist() {
	// Renewing in place and in ascending order matters: from k = 227 on, (k + 397) % 624 wraps to
	// words already renewed in this pass.
	for (size_t k = 0; k < kSize; k++) {
		const uint32_t y = (m_words[k] & kUpper) | (m_words[(k + 1) % kSize] & kLower);
		m_words[k] = m_words[(k + kShift) % kSize] ^ (y >> 1) ^ ((y & 1u) ? kMatrix : 0u);
	}
	m_index = 0;
}

uint64_t MersenneTwister::Uniform(uint64_t high) {
	constexpr uint64_t kEngineRange = 0xffffffffull;
	if (high < kEngineRange) {
		const uint32_t range = static_cast<uint32_t>(high + 1);
		// The upper half of the product is the result: output 0xc0000000 with range 6 gives 4.5 *
		// 2^32, hence 4.
		uint64_t product = static_cast<uint64_t>(Next()) * range;
		uint32_t low = static_cast<uint32_t>(product);
		if (low < range) {
			// This is 2^32 modulo range, 4 for a range of 6; rejecting that many low values makes
			// the results equally likely. It is always below range, so the outer test can spare
			// the division.
			const uint32_t threshold = static_cast<uint32_t>(-range) % range;
			while (low < threshold) {
				product = static_cast<uint64_t>(Next()) * range;
				low = static_cast<uint32_t>(product);
			}
		}
		return product >> 32;
	}
	if (high == kEngineRange) {
		return Next();
	}
	// Wider than one output: a draw for the upper part, scaled, plus one more
	// output, repeated until the sum neither wraps nor passes the bound.
	constexpr uint64_t kStride = kEngineRange + 1;
	uint64_t result;
	uint64_t upper;
	do {
		// The quotient fits in 32 bits, so the inner call recurses no further.
		upper = kStride * Uniform(high / kStride);
		result = upper + Next();
	} while (result > high || result < upper);
	return result;
}

}  // namespace random
}  // namespace util
