/*
 * Tests the script function #async and the engine timers behind it. The parameterized part runs
 * one script per case and checks its outcome and how many timers it left behind. The AsyncTimers
 * part starts a script, drives the timers by hand with Step or Drain, and reads the script's
 * variable "log" to see which handlers ran and in what order. Time comes from a clock that the
 * fixture moves itself, so no test waits for real time.
 */
#include <gtest/gtest.h>

#include <string>

#include "ScriptCases.h"
#include "osk/Async.h"
#include "osk/OSK.h"
#include "osk/builtins/Async.h"
#include "osk/context/GlobalContext.h"
#include "osk/value/Callable.h"
#include "support/StillClock.h"

namespace {

using test::ScriptCase;

class AsyncBuiltin : public ::testing::TestWithParam<ScriptCase> {};

// Refused calls schedule nothing; an accepted one gives the timer's object.
TEST_P(AsyncBuiltin, CreatesATimerOrFails) {
	// Declared before scripts, which is given its address, so it is also destroyed later.
	osk::builtins::Async group;
	test::BuiltinScripts scripts({ &group });
	test::ExpectOutcome(GetParam(), scripts.Run(GetParam().source));
	auto* async = scripts.World().GetOSK()->GetAsync();
	// A case without a reason is a success. The one failure that still leaves a timer is
	// t.stop(1): #async had already succeeded when stop refused its argument, so the count is 1
	// there as well.
	const bool made = !GetParam().reason || GetParam().reason == std::string("Expected 0 arguments, found 1");
	EXPECT_EQ(async->GetTimersCount(), made ? 1u : 0u);
	// The accepted cases leave a timer pending, which must not be left for the engine to run at
	// its end.
	async->StopTimers();
}

// Joined to the script by literal concatenation, so it works only directly before a string
// literal.
#define F "let f = () => {}; "

// Delays from 0 to 3600000 are accepted, and one step beyond either end fails. The argument count
// is checked first, then the handler's type, then the delay: -1 together with a string handler
// reports argument 1 and not the negative timeout.
INSTANTIATE_TEST_SUITE_P(Call, AsyncBuiltin, ::testing::Values(
	ScriptCase{ "Handle", F "return #async(10, f);", "object(async){stop:callable{}}" },
	ScriptCase{ "LongestDelay", F "return #async(3600000, f);", "object(async){stop:callable{}}" },
	ScriptCase{ "ZeroDelay", F "return #async(0, f);", "object(async){stop:callable{}}" },
	ScriptCase{ "Negative", F "return #async(0 - 1, f);", "OSKOperationFailed", "Timeout can't be negative: -1" },
	ScriptCase{ "TooLong", F "return #async(3600001, f);", "OSKOperationFailed",
		"Timeout can't be larger than 3600000ms: 3600001" },
	ScriptCase{ "HandlerNotCallable", "return #async(10, 'f');", "OSKInvalidCall",
		"Argument 1 is expected to be Callable, found: String" },
	ScriptCase{ "HandlerTypeBeforeDelay", "return #async(0 - 1, 'f');", "OSKInvalidCall",
		"Argument 1 is expected to be Callable, found: String" },
	ScriptCase{ "FloatDelay", F "return #async(10.0, f);", "OSKInvalidCall",
		"Argument 0 is expected to be Int, found: Float" },
	ScriptCase{ "NoHandler", "return #async(10);", "OSKInvalidCall", "Expected 2 arguments, found 1" },
	ScriptCase{ "ThreeArguments", F "return #async(10, f, f);", "OSKInvalidCall", "Expected 2 arguments, found 3" },
	ScriptCase{ "StopNeedsNoArgument", F "let t = #async(10, f); return t.stop(1);", "OSKInvalidCall",
		"Expected 0 arguments, found 1" }));

// Runs one script, then the engine's timers as a main loop would, and reads
// the script's variable "log" through the function that the script ends with.
// The timers run on a clock that moves only between steps.
class AsyncTimers : public ::testing::Test {
protected:
	AsyncTimers()
		: m_scripts({ &m_group }) {
		// Has to come before any script runs, so that due times are reckoned on the still clock
		// from the first timer on.
		Timers()->SetClock(&m_clock);
	}

