#pragma once

#include <cstdint>

#include "util/Util.h"

namespace util {

// A polled millisecond timer on the wall clock: a stopwatch, a one-shot
// timeout or a repeating interval. It does nothing by itself; its owner asks
// HasTicked from its per-frame work.
class Timer : public Util {
	TORVIN_CLASS(Util, "Timer")

public:
	typedef int64_t (*clock_fn_t)();

	Timer();

	// A stopwatch: never ticks, only accumulates elapsed time.
	virtual void Start();
	virtual void SetTimeout(uint64_t ms);
	virtual void SetInterval(uint64_t ms);
	// A repeating timer polled late answers true once per missed interval, so
	// owners poll it in a loop to catch up.
	virtual bool HasTicked();

	bool IsRunning() const { return m_state != STATE_STOPPED; }
	void Stop();
	void Update();
	int64_t GetElapsed();

	// The current time in milliseconds, from the wall clock.
	static int64_t Now();
	// Replaces the clock of every timer, for tests that must not depend on
	// real time passing; nullptr restores the wall clock.
	static void SetClock(clock_fn_t clock);

private:
	enum state_t : uint8_t {
		STATE_STOPPED = 0,
		STATE_STOPWATCH = 1,
		STATE_ONESHOT = 2,
		STATE_REPEATING = 3,
	};

	void Restart(state_t state, int64_t now);

	state_t m_state = STATE_STOPPED;
	int64_t m_last_update = 0;
	int64_t m_elapsed = 0;
	int64_t m_deadline = 0;
	uint64_t m_interval = 0;
};

}  // namespace util
