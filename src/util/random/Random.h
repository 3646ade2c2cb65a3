#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/Util.h"
#include "util/random/MersenneTwister.h"
#include "util/random/Shuffle.h"
#include "util/random/Types.h"

namespace util {
namespace random {

// The engine's seedable generator (a small fast 32-bit generator with four
// words of state). Maps and their textures are generated from it, so every
// draw below is fixed to the bit and must stay so.
class Random : public Util {
	TORVIN_CLASS(Util, "Random")

public:
	// A seed of 0 draws the seed from the system's random source.
	explicit Random(uint32_t seed = 0);

	// Unlike the constructor, a seed of 0 seeds with 0.
	void SetSeed(uint32_t seed);
	void SetState(const state_t& state);
	state_t GetState() const { return { m_a, m_b, m_c, m_d }; }
	std::string GetStateString() const;

	// Reads "a:b:c:d"; throws std::runtime_error "Invalid state format".
	static state_t ParseState(std::string text);

	uint32_t Next() {
		const uint32_t e = m_a - Rotl(m_b, 27);
		m_a = m_b ^ Rotl(m_c, 17);
		m_b = m_c + m_d;
		m_c = m_d + e;
		m_d = e + m_a;
		return m_d;
	}

	// A number in [min, max]. The width wraps modulo 2^32, so max < min is a
	// wrapped range; the full range 0 ... 4294967295 returns a step's output.
	uint32_t GetUInt(uint32_t min, uint32_t max);
	// Two steps, the first giving the high half.
	int64_t GetInt64(int64_t min, int64_t max);
	// Can return exactly max (outputs that round up to 2^32). Inline: texture
	// compositing draws one per pixel.
	float GetFloat(float min, float max) {
		const float f = static_cast<float>(Next());
		const float range = max - min;
		return (f * 0x1p-32f) * range + min;
	}
	bool GetBool() { return (Next() & 1u) != 0; }
	// True with probability 1/n; never true for n = 0.
	bool Chance(uint32_t n);

	// One step seeds a local Mersenne Twister that permutes the items.
	template <typename T>
	void Shuffle(std::vector<T>& items) {
		const uint32_t seed = Next() % 0xffffffffu;
		if (items.size() < 2) {
			return;
		}
		MersenneTwister engine(seed);
		ShuffleRange(items.begin(), items.size(), 0xffffffffull, [&engine](uint64_t high) {
			return engine.Uniform(high);
		});
	}

private:
	static uint32_t Rotl(uint32_t x, unsigned k) { return (x << k) | (x >> (32 - k)); }

	void Seed(uint32_t seed);
	void LogState() const;

	uint32_t m_a = 0;
	uint32_t m_b = 0;
	uint32_t m_c = 0;
	uint32_t m_d = 0;
};

}  // namespace random
}  // namespace util
