/*
 * Writes text to standard output, each call taking the same mutex once Init has raised the ready
 * flag. Println keeps the lock across the text, the line end and the flush, so the three stay
 * together.
 */
#include "util/LogHelper.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "common/Mutex.h"

namespace util {

namespace {

common::Mutex s_mutex;
std::atomic<bool> s_ready{ false };

// Holds the output lock once Init has run, unless told to skip it.
class OutputLock {
public:
	explicit OutputLock(bool skip)
		: m_locked(!skip && s_ready.load(std::memory_order_acquire)) {
		if (m_locked) {
			s_mutex.lock();
		}
	}
	~OutputLock() {
		if (m_locked) {
			s_mutex.unlock();
		}
	}
	OutputLock(const OutputLock&) = delete;
	OutputLock& operator=(const OutputLock&) = delete;

private:
	// Decided once and kept: Init may raise the flag while a call is under way, and the destructor
	// must not unlock a mutex that the constructor did not lock.
	const bool m_locked;
};

}  // namespace

void LogHelper::Init() {
	s_ready.store(true, std::memory_order_release);
}

void LogHelper::Print(const std::string& text) {
	OutputLock lock(false);
	std::fwrite(text.data(), 1, text.size(), stdout);
}

void LogHelper::Println(const std::string& text, bool skip_lock) {
	OutputLock lock(skip_lock);
	std::fwrite(text.data(), 1, text.size(), stdout);
	std::fputc('\n', stdout);
	std::fflush(stdout);
}

void LogHelper::Flush() {
	OutputLock lock(false);
	std::fflush(stdout);
}

}  // namespace util