	void Start(const std::string& source) {
		// The source must declare "log" and end in a complete statement, as the return is simply
		// appended. The returned closure reads the variable when called, so Log sees later changes
		// by handlers.
		auto* getter = m_scripts.Execute(source + " return () => { return log; };", &m_global);
		ASSERT_NE(getter, nullptr);
		ASSERT_EQ(getter->type, osk::Value::T_CALLABLE);
		m_getter = static_cast<osk::value::Callable*>(getter);
	}
	osk::Async* Timers() { return m_scripts.World().GetOSK()->GetAsync(); }
	void Step() {
		osk::ExecutionPointer ep;
		Timers()->Iterate(ep);
		// The execution pointer must be empty again after a step, including steps in which
		// handlers throw.
		EXPECT_TRUE(ep.IsEmpty());
	}
	// Steps, each time on to the next due time, until no timer is pending;
	// a thousand steps at most.
	void Drain() {
		// The bound turns a timer that never ends into a failed count below instead of a hanging
		// test.
		for (int step = 0; step < 1000 && Timers()->GetTimersCount() > 0; step++) {
			Step();
			m_clock.SkipToNextDue(*Timers());
		}
		EXPECT_EQ(Timers()->GetTimersCount(), 0u);
	}
	std::string Log() {
		std::string text;
		m_scripts.World().Run([&]() {
			osk::ExecutionPointer ep;
			// The value is turned into text inside Run, while it can still be used; the string may
			// then leave the block.
			text = m_getter->Run(m_scripts.World().GetSpace(), m_global, osk::si_t(), ep, {})->ToString();
		});
		return text;
	}
	bool Logged(const std::string& text) {
		for (const auto& line : m_scripts.World().LogLines()) {
			if (line.find(text) != std::string::npos) {
				return true;
			}
		}
		return false;
	}

