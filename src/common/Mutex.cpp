/*
 * Puts a mode switch in front of std::mutex. Locking reads the mode, while unlock goes only by
 * m_held, which is set once the real mutex is taken.
 */
#include "common/Mutex.h"

#include <system_error>

namespace common {

namespace {
std::atomic<Mutex::mutex_mode_t> g_mode{ Mutex::MM_UNSET };
}

void Mutex::SetMode(mutex_mode_t mode) {
	g_mode.store(mode, std::memory_order_seq_cst);
}

Mutex::mutex_mode_t Mutex::GetMode() {
	return g_mode.load(std::memory_order_seq_cst);
}

void Mutex::lock() {
	if (GetMode() == MM_SINGLE_THREAD) {
		return;
	}
	try {
		m_mutex.lock();
	}
	catch (const std::system_error& e) {
		if (e.code() == std::errc::resource_deadlock_would_occur) {
			throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
		}
		return;
	}
	m_held = true;
}

bool Mutex::try_lock() {
	if (GetMode() == MM_SINGLE_THREAD) {
		return true;
	}
	if (!m_mutex.try_lock()) {
		return false;
	}
	m_held = true;
	return true;
}

void Mutex::unlock() {
	if (m_held) {
		// Cleared while the mutex is still held, because after the release the next holder may be
		// setting it.
		m_held = false;
		m_mutex.unlock();
	}
}

}  // namespace common
