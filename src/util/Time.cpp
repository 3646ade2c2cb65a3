/*
 * Reads the platform's wall clock and cuts its nanoseconds down to whole milliseconds.
 */
#include "util/Time.h"

#include "platform/Time.h"

namespace util {

int64_t Time::GetTimeMs() {
	return static_cast<int64_t>(platform::WallClockNs() / 1000000);
}

}  // namespace util
