#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace common {

// The one lock type of the engine. In single-thread mode every lock and unlock
// is a no-op. The mode is read when locking, so a mutex built before the mode
// was set still locks once the process runs several threads.
class Mutex {
public:
	typedef int32_t mutex_mode_t;
	static constexpr mutex_mode_t MM_UNSET = 0;
	static constexpr mutex_mode_t MM_SINGLE_THREAD = 1;
	static constexpr mutex_mode_t MM_MULTI_THREAD = 2;

	static void SetMode(mutex_mode_t mode);
	static mutex_mode_t GetMode();

	Mutex() = default;
	Mutex(const Mutex&) = delete;
	Mutex& operator=(const Mutex&) = delete;

	void lock();
	// False when another thread holds it; never waits.
	bool try_lock();
	void unlock();

private:
	std::mutex m_mutex;
	// Whether the current holder took the real mutex, so a mode change while
	// held can never unlock what was not locked.
	bool m_held = false;
};

}  // namespace common
