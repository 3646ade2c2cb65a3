#pragma once

#include <cstdint>

namespace platform {

// The system's wall clock, in nanoseconds since the epoch. Thread pacing and
// timers run on it, so a change of the system time moves them too.
uint64_t WallClockNs();

// A clock that never jumps, for timeouts that must not follow the wall clock.
uint64_t MonotonicNs();

// Sleeps for the given time; a sleep interrupted by a signal is resumed with
// the time that remained.
void SleepNs(uint64_t ns);

}  // namespace platform
