#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace platform {

// An operating-system thread with a stack of the size asked for, which a
// std::thread cannot be given: the system's default differs from system to
// system and may be too small for the work (deep script calls). It runs its
// function once; the function must not throw. Like a std::thread, it must be
// joined or detached before it is destroyed.
class Thread {
public:
	// Starts at once; std::system_error when the system refuses.
	Thread(size_t stack_size, std::function<void()> run);
	~Thread();

	Thread(const Thread&) = delete;
	Thread& operator=(const Thread&) = delete;

	void Join();
	void Detach();
	bool IsJoinable() const;
	// Whether the calling thread is this one.
	bool IsCurrent() const;

private:
	struct Handle;
	std::unique_ptr<Handle> m_handle;
};

}  // namespace platform