	// Outlives the engine, which runs what is left of the timers at its end.
	test::StillClock m_clock;
	osk::builtins::Async m_group;
	test::BuiltinScripts m_scripts;
	osk::context::GlobalContext* m_global = nullptr;
	osk::value::Callable* m_getter = nullptr;
};

TEST_F(AsyncTimers, HandlerRunsOnlyFromTheEnginesStep) {
	// Even with delay 0 the handler does not run inside the call: "after;" is logged by the script
	// first, and "ran" only follows with the step.
	Start("let log = ''; #async(0, () => { log = log + 'ran'; }); log = log + 'after;';");
	EXPECT_EQ(Log(), "after;");
	Step();
	EXPECT_EQ(Log(), "after;ran");
	EXPECT_EQ(Timers()->GetTimersCount(), 0u);
}

TEST_F(AsyncTimers, RunInDueOrderThenCreationOrder) {
	Start(
		"let log = ''; let add = (t) => { return () => { log = log + t; }; };"
		"#async(40, add('d')); #async(0, add('a')); #async(20, add('c')); #async(0, add('b'));");
	// "d" is created first but due last, at 40. "a" and "b" share due time 0 and keep their
	// creation order, then "c" comes at 20.
	Drain();
	EXPECT_EQ(Log(), "abcd");
}

TEST_F(AsyncTimers, TrueRepeatsAndFalseEnds) {
	// The handler returns true at 1 and 2 and false at 3, so it runs three times, and Drain then
	// finds no timer left.
	Start("let log = 0; #async(2, () => { log = log + 1; return log < 3; });");
	Drain();
	EXPECT_EQ(Log(), "3");
}

TEST_F(AsyncTimers, NothingUndefinedAndNullEnd) {
	Start(
		"let log = ''; #async(0, () => { log = log + 'a'; }); #async(0, () => { log = log + 'b'; return undefined; });"
		"#async(0, () => { log = log + 'c'; return null; });");
	Step();
	EXPECT_EQ(Log(), "abc");
	EXPECT_EQ(Timers()->GetTimersCount(), 0u);
}

TEST_F(AsyncTimers, IntReturnIsTheNextDelay) {
	Start("let log = 0; let t = #async(0, () => { log = log + 1; return 60000; });");
	Step();
	EXPECT_EQ(Log(), "1");
	// The clock has not moved, so the timer is not due for another 60000 ms. Had it kept its first
	// delay of 0, this step would have run it again.
	Step();
	EXPECT_EQ(Log(), "1");
	ASSERT_EQ(Timers()->GetTimersCount(), 1u);
	Timers()->StopTimers();
}

TEST_F(AsyncTimers, ZeroDelayRepeatRunsOncePerStep) {
	Start("let log = 0; let t = #async(0, () => { log = log + 1; return true; });");
	Step();
	EXPECT_EQ(Log(), "1");
	// A repeat with delay 0 is due again at once, yet it waits for the next step; otherwise a
	// single step would never finish.
	Step();
	EXPECT_EQ(Log(), "2");
	EXPECT_EQ(Timers()->GetTimersCount(), 1u);
	Timers()->StopTimers();
}

TEST_F(AsyncTimers, StopCancelsAndIsHarmlessTwice) {
	Start(
		"let log = ''; let a = #async(0, () => { log = log + 'a'; });"
		"let b = #async(0, () => { log = log + 'b'; b.stop(); c.stop(); return true; });"
		"let c = #async(0, () => { log = log + 'c'; });"
		"if (a.stop() == undefined && a.stop() == undefined) { log = log + 'u'; }");
	EXPECT_EQ(Log(), "u");
	// c is already due when b stops it, so the step must look at a timer's state just before
	// running it and not only when the step begins.
	Step();
	// b stopped itself though it asked to repeat, and c before its turn.
	EXPECT_EQ(Log(), "ub");
	EXPECT_EQ(Timers()->GetTimersCount(), 0u);
}

TEST_F(AsyncTimers, ErrorsOfAHandlerEndOnlyItsTimer) {
	Start(
		"let log = ''; #async(0, () => { log = log + 'a'; return 'x'; });"
		"#async(0, () => { log = log + 'b'; throw Oops('broken'); });"
		"#async(0, () => { log = log + 'c'; return 0 - 1; });"
		"#async(0, () => { log = log + 'd'; return 3600001; });"
		"#async(0, () => { log = log + 'e'; });");
	// Four handlers fail in different ways: a String return, a throw, and delays below and above
	// the limits. Each error is logged and its timer dropped, while "e" still runs in the same
	// step.
	Step();
	EXPECT_EQ(Log(), "abcde");
	EXPECT_EQ(Timers()->GetTimersCount(), 0u);
	EXPECT_TRUE(Logged("Unexpected async return type. Expected: Nothing, Undefined, Null, Bool or Int,, got: String"));
	EXPECT_TRUE(Logged("broken"));
	EXPECT_TRUE(Logged("Timeout can't be negative: -1"));
	EXPECT_TRUE(Logged("Timeout can't be larger than 3600000ms: 3600001"));
}

// The timer alone keeps its handler and the context it runs in.
TEST_F(AsyncTimers, HandlerSurvivesCollection) {
	Start(
		"let log = ''; let start = () => { let mine = { text: 'kept' }; #async(0, () => { log = log + mine.text; }); };"
		"start();");
	// start has returned, so "mine" is reachable only through the pending handler. Collecting
	// before the step shows that the timer holds it.
	m_scripts.World().CollectAll();
	Step();
	EXPECT_EQ(Log(), "kept");
}

TEST_F(AsyncTimers, HandlerRunsInTheCallingContext) {
	// Both handlers come from the same function literal, but each call of start has its own x, so
	// the log gets "p" and then "q".
	Start(
		"let log = ''; let start = (x) => { #async(0, () => { log = log + x; }); };"
		"start('p'); start('q');");
	Step();
	EXPECT_EQ(Log(), "pq");
}

}  // namespace

#undef F
