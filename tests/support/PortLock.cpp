/*
 * Takes an exclusive file lock, trying every 20 ms so that it can give up at a deadline.
 */
#include "support/PortLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace test {

bool PortLock::Acquire() {
	// Close-on-exec keeps programs started by the test from inheriting the descriptor and with it
	// the lock.
	m_fd = open("/tmp/torvin-test-port-4888.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
	if (m_fd < 0) {
		return false;
	}
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
	while (flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
		if (std::chrono::steady_clock::now() > deadline) {
			return false;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	return true;
}

PortLock::~PortLock() {
	if (m_fd >= 0) {
		// Closing releases the lock; the file itself stays.
		close(m_fd);
	}
}

}  // namespace test
