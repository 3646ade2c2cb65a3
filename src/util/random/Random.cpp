#include "util/random/Random.h"

#include <stdexcept>

#include "platform/RandomSource.h"

namespace util {
namespace random {

namespace {

constexpr uint32_t kSeedWord = 0xf1ea5eedu;
constexpr int kWarmUpSteps = 20;

[[noreturn]] void InvalidState() {
	throw std::runtime_error("Invalid state format");
}

bool IsSpace(char c) {
	return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads one unsigned decimal number the way the C library's strtoul does in
// base 10: white space and one sign may lead, a minus negates modulo 2^32, and
// reading stops at the first non-digit. No digits, or a magnitude above 32
// bits, is an error.
uint32_t ReadWord(const char* p, const char* end) {
	while (p < end && IsSpace(*p)) {
		p++;
	}
	bool negative = false;
	if (p < end && (*p == '+' || *p == '-')) {
		negative = *p == '-';
		p++;
	}
	uint64_t value = 0;
	const char* digits = p;
	while (p < end && *p >= '0' && *p <= '9') {
		value = value * 10 + static_cast<uint64_t>(*p - '0');
		if (value > 0xffffffffull) {
			InvalidState();
		}
		p++;
	}
	if (p == digits) {
		InvalidState();
	}
	const uint32_t word = static_cast<uint32_t>(value);
	return negative ? 0u - word : word;
}

}  // namespace

Random::Random(uint32_t seed) {
	Seed(seed != 0 ? seed : platform::RandomUInt32());
	LogState();
}

void Random::SetSeed(uint32_t seed) {
	Seed(seed);
	LogState();
}

void Random::SetState(const state_t& state) {
	m_a = state.a;
	m_b = state.b;
	m_c = state.c;
	m_d = state.d;
	LogState();
}

std::string Random::GetStateString() const {
	std::string text;
	text.reserve(43);
	text += std::to_string(m_a);
	text += ':';
	text += std::to_string(m_b);
	text += ':';
	text += std::to_string(m_c);
	text += ':';
	text += std::to_string(m_d);
	return text;
}

state_t Random::ParseState(std::string text) {
	state_t state{ 0, 0, 0, 0 };
	const char* p = text.data();
	const char* const end = p + text.size();
	uint32_t* const words[3] = { &state.a, &state.b, &state.c };
	for (uint32_t* word : words) {
		const char* colon = p;
		while (colon < end && *colon != ':') {
			colon++;
		}
		if (colon == end) {
			InvalidState();
		}
		*word = ReadWord(p, colon);
		p = colon + 1;
	}
	state.d = ReadWord(p, end);
	return state;
}

uint32_t Random::GetUInt(uint32_t min, uint32_t max) {
	const uint32_t r = Next();
	const uint32_t width = max - min + 1;
	// A width of 0 is the full 32-bit range: every output is already in it.
	return min + (width != 0 ? r % width : r);
}

int64_t Random::GetInt64(int64_t min, int64_t max) {
	const uint64_t hi = Next() % 0xffffffffu;
	const uint64_t lo = Next() % 0xffffffffu;
	const uint64_t v = (hi << 32) | lo;
	// Two's-complement magnitude: -2^63 stays as it is.
	const int64_t m = static_cast<int64_t>(static_cast<int64_t>(v) < 0 ? 0 - v : v);
	const int64_t width = static_cast<int64_t>(static_cast<uint64_t>(max) - static_cast<uint64_t>(min) + 1);
	int64_t offset;
	if (width == 0) {
		// The full 64-bit range: any value is in it.
		offset = m;
	} else if (width == -1) {
		// Only reachable with a broken range; spares the one overflowing remainder.
		offset = 0;
	} else {
		offset = m % width;
		// Only m = -2^63 leaves a negative remainder, which would fall below min.
		if (offset < 0 && width > 0) {
			offset += width;
		}
	}
	return static_cast<int64_t>(static_cast<uint64_t>(min) + static_cast<uint64_t>(offset));
}

bool Random::Chance(uint32_t n) {
	const uint32_t r = Next();
	return n != 0 && r % n == 0;
}

void Random::Seed(uint32_t seed) {
	m_a = kSeedWord;
	m_b = m_c = m_d = seed;
	for (int i = 0; i < kWarmUpSteps; i++) {
		Next();
	}
}

void Random::LogState() const {
	Log("State set to " + GetStateString());
}

}  // namespace random
}  // namespace util
