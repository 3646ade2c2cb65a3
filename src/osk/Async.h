#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>

#include "common/Mutex.h"
#include "gc/Object.h"
#include "osk/Types.h"

namespace osk {

class ExecutionPointer;
class Value;
namespace context {
class Context;
}
namespace value {
class Callable;
}

// The script timers of one script engine: handlers that run after a delay of
// whole wall-clock milliseconds, once or again for as long as they ask to.
// Everything but Finish runs on the engine's owner thread.
//
// Each step runs a timer at most once: a handler that asks to run again, or
// creates a timer, at once is run by the next step. A handler's script error
// is logged and ends that timer; the other timers run on.
class Async : public gc::Object {
	TORVIN_CLASS(gc::Object, "Async")

public:
	typedef uint64_t timer_id_t;
	struct timer_t {
		uint64_t ms;  // the delay it runs again with
		value::Callable* callable;
		context::Context* context;  // of the call that created it
		si_t si;
		// The step that created or rescheduled it, 0 outside every step: a
		// step runs only timers of earlier steps.
		uint64_t step;
	};
	// One batch: the timers of one due time, in id order.
	typedef std::map<timer_id_t, timer_t> batch_t;
	typedef std::map<uint64_t, batch_t> timers_t;

	static constexpr int64_t MAX_MS = 3600000;

	// A clock for the timers in place of the wall clock: milliseconds, and a
	// wait on them.
	class Clock {
	public:
		virtual ~Clock() = default;
		virtual uint64_t Now() const = 0;
		virtual void Sleep(uint64_t ms) = 0;
	};

	explicit Async(gc::Space* space);
	~Async() override;

	// Schedules the handler and returns the script's timer object (class
	// "async", with the method "stop"); the id goes to *id_out when given.
	// A delay outside 0 to MAX_MS is a script error; the id is used up then.
	Value* CreateTimer(
		uint64_t ms, value::Callable* handler, context::Context* ctx, const si_t& si, ExecutionPointer& ep,
		timer_id_t* id_out = nullptr);
	// False when the timer is not pending. Handlers may call it for any timer.
	bool StopTimer(timer_id_t id);
	void StopTimers();
	size_t GetTimersCount() const { return m_timer_due.size(); }
	// When the earliest pending timer is due; nothing when none is pending.
	std::optional<uint64_t> GetNextDue() const;
	// Timers made before keep their due times. The clock must outlive the
	// timers' last run (the engine runs them at its end); null restores the
	// wall clock.
	void SetClock(Clock* clock) { m_clock = clock; }

	// Runs every batch that is due, in due order; nothing once Finish began.
	void Iterate(ExecutionPointer& ep);
	// Runs the timers of one batch that it holds when it starts, in id order.
	void ProcessTimers(const timers_t::iterator& batch, ExecutionPointer& ep);
	// Runs every timer pending when it is called, each once and at its due
	// time, waiting for it; what they ask to repeat or create meanwhile is
	// dropped, so it always ends.
	void Finish(ExecutionPointer& ep);

	// "Timeout can't be negative: <ms>", "Timeout can't be larger than
	// 3600000ms: <ms>" ("OSKOperationFailed").
	static void ValidateMs(int64_t ms, context::Context* ctx, const si_t& si, ExecutionPointer& ep);

	void GetReachableObjects(gc::Reachable& reachable) override;

protected:
	// The clock set (by default the wall clock) in milliseconds and a sleep
	// on it; tests may replace both.
	virtual uint64_t Now() const;
	virtual void Sleep(uint64_t ms);

private:
	class Step;

	// ProcessTimers inside its accumulation.
	void RunBatch(const timers_t::iterator& batch, ExecutionPointer& ep);
	// Runs the extracted timer and reschedules it when it asks to.
	void RunTimer(batch_t::node_type node, ExecutionPointer& ep);
	bool IsOfThisStep(const timer_t& timer) const { return m_step != 0 && timer.step == m_step; }

	Clock* m_clock = nullptr;
	std::atomic<bool> m_stopping{ false };
	common::Mutex m_mutex;
	timers_t m_timers;
	std::map<timer_id_t, uint64_t> m_timer_due;
	uint64_t m_steps = 0;
	uint64_t m_step = 0;  // the running step, 0 between steps
	// The timer whose handler runs, out of the tables meanwhile.
	const timer_t* m_running = nullptr;
};

}  // namespace osk
