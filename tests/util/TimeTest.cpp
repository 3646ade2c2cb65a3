/*
 * Brackets one reading of the millisecond clock between two direct readings of the system clock,
 * then checks by its size that it counts milliseconds since the epoch.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "util/Time.h"

namespace {

TEST(TimeTest, MillisecondsOfTheWallClock) {
	const auto ms = [] {
		return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
	};
	const int64_t before = ms();
	const int64_t now = util::Time::GetTimeMs();
	const int64_t after = ms();
	EXPECT_LE(before, now);
	EXPECT_LE(now, after);
	// Some time after 2024-01-01: seconds, not nanoseconds or microseconds.
	EXPECT_GT(now / 1000, 1704067200);
	EXPECT_LT(now / 1000, 32503680000);
}

}  // namespace
