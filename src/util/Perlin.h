#pragma once

#include <cstdint>
#include <vector>

#include "util/Util.h"

namespace util {

// Improved Perlin noise over a permutation table, in single precision. A seed
// gives the same table and the same values on every build: map generation
// depends on it.
class Perlin : public Util {
	TORVIN_CLASS(Util, "Perlin")

public:
	// The permutation of the published reference implementation.
	Perlin();
	// 0 ... 255 shuffled from the seed.
	explicit Perlin(uint32_t seed);

	// 0 at every lattice point, within about [-1, 1] elsewhere.
	float Noise(float x, float y, float z) const;
	// The sum of `octaves` octaves at full amplitude, each at half the previous
	// frequency, clamped to [-1, 1]. Each octave's index takes the place of z.
	float OctaveNoise(float x, float y, float z, uint64_t octaves) const;

	// 512 entries: the permutation, then the same again.
	const std::vector<int32_t>& GetPermutation() const { return m_p; }

private:
	std::vector<int32_t> m_p;
};

}  // namespace util
