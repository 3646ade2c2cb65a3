// The game's random generator between the game thread and the script context.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "game/backend/Random.h"

namespace {

// Native draws on the game thread and script draws elsewhere hold the game's
// generator in turn; the holding thread may hold it again.
TEST(GameRandomTest, DrawsHoldTheGeneratorInTurn) {
	game::backend::Random random(nullptr, 1);
	std::atomic<bool> drawn{ false };
	std::thread other;
	{
		const game::backend::Random::Hold hold(&random);
		const game::backend::Random::Hold again(&random);
		other = std::thread([&]() {
			const game::backend::Random::Hold mine(&random);
			random.GetUInt(0, 10);
			drawn.store(true);
		});
		// Long enough for the other thread to reach the generator; should it
		// not have, the test only proves less.
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
		EXPECT_FALSE(drawn.load());
	}
	other.join();
	EXPECT_TRUE(drawn.load());
}

}  // namespace
