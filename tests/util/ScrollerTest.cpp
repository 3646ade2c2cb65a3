/*
 * Drives the scroller with a hand-moved millisecond clock, so no test has to wait. Scroll sets the
 * start, the target and a step count of one per 10 ms; polling HasTicked then moves the position
 * one step for each interval that has passed. The tests advance the clock, drain the ticks and
 * compare positions.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "types/Vec3.h"
#include "util/Scroller.h"

namespace {

using util::Scroller;
using util::Timer;

// Shared by the tests, and reset in SetUp before the clock is installed.
int64_t g_now = 0;

int64_t FakeNow() {
	return g_now;
}

class ScrollerTest : public ::testing::Test {
protected:
	void SetUp() override {
		g_now = 500000;
		Timer::SetClock(&FakeNow);
	}
	// The clock is static state of Timer, so FakeNow must not stay installed for later tests.
	void TearDown() override { Timer::SetClock(nullptr); }

	template <typename T>
	static int Drain(Scroller<T>& s) {
		int ticks = 0;
		// Each true answer consumes one tick and applies one step, so the count equals the steps
		// taken.
		while (s.HasTicked()) {
			ticks++;
		}
		return ticks;
	}
};

TEST_F(ScrollerTest, TenStepsOverAHundredMs) {
	Scroller<float> s;
	EXPECT_EQ(s.GetNamespace(), "Util::Scroller::");
	EXPECT_FALSE(s.IsRunning());
	s.Scroll(0.0f, 100.0f, 100);
	EXPECT_TRUE(s.IsRunning());
	EXPECT_EQ(s.GetPosition(), 0.0f);
	g_now += 9;
	EXPECT_FALSE(s.HasTicked());
	for (int i = 1; i <= 10; i++) {
		// 9 ms have already passed, so the first round needs only 1 ms to complete the interval.
		g_now += (i == 1) ? 1 : 10;
		EXPECT_EQ(Drain(s), 1) << i;
		EXPECT_EQ(s.GetPosition(), 10.0f * static_cast<float>(i));
		EXPECT_EQ(s.IsRunning(), i < 10);
	}
	g_now += 100;
	EXPECT_FALSE(s.HasTicked());
	EXPECT_EQ(s.GetPosition(), 100.0f);
}

TEST_F(ScrollerTest, UnevenStepsAreNotSnappedToTheTarget) {
	Scroller<float> s;
	s.Scroll(0.0f, 100.0f, 125);
	g_now += 1000;
	// 125 / 10 is cut to 12 steps, each of 100 / 12.
	EXPECT_EQ(Drain(s), 12);
	EXPECT_FALSE(s.IsRunning());
	const float step = 100.0f / 12.0f;
	float expected = 0.0f;
	// Repeated addition reproduces the rounding of the scroller; a single multiplication might
	// not.
	for (int i = 0; i < 12; i++) {
		expected += step;
	}
	EXPECT_EQ(s.GetPosition(), expected);
}

TEST_F(ScrollerTest, LatePollsCatchUp) {
	Scroller<float> s;
	s.Scroll(10.0f, 0.0f, 50);
	g_now += 35;
	// 50 ms make five steps of -2. After 35 ms three are due: 10 - 6 = 4.
	EXPECT_EQ(Drain(s), 3);
	EXPECT_EQ(s.GetPosition(), 4.0f);
	EXPECT_TRUE(s.IsRunning());
}

TEST_F(ScrollerTest, NewScrollDiscardsTheOldOneAndStopKeepsThePosition) {
	Scroller<float> s;
	s.Scroll(0.0f, 100.0f, 100);
	g_now += 30;
	Drain(s);
	s.Scroll(-20.0f, 0.0f, 20);
	EXPECT_EQ(s.GetPosition(), -20.0f);
	g_now += 10;
	EXPECT_EQ(Drain(s), 1);
	EXPECT_EQ(s.GetPosition(), -10.0f);
	s.Stop();
	EXPECT_FALSE(s.IsRunning());
	g_now += 100;
	EXPECT_FALSE(s.HasTicked());
	EXPECT_EQ(s.GetPosition(), -10.0f);
}

TEST_F(ScrollerTest, StepCountIsKeptToEightBits) {
	Scroller<float> s;
	s.Scroll(0.0f, 255.0f, 2559);
	g_now += 100000;
	// 2559 / 10 gives 255, the largest count eight bits can hold.
	EXPECT_EQ(Drain(s), 255);
	EXPECT_EQ(s.GetPosition(), 255.0f);

	// 300 steps leave 44 in eight bits.
	s.Scroll(0.0f, 44.0f, 3000);
	g_now += 100000;
	EXPECT_EQ(Drain(s), 44);
	EXPECT_EQ(s.GetPosition(), 44.0f);
}

TEST_F(ScrollerTest, ZeroStepsArriveAtOnce) {
	// 0 and 9 ms are shorter than one step; 2560 and 5120 ms give 256 and 512 steps, whose low
	// eight bits are 0.
	for (uint64_t duration : { 0u, 9u, 2560u, 5120u }) {
		Scroller<float> s;
		// Leaves a scroll running, so the next call must also cancel it.
		s.Scroll(0.0f, 100.0f, 100);
		s.Scroll(3.0f, 7.0f, duration);
		EXPECT_FALSE(s.IsRunning()) << duration;
		EXPECT_EQ(s.GetPosition(), 7.0f) << duration;
		g_now += 100;
		EXPECT_FALSE(s.HasTicked()) << duration;
		EXPECT_EQ(s.GetPosition(), 7.0f) << duration;
	}
}

TEST_F(ScrollerTest, VectorsStepPerComponent) {
	Scroller<types::Vec3> s;
	s.Scroll(types::Vec3(0.0f, 10.0f, -3.0f), types::Vec3(10.0f, 0.0f, 0.0f), 30);
	g_now += 10;
	EXPECT_EQ(Drain(s), 1);
	EXPECT_EQ(s.GetPosition(), types::Vec3(10.0f / 3.0f, 10.0f + -10.0f / 3.0f, -3.0f + 1.0f));
	g_now += 20;
	EXPECT_EQ(Drain(s), 2);
	EXPECT_FALSE(s.IsRunning());
	EXPECT_EQ(s.GetPosition().z, 0.0f);
}

}  // namespace
