/*
 * Runs script timers against a simulated clock and checks when handlers run, what their results do
 * to the timer and which errors reach the log. A test registers handlers with the fixture, sets
 * the clock, and lets one step run; each handler appends its name and the time to a shared list
 * that the test then compares. Script values are created inside the world's Run, and those a test
 * needs later are passed to Keep. The later tests cover stopping, the final drain, and handlers
 * staying reachable while garbage is collected, also from a second thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gc/Space.h"
#include "osk/Async.h"
#include "osk/ErrorClass.h"
#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/callable/Native.h"
#include "osk/context/GlobalContext.h"
#include "osk/value/Bool.h"
#include "osk/value/Float.h"
#include "osk/value/Int.h"
#include "osk/value/Null.h"
#include "osk/value/Object.h"
#include "osk/value/Undefined.h"
#include "support/ScriptWorld.h"

namespace {

using osk::Value;
namespace value = osk::value;

// Timers on a clock the test moves; a sleep moves it by the time slept.
class TestAsync : public osk::Async {
public:
	explicit TestAsync(gc::Space* space)
		: osk::Async(space) {}

	// Starts at the same value as AsyncTest::START. Due times are counted from this clock when a
	// timer is created, so the two must agree for the offsets in the tests to fit.
	uint64_t now = 1000000;
	// Every requested sleep in order, so a test can check how long the timers waited without
	// really waiting.
	std::vector<uint64_t> sleeps;

protected:
	uint64_t Now() const override { return now; }
	// Moving the clock here is what lets a waiting loop make progress: without it a timer that is
	// not yet due would stay so forever.
	void Sleep(uint64_t ms) override {
		sleeps.push_back(ms);
		now += ms;
	}
};

class AsyncTest : public ::testing::Test {
protected:
	AsyncTest() {
		m_world.Run([&]() {
			m_global = new osk::context::GlobalContext(m_world.GetOSK(), "");
			m_async = new TestAsync(S());
			// Both objects live in the collected space and the fixture holds only raw pointers, so
			// Keep is what preserves them through the collections that some tests force.
			m_world.Keep(m_global);
			m_world.Keep(m_async);
		});
	}

	gc::Space* S() const { return m_world.GetSpace(); }

	// A handler that logs "name@time" and returns what result gives for its
	// run number (from 0); null stands for no result.
	typedef std::function<Value*(gc::Space*, int run)> result_t;
	value::Callable* Handler(const std::string& name, result_t result = nullptr) {
		// Shared because the lambda is not mutable and its copies must count together; a plain
		// captured int could not be incremented.
		auto runs = std::make_shared<int>(0);
		return new osk::callable::Native(
			S(), m_global,
			[this, name, result, runs](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
									   osk::ExecutionPointer& ep, const std::vector<Value*>& arguments) -> Value* {
				EXPECT_TRUE(arguments.empty());
				EXPECT_EQ(ctx, m_global);
				EXPECT_EQ(si.from.line, 3u);
				// Logged before result is called, so a result that moves the clock does not change
				// the time recorded for its own run.
				m_runs.push_back(name + "@" + std::to_string(m_async->now - START));
				(void)ep;
				return result ? result(space, (*runs)++) : nullptr;
			});
	}
	static result_t Times(int n) {
		// True until the n-th run: with n = 3, runs 0 and 1 give true and run 2 gives 3 < 3,
		// false, so the handler runs three times in all.
		return [n](gc::Space* s, int run) -> Value* { return new value::Bool(s, run + 1 < n); };
	}

	osk::Async::timer_id_t Create(uint64_t ms, value::Callable* handler, Value** object = nullptr) {
		osk::Async::timer_id_t id = 0;
		m_world.Run([&]() {
			Value* result = m_async->CreateTimer(ms, handler, m_global, Si(), m_ep, &id);
			if (object) {
				*object = result;
				// Lets the caller use the script object after this Run has returned.
				m_world.Keep(result);
			}
		});
		return id;
	}
	osk::Async::timer_id_t Create(uint64_t ms, const std::string& name, result_t result = nullptr) {
		osk::Async::timer_id_t id = 0;
		// The handler is made in the same Run that hands it to its timer; the Create inside nests
		// a second Run. The handler is not passed to Keep, so afterwards the timer has to hold it.
		m_world.Run([&]() { id = Create(ms, Handler(name, result)); });
		return id;
	}
	static osk::si_t Si() {
		osk::si_t si;
		si.from.line = 3;
		return si;
	}

	// Moves the clock to START + at and lets one step run.
	void StepAt(uint64_t at) {
		// Sets an absolute offset, not an increment, so repeated calls with the same value run
		// several steps at one moment.
		m_async->now = START + at;
		osk::ExecutionPointer ep;
		m_async->Iterate(ep);
	}

	// Gives the error as "(class) reason", or "no error", so one comparison covers both parts.
	std::string ErrorOf(const std::function<void()>& f) {
		try {
			m_world.Run(f);
		}
		catch (const osk::Exception& e) {
			return "(" + e.error_class + ") " + e.reason;
		}
		return "no error";
	}

	bool Logged(const std::string& text) {
		for (const auto& line : m_world.LogLines()) {
			if (line.find(text) != std::string::npos) {
				return true;
			}
		}
		return false;
	}

	static constexpr uint64_t START = 1000000;
	test::ScriptWorld m_world;
	osk::context::GlobalContext* m_global = nullptr;
	TestAsync* m_async = nullptr;
	osk::ExecutionPointer m_ep;
	std::vector<std::string> m_runs;
};

TEST_F(AsyncTest, RepeatingTimersKeepTheirIdAndDelay) {
	const auto id = Create(100, "r", Times(3));
	StepAt(99);
	EXPECT_TRUE(m_runs.empty());
	for (uint64_t at : { 100, 150, 200, 300, 400, 500 }) {
		StepAt(at);
	}
	// The step at 150 adds nothing, since the second run is due at 200. Run 2 returns false, which
	// leaves 400 and 500 without a run.
	EXPECT_EQ(m_runs, (std::vector<std::string>{ "r@100", "r@200", "r@300" }));
	EXPECT_EQ(m_async->GetTimersCount(), 0u);
	EXPECT_FALSE(m_async->StopTimer(id));
}

TEST_F(AsyncTest, AnIntResultSetsTheNewDelay) {
	Create(100, "i", [](gc::Space* s, int run) -> Value* {
		if (run == 0) {
			return new value::Int(s, 250);
		}
		return new value::Bool(s, run < 3);
	});
	for (uint64_t at = 0; at <= 1200; at += 50) {
		StepAt(at);
	}
	// Run 0 at 100 returns 250, giving 350. The true results after it keep that new delay, giving
	// 600 and 850, where run 3 returns false.
	EXPECT_EQ(m_runs, (std::vector<std::string>{ "i@100", "i@350", "i@600", "i@850" }));
}

TEST_F(AsyncTest, ResultsThatEndATimer) {
	const std::vector<result_t> results = {
		nullptr,
		[](gc::Space* s, int) -> Value* { return new value::Undefined(s); },
		[](gc::Space* s, int) -> Value* { return new value::Null(s); },
		[](gc::Space* s, int) -> Value* { return new value::Bool(s, false); },
	};
	for (size_t i = 0; i < results.size(); i++) {
		Create(10, "e" + std::to_string(i), results[i]);
	}
	StepAt(10);
	// A timer that wrongly repeated would be due again here and raise the count above four.
	StepAt(20);
	EXPECT_EQ(m_runs.size(), 4u);
	EXPECT_EQ(m_async->GetTimersCount(), 0u);
}

TEST_F(AsyncTest, DelayLimits) {
	EXPECT_EQ(ErrorOf([&]() { Create(3600000, "max"); }), "no error");
	EXPECT_EQ(
		ErrorOf([&]() { Create(3600001, "over"); }),
		"(OSKOperationFailed) Timeout can't be larger than 3600000ms: 3600001");
	// The delay is unsigned, yet the message shows -1: values that wrap from a negative number are
	// reported as negative, not as too large.
	EXPECT_EQ(
		ErrorOf([&]() { Create(static_cast<uint64_t>(-1), "negative"); }),
		"(OSKOperationFailed) Timeout can't be negative: -1");
	// Only the 3600000 timer exists: the limit itself is allowed and refused delays leave no timer
	// behind.
	EXPECT_EQ(m_async->GetTimersCount(), 1u);

	// The refused one used an id up; ids of every timer object go on.
	const auto before = Create(5, "a");
	EXPECT_NE(ErrorOf([&]() { Create(3600001, "over"); }), "no error");
	EXPECT_NE(ErrorOf([&]() { Create(static_cast<uint64_t>(-7), "under"); }), "no error");
	const auto after = Create(5, "b");
	// If before is n, the two refused timers took n + 1 and n + 2, so this one gets n + 3.
	EXPECT_EQ(after, before + 3);
	TestAsync* other = nullptr;
	m_world.Run([&]() {
		other = new TestAsync(S());
		m_world.Keep(other);
		osk::Async::timer_id_t id = 0;
		other->CreateTimer(5, Handler("c"), m_global, Si(), m_ep, &id);
		EXPECT_EQ(id, after + 1);
	});
}

TEST_F(AsyncTest, BadResultsAndErrorsEndOnlyTheirTimer) {
	Create(10, "float", [](gc::Space* s, int) -> Value* { return new value::Float(s, 1.0f); });
	Create(10, "negative", [](gc::Space* s, int) -> Value* { return new value::Int(s, -5); });
	m_world.Run([&]() {
		Create(10, new osk::callable::Native(
					   S(), m_global,
					   [this](gc::Space*, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
							  const std::vector<Value*>&) -> Value* {
						   // This handler is built directly instead of through Handler, so its
						   // entry carries no time.
						   m_runs.push_back("throws");
						   throw osk::Exception(osk::EC_GAME, "handler failed", ctx, si, ep);
					   }));
	});
	Create(10, "fine", Times(2));
	StepAt(10);
	EXPECT_EQ(m_runs, (std::vector<std::string>{ "float@10", "negative@10", "throws", "fine@10" }));
	EXPECT_TRUE(Logged(
		"Unhandled exception (): Unexpected async return type. Expected: Nothing, Undefined, Null, Bool or Int,, "
		"got: Float"));
	// A negative Int result meets the same limit, with the same message, as a negative delay at
	// creation.
	EXPECT_TRUE(Logged("Unhandled exception (OSKOperationFailed): Timeout can't be negative: -5"));
	EXPECT_TRUE(Logged("Unhandled exception (OSKGameError): handler failed"));
	// Only "fine" remains; the three failures before it in the batch did not keep it from running.
	EXPECT_EQ(m_async->GetTimersCount(), 1u);
	StepAt(20);
	EXPECT_EQ(m_runs.back(), "fine@20");
	EXPECT_EQ(m_async->GetTimersCount(), 0u);
}

TEST_F(AsyncTest, ABatchRunsInIdOrderAndSeesStops) {
	osk::Async::timer_id_t self = 0, victim = 0;
	m_world.Run([&]() {
		Create(10, "first", Times(2));
		// The lambda captures self and victim by reference because both ids are assigned only
		// after it is built; it reads them when the step runs.
		self = Create(10, new osk::callable::Native(
							  S(), m_global,
							  [&](gc::Space* space, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
								  const std::vector<Value*>&) -> Value* {
								  m_runs.push_back("stopper");
								  EXPECT_TRUE(m_async->StopTimer(self));
								  // The victim is due in the same batch and has a higher id, so it
								  // has not run yet. Stopping it must still take effect, although
								  // the batch has already started.
								  EXPECT_TRUE(m_async->StopTimer(victim));
								  // Asks to run again, but it stopped itself.
								  return new value::Bool(space, true);
							  }));
		victim = Create(10, "victim");
		Create(10, "last", Times(2));
	});
	StepAt(10);
	EXPECT_EQ(m_runs, (std::vector<std::string>{ "first@10", "stopper", "last@10" }));
	StepAt(20);
	EXPECT_EQ(m_runs, (std::vector<std::string>{ "first@10", "stopper", "last@10", "first@20", "last@20" }));
}

TEST_F(AsyncTest, TheScriptObjectStopsItsTimer) {
	Value* object = nullptr;
	m_world.Run([&]() { Create(10, Handler("h", Times(100)), &object); });
	auto* timer = static_cast<value::Object*>(object);
	EXPECT_EQ(timer->GetObjectClass(), "async");
	auto* stop = static_cast<value::Callable*>(timer->Get("stop"));
	ASSERT_EQ(stop->type, Value::T_CALLABLE);
	StepAt(10);

	const osk::si_t si = Si();
	// The refused call must not stop the timer; the count reaches 0 only after the valid call
	// below.
	EXPECT_EQ(
		ErrorOf([&]() { stop->Run(S(), m_global, si, m_ep, { object }); }),
		"(OSKInvalidCall) Expected 0 arguments, found 1");
	m_world.Run([&]() {
		EXPECT_EQ(stop->Run(S(), m_global, si, m_ep, {})->type, Value::T_UNDEFINED);
		EXPECT_EQ(m_async->GetTimersCount(), 0u);
		// Once more, after it ended: nothing happens.
		EXPECT_EQ(stop->Run(S(), m_global, si, m_ep, {})->type, Value::T_UNDEFINED);
	});
	StepAt(20);
	EXPECT_EQ(m_runs, (std::vector<std::string>{ "h@10" }));
}

TEST_F(AsyncTest, AStepRunsEachTimerOnce) {
	// Asks to run again at once, every time.
	Create(0, "again", [](gc::Space* s, int) -> Value* { return new value::Int(s, 0); });
	// Makes a new timer at once, every time.
	std::function<Value*(gc::Space*, int)> spawn;
	// Declared first and assigned here because the lambda refers to itself. It holds spawn by
	// reference, so the variable has to outlive the steps that run the handlers.
	spawn = [&](gc::Space*, int) -> Value* {
		m_async->CreateTimer(0, Handler("spawned", spawn), m_global, Si(), m_ep);
		return nullptr;
	};
	Create(0, "spawner", spawn);
	StepAt(0);
	EXPECT_EQ(m_runs, (std::vector<std::string>{ "again@0", "spawner@0" }));
	StepAt(0);
	// The second step adds one run of "again" and one of the timer spawned in the first. The two
	// left are "again" and the timer that "spawned" has just made.
	EXPECT_EQ(m_runs.size(), 4u);
	EXPECT_EQ(m_runs[3], "spawned@0");
	EXPECT_EQ(m_async->GetTimersCount(), 2u);
}

TEST_F(AsyncTest, ABatchThatBecomesDueDuringAStepRunsInIt) {
	Create(10, "slow", [&](gc::Space*, int) -> Value* {
		m_async->now += 100;  // the handler takes its time
		return nullptr;
	});
	Create(50, "later");
	Create(500, "much later");
	StepAt(10);
	// The slow handler moves the clock from 10 to 110, past the 50 of "later", which therefore
	// runs in the same step. The one due at 500 still waits.
	EXPECT_EQ(m_runs, (std::vector<std::string>{ "slow@10", "later@110" }));
}

TEST_F(AsyncTest, StopTimersDropsEverything) {
	Create(10, "a");
	Create(20, "b");
	m_async->StopTimers();
	EXPECT_EQ(m_async->GetTimersCount(), 0u);
	StepAt(100);
	EXPECT_TRUE(m_runs.empty());
}

TEST_F(AsyncTest, FinishWaitsForEveryTimerAndEnds) {
	Create(300, "forever", [](gc::Space* s, int) -> Value* { return new value::Bool(s, true); });
	Create(100, "once");
	std::function<Value*(gc::Space*, int)> spawn = [&](gc::Space*, int) -> Value* {
		m_async->CreateTimer(1, Handler("spawned"), m_global, Si(), m_ep);
		return nullptr;
	};
	Create(100, "spawner", spawn);
	osk::ExecutionPointer ep;
	m_async->Finish(ep);
	// Finish runs each timer that was pending once: the true result of "forever" does not repeat
	// it, and the timer made by the spawner during the drain does not run.
	EXPECT_EQ(m_runs, (std::vector<std::string>{ "once@100", "spawner@100", "forever@300" }));
	// 100 to reach the first two timers, then 200 more to reach the one due at 300.
	EXPECT_EQ(m_async->sleeps, (std::vector<uint64_t>{ 100, 200 }));
	EXPECT_EQ(m_async->GetTimersCount(), 0u);

	// Steps do nothing from now on.
	Create(0, "after");
	StepAt(1000);
	EXPECT_EQ(m_runs.size(), 3u);
}

TEST_F(AsyncTest, PendingHandlersStayReachable) {
	Create(10, "kept", Times(2));
	// Collects while the handler waits for its first run; the second run then shows it was put
	// back intact.
	m_world.CollectAll();
	StepAt(10);
	StepAt(20);
	EXPECT_EQ(m_runs, (std::vector<std::string>{ "kept@10", "kept@20" }));
	// Ended: the handler can go.
	const size_t before = S()->GetObjectsCount();
	m_world.CollectAll();
	// The count can drop only if ended timers let go of what they held.
	EXPECT_LT(S()->GetObjectsCount(), before);
}

// The collector runs on its own thread: a handler that only its timer
// reaches must stay reachable from the moment the step takes it out of its
// batch until it has run and been put back.
TEST_F(AsyncTest, ACollectorBesideTheStepsNeverFreesAHandlerAboutToRun) {
	std::atomic<bool> done{ false };
	std::thread collector([&]() {
		while (!done.load()) {
			S()->Collect();
		}
	});
	const int rounds = 20000;
	for (int i = 0; i < rounds; i++) {
		// Odd rounds repeat once and even rounds do not, so both ways out of a run are exercised
		// beside the collector. The delay of 0 makes the repeat due in the second step.
		Create(0, "h", i % 2 ? Times(2) : nullptr);
		StepAt(0);
		StepAt(0);
	}
	done.store(true);
	collector.join();
	// 10000 even rounds run once and 10000 odd rounds twice, 30000 runs in all.
	EXPECT_EQ(m_runs.size(), rounds / 2 * 3u);
	EXPECT_EQ(m_async->GetTimersCount(), 0u);
}

}  // namespace
