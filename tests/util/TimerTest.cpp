/*
 * Drives util::Timer through timeouts, intervals and stopwatch use on a fake clock. The fixture
 * points the timer's static clock at a function that reads a global counter, and Advance moves
 * that counter, so elapsed times are exact. The last test stands outside the fixture and measures
 * against the real clock.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/Time.h"
#include "util/Timer.h"

namespace {

using util::Timer;

int64_t g_timer_now = 0;

int64_t TimerNow() {
	return g_timer_now;
}

// Timers read a clock the test moves by hand, so no test waits for real time.
class TimerTest : public ::testing::Test {
protected:
	void SetUp() override {
		g_timer_now = 1000000;
		Timer::SetClock(&TimerNow);
	}
	// The clock is shared by all timers, so a fake one left in place would leak into later tests.
	void TearDown() override { Timer::SetClock(nullptr); }

	static void Advance(int64_t ms) { g_timer_now += ms; }
};

TEST_F(TimerTest, NewTimerIsStoppedAndNeverTicks) {
	Timer timer;
	EXPECT_FALSE(timer.IsRunning());
	Advance(1000);
	EXPECT_FALSE(timer.HasTicked());
	EXPECT_EQ(timer.GetElapsed(), 0);
	timer.Stop();
	EXPECT_FALSE(timer.IsRunning());
	EXPECT_EQ(timer.GetNamespace(), "Util::Timer::");
}

TEST_F(TimerTest, Timeout) {
	Timer timer;
	// A zero delay is due at once. The poll that reports it also stops the timer, so the next poll
	// is false.
	timer.SetTimeout(0);
	EXPECT_TRUE(timer.IsRunning());
	EXPECT_TRUE(timer.HasTicked());
	EXPECT_FALSE(timer.IsRunning());
	EXPECT_FALSE(timer.HasTicked());

	timer.SetTimeout(50);
	Advance(49);
	EXPECT_FALSE(timer.HasTicked());
	EXPECT_EQ(timer.GetElapsed(), 49);
	Advance(1);
	EXPECT_TRUE(timer.HasTicked());
	EXPECT_FALSE(timer.IsRunning());
	EXPECT_EQ(timer.GetElapsed(), 0);
	Advance(100);
	EXPECT_FALSE(timer.HasTicked());
}

TEST_F(TimerTest, IntervalCatchesUpOneTickPerCall) {
	Timer timer;
	timer.SetInterval(10);
	// The deadlines at 10, 20 and 30 have passed, so three polls tick and the fourth waits for 40.
	Advance(35);
	EXPECT_TRUE(timer.HasTicked());
	EXPECT_TRUE(timer.HasTicked());
	EXPECT_TRUE(timer.HasTicked());
	EXPECT_FALSE(timer.HasTicked());
	EXPECT_TRUE(timer.IsRunning());
	// The deadline moved from the old one (40), not from the late poll (35 + 10).
	Advance(5);
	EXPECT_TRUE(timer.HasTicked());
	EXPECT_FALSE(timer.HasTicked());
	Advance(9);
	EXPECT_FALSE(timer.HasTicked());
	EXPECT_EQ(timer.GetElapsed(), 9);
	Advance(1);
	EXPECT_TRUE(timer.HasTicked());

	timer.Stop();
	EXPECT_FALSE(timer.IsRunning());
	Advance(100);
	EXPECT_FALSE(timer.HasTicked());
}

TEST_F(TimerTest, SettersRestartFromNow) {
	Timer timer;
	timer.SetInterval(10);
	Advance(25);
	// Drops the interval ticks due at 10 and 20. The new deadline is 25 + 10 = 35, and the poll
	// comes at 34.
	timer.SetTimeout(10);
	Advance(9);
	EXPECT_FALSE(timer.HasTicked());
	timer.SetInterval(20);
	Advance(19);
	EXPECT_FALSE(timer.HasTicked());
	Advance(1);
	EXPECT_TRUE(timer.HasTicked());
	EXPECT_TRUE(timer.IsRunning());
}

TEST_F(TimerTest, Stopwatch) {
	Timer timer;
	Advance(5000);
	timer.Start();
	Advance(30);
	EXPECT_FALSE(timer.HasTicked());
	Advance(20);
	EXPECT_EQ(timer.GetElapsed(), 50);
	EXPECT_TRUE(timer.IsRunning());
	timer.Update();
	EXPECT_EQ(timer.GetElapsed(), 50);
	// Start again resets it.
	timer.Start();
	Advance(7);
	EXPECT_EQ(timer.GetElapsed(), 7);
	timer.Stop();
	EXPECT_EQ(timer.GetElapsed(), 0);
	// A stopped timer still moves its last update, so a later start measures
	// from the start.
	Advance(100);
	timer.Update();
	timer.Start();
	Advance(3);
	EXPECT_EQ(timer.GetElapsed(), 3);
}

TEST_F(TimerTest, HugeDelaysNeverTick) {
	Timer timer;
	// Added to the current time, this delay must not wrap round to a deadline in the past.
	timer.SetTimeout(UINT64_MAX);
	g_timer_now = INT64_MAX - 1;
	EXPECT_FALSE(timer.HasTicked());

	g_timer_now = 0;
	// The first deadline has passed at + 20. The following one would lie beyond INT64_MAX and must
	// not wrap to a negative time.
	timer.SetInterval(INT64_MAX / 2 + 10);
	g_timer_now = INT64_MAX / 2 + 20;
	EXPECT_TRUE(timer.HasTicked());
	EXPECT_FALSE(timer.HasTicked());
	g_timer_now = INT64_MAX - 1;
	EXPECT_FALSE(timer.HasTicked());
}

TEST(TimerWallClockTest, RunsOnTheWallClock) {
	const int64_t wall = static_cast<int64_t>(platform::WallClockNs() / 1000000);
	// Read after the wall clock, so it must be equal or later.
	const int64_t now = Timer::Now();
	EXPECT_GE(now, wall);
	EXPECT_LT(now - wall, 1000);

	Timer timer;
	timer.Start();
	const uint64_t until = platform::WallClockNs() + 50 * 1000000ull;
	while (platform::WallClockNs() < until) {
		platform::SleepNs(until - platform::WallClockNs());
	}
	const int64_t elapsed = timer.GetElapsed();
	EXPECT_GE(elapsed, 49);
	EXPECT_LT(elapsed, 5000);
}

}  // namespace
