#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "platform/RandomSource.h"

namespace {

TEST(RandomSourceTest, FillsWholeBuffersThatDifferBetweenCalls) {
	// 4096 bytes is more than one getrandom call is guaranteed to return at once.
	std::array<uint8_t, 4096> a{};
	std::array<uint8_t, 4096> b{};
	platform::FillRandom(a.data(), a.size());
	platform::FillRandom(b.data(), b.size());
	EXPECT_NE(a, b);
	// A buffer left partly unfilled would end in a run of zeroes.
	int zero_tail = 0;
	for (size_t i = a.size(); i-- > 0 && a[i] == 0;) {
		zero_tail++;
	}
	EXPECT_LT(zero_tail, 8);
}

TEST(RandomSourceTest, EmptyRequestAndSingleWords) {
	platform::FillRandom(nullptr, 0);
	bool differed = false;
	const uint32_t first = platform::RandomUInt32();
	for (int i = 0; i < 4 && !differed; i++) {
		differed = platform::RandomUInt32() != first;
	}
	EXPECT_TRUE(differed);
}

}  // namespace
