#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/Class.h"

namespace platform {
class Thread;
}

namespace common {

class Module;

// Drives an ordered list of modules on an operating-system thread of its own
// at a fixed number of iterations per second. A thread object runs once.
class Thread : public Class {
	TORVIN_CLASS(Class, "Thread")

public:
	typedef int32_t thread_state_t;
	static constexpr thread_state_t TS_STOPPED = 0;
	static constexpr thread_state_t TS_STARTING = 1;
	static constexpr thread_state_t TS_RUNNING = 2;
	static constexpr thread_state_t TS_STOPPING = 3;

	typedef int32_t thread_command_t;
	static constexpr thread_command_t TC_NONE = 0;
	static constexpr thread_command_t TC_STOP = 1;

	// The stack of every such thread, whatever the system's default: room
	// for the deepest nesting of script calls the interpreter allows
	// (osk::runner::Interpreter::MAX_CALL_DEPTH calls of a small function,
	// also in a sanitized build, whose frames are several times larger).
	// Only what a thread touches of it takes memory.
	static constexpr size_t STACK_SIZE = size_t(64) << 20;

	explicit Thread(const std::string& thread_name);
	~Thread() override;

	void SetIPS(float ips);
	void AddModule(Module* module);

	void Start();
	void Stop();
	bool IsRunning();

	const std::string& GetThreadName() const { return m_thread_name; }
	thread_state_t GetState() const { return m_state.load(); }

private:
	void Run();
	void StopModules();

	const std::string m_thread_name;
	std::unique_ptr<platform::Thread> m_thread;
	std::atomic<thread_state_t> m_state{ TS_STOPPED };
	std::atomic<thread_command_t> m_command{ TC_NONE };
	std::vector<Module*> m_modules;
	std::atomic<float> m_ips{ 10.0f };
	// Modules started so far, so a failed start stops only those.
	size_t m_started_modules = 0;
};

}  // namespace common
