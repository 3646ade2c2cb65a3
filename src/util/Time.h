#pragma once

#include <cstdint>

#include "util/Util.h"

namespace util {

// Wall-clock time. A change of the system time moves it too, and with it the
// script timers that run on it.
class Time : public Util {
	TORVIN_CLASS(Util, "Time")

public:
	// Milliseconds since 1970-01-01 00:00 UTC.
	static int64_t GetTimeMs();
};

}  // namespace util
