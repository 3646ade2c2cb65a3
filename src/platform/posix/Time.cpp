/*
 * Reads the system clocks as single nanosecond counts, and sleeps with nanosleep.
 */
#include "platform/Time.h"

#include <cerrno>
#include <ctime>

namespace platform {

namespace {

uint64_t ReadClock(clockid_t clock) {
	timespec ts{};
	clock_gettime(clock, &ts);
	return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

}  // namespace

uint64_t WallClockNs() {
	return ReadClock(CLOCK_REALTIME);
}

uint64_t MonotonicNs() {
	return ReadClock(CLOCK_MONOTONIC);
}

void SleepNs(uint64_t ns) {
	timespec req{};
	req.tv_sec = static_cast<time_t>(ns / 1000000000ull);
	// tv_nsec must stay below one second: 1500000000 ns splits into 1 s and 500000000 ns.
	req.tv_nsec = static_cast<long>(ns % 1000000000ull);
	timespec rem{};
	while (nanosleep(&req, &rem) == -1 && errno == EINTR) {
		req = rem;
	}
}

}  // namespace platform
