/*
 * Compares a stored deadline with the clock whenever the owner polls. Start and the Set methods go
 * through Restart, which clears the elapsed time; HasTicked then stops a one-shot at its tick or
 * moves an interval's deadline on. All timers read the same replaceable clock.
 */
#include "util/Timer.h"

#include <atomic>
#include <cstdint>

#include "platform/Time.h"

namespace util {

namespace {
std::atomic<Timer::clock_fn_t> g_clock{ nullptr };

// Deadlines saturate rather than wrap, so a huge delay means never.
int64_t Later(int64_t time, uint64_t ms) {
	// The subtraction is unsigned because a negative time would overflow a signed one; the
	// distance to INT64_MAX still comes out right.
	const uint64_t room = static_cast<uint64_t>(INT64_MAX) - static_cast<uint64_t>(time);
	return ms > room ? INT64_MAX : static_cast<int64_t>(static_cast<uint64_t>(time) + ms);
}
}

int64_t Timer::Now() {
	const clock_fn_t clock = g_clock.load(std::memory_order_relaxed);
	if (clock) {
		return clock();
	}
	return static_cast<int64_t>(platform::WallClockNs() / 1000000);
}

void Timer::SetClock(clock_fn_t clock) {
	g_clock.store(clock, std::memory_order_relaxed);
}

Timer::Timer()
	: m_last_update(Now()) {}

void Timer::Restart(state_t state, int64_t now) {
	m_state = state;
	m_elapsed = 0;
	m_last_update = now;
}

void Timer::Start() {
	Restart(STATE_STOPWATCH, Now());
}

void Timer::SetTimeout(uint64_t ms) {
	// A single clock reading serves as both start and base of the deadline, so the two cannot
	// drift apart.
	const int64_t now = Now();
	Restart(STATE_ONESHOT, now);
	m_deadline = Later(now, ms);
}

void Timer::SetInterval(uint64_t ms) {
	const int64_t now = Now();
	m_interval = ms;
	Restart(STATE_REPEATING, now);
	m_deadline = Later(now, ms);
}

bool Timer::HasTicked() {
	if (m_state == STATE_STOPPED) {
		return false;
	}
	const int64_t now = Now();
	m_elapsed += now - m_last_update;
	m_last_update = now;
	if (m_state == STATE_STOPWATCH || now < m_deadline) {
		return false;
	}
	m_elapsed = 0;
	if (m_state == STATE_ONESHOT) {
		m_state = STATE_STOPPED;
	} else {
		// Counting from the old deadline instead of from now keeps the rhythm: an interval of 10
		// set at 0 and first polled at 35 ticks for 10, 20 and 30, then waits for 40.
		m_deadline = Later(m_deadline, m_interval);
	}
	return true;
}

void Timer::Stop() {
	if (m_state != STATE_STOPPED) {
		m_state = STATE_STOPPED;
		m_elapsed = 0;
	}
}

void Timer::Update() {
	const int64_t now = Now();
	if (m_state != STATE_STOPPED) {
		m_elapsed += now - m_last_update;
	}
	m_last_update = now;
}

int64_t Timer::GetElapsed() {
	Update();
	return m_elapsed;
}

}  // namespace util
