// The game's random generator between the game thread and the script context.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "game/backend/Random.h"
#include "gc/Space.h"
#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "osk/context/GlobalContext.h"
#include "osk/value/Callable.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "support/ScriptWorld.h"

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

// A member that a script keeps past its generator fails with the script
// error of a gone object.
TEST(GameRandomTest, AMemberKeptPastTheGeneratorFailsCleanly) {
	test::ScriptWorld world;
	auto random = std::make_unique<game::backend::Random>(nullptr, 1);
	osk::context::GlobalContext* ctx = nullptr;
	osk::value::Callable* get_int = nullptr;
	world.Run([&]() {
		ctx = new osk::context::GlobalContext(world.GetOSK(), "");
		world.Keep(ctx);
		osk::ExecutionPointer ep;
		auto* object = static_cast<osk::value::Object*>(random->Wrap(world.GetSpace(), ctx, {}, ep));
		world.Keep(object);
		get_int = static_cast<osk::value::Callable*>(object->GetProperties().find("get_int")->second);
	});
	random.reset();
	world.Run([&]() {
		osk::ExecutionPointer ep;
		gc::Space* space = world.GetSpace();
		try {
			get_int->Run(space, ctx, {}, ep, { new osk::value::Int(space, 1), new osk::value::Int(space, 2) });
			ADD_FAILURE() << "a draw from a gone generator";
		}
		catch (const osk::Exception& e) {
			EXPECT_EQ(e.error_class, "OSKGameError");
			EXPECT_EQ(e.reason, "Random no longer exists");
		}
	});
}

}  // namespace
