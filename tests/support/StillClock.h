#pragma once

#include <cstdint>

#include "osk/Async.h"

namespace test {

// A clock for script timers that stands still while scripts run and moves
// only when told to or slept on: timers run in the order of their delays
// however slowly the machine goes.
class StillClock : public osk::Async::Clock {
public:
	uint64_t Now() const override { return m_now; }
	void Sleep(uint64_t ms) override { m_now += ms; }

	// On to the due time of the earliest pending timer, if that is later.
	void SkipToNextDue(const osk::Async& async) {
		const auto due = async.GetNextDue();
		if (due && *due > m_now) {
			m_now = *due;
		}
	}

private:
	uint64_t m_now = 1000000;
};

}  // namespace test
