#pragma once

namespace test {

// Serialises the tests that use TCP port 4888, across processes: the lock of
// a file in /tmp, held from Acquire until destruction.
class PortLock {
public:
	PortLock() = default;
	PortLock(const PortLock&) = delete;
	PortLock& operator=(const PortLock&) = delete;
	~PortLock();

	// Waits up to three minutes; false when the lock could not be taken.
	bool Acquire();

private:
	int m_fd = -1;
};

}  // namespace test
