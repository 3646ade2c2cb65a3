/*
 * Runs a list of modules on one platform thread: starts them in order, iterates them at the set
 * rate and stops them in reverse. The owner speaks to the loop through atomics, with m_command
 * asking for a stop and m_state reporting progress. Modules are added before Start, because the
 * loop walks the list without a lock. After Stop, the owner polls IsRunning, which joins the
 * finished thread.
 */
#include "common/Thread.h"

#include <cmath>
#include <exception>
#include <stdexcept>

#include "common/Module.h"
#include "engine/Engine.h"
#include "platform/Thread.h"
#include "platform/Time.h"

namespace common {

Thread::Thread(const std::string& thread_name)
	: m_thread_name(thread_name) {
	SetLocalName(thread_name);
}

Thread::~Thread() {
	if (m_state.load() != TS_STOPPED) {
		Log("WARNING: thread " + m_thread_name + " was not shutdown properly!");
	}
	// A joinable thread must never be destroyed, and the loop still uses
	// this object: stop it and wait.
	if (m_thread && m_thread->IsJoinable()) {
		// A thread cannot join itself, so it is detached when the destructor runs on it.
		if (m_thread->IsCurrent()) {
			m_thread->Detach();
		}
		else {
			m_command.store(TC_STOP);
			m_thread->Join();
		}
	}
}

void Thread::SetIPS(float ips) {
	m_ips.store(ips);
}

void Thread::AddModule(Module* module) {
	m_modules.push_back(module);
}

void Thread::Start() {
	// Set before the thread exists, so IsRunning is true at once and this store cannot overwrite a
	// state set by Run.
	m_state.store(TS_STARTING);
	m_thread = std::make_unique<platform::Thread>(STACK_SIZE, [this]() { Run(); });
}

void Thread::Stop() {
	Log("Sent STOP command");
	m_command.store(TC_STOP);
}

bool Thread::IsRunning() {
	if (m_state.load() != TS_STOPPED) {
		return true;
	}
	if (m_thread) {
		if (m_thread->IsJoinable()) {
			m_thread->Join();
		}
		m_thread.reset();
	}
	return false;
}

void Thread::StopModules() {
	Log("Stopping thread");
	m_state.store(TS_STOPPING);
	// Counted down before each call, so a retry after a failure skips the
	// modules already stopped.
	while (m_started_modules > 0) {
		m_modules[--m_started_modules]->Stop();
	}
	Log("Thread stopped");
}

void Thread::Run() {
	try {
		Log("Starting thread");
		for (auto* module : m_modules) {
			module->Start();
			// Counted only after Start returns, so a module whose Start threw is not stopped.
			m_started_modules++;
		}
		m_state.store(TS_RUNNING);
		Log("Thread started, entering main loop");
		float carry = 0.0f;
		while (m_state.load() == TS_RUNNING) {
			const uint64_t t0 = platform::WallClockNs();
			for (auto* module : m_modules) {
				module->Iterate();
			}
			const uint64_t t1 = platform::WallClockNs();
			const float elapsed = static_cast<float>(t1 - t0);
			// At 100 iterations per second the budget is 10,000,000 ns; after 4,000,000 ns of
			// work, 6,000,000 are slept.
			const float budget = 1e9f / m_ips.load() - carry;
			carry = 0.0f;
			if (elapsed <= budget) {
				const float remain = budget - elapsed;
				const uint64_t request = static_cast<uint64_t>(std::ceil(remain));
				if (request > 0) {
					platform::SleepNs(request);
				}
				// Only the rounding is carried: 333.25 ns left sleeps 334, and the next budget is
				// 0.75 shorter. An overrun leaves carry at 0, so lost time is not caught up.
				carry = static_cast<float>(request) - remain;
			}
			const thread_command_t command = m_command.load();
			if (command == TC_STOP) {
				Log("Received STOP command");
				m_state.store(TS_STOPPING);
			}
			else if (command != TC_NONE) {
				throw std::runtime_error("unknown thread command " + std::to_string(command));
			}
		}
		StopModules();
	}
	catch (const std::exception& e) {
		// Nothing may leave the thread: the error goes to the engine, which
		// ends the program through its error handler.
		Log(std::string("ERROR: ") + e.what());
		try {
			StopModules();
		}
		catch (const std::exception& e2) {
			Log(std::string("ERROR while stopping: ") + e2.what());
		}
		if (g_engine) {
			g_engine->HandleThreadError(e.what());
		}
	}
	catch (...) {
		Log("ERROR: unknown exception");
		if (g_engine) {
			g_engine->HandleThreadError("unknown exception");
		}
	}
	// Stored last, since IsRunning takes this state as leave to join and drop the thread.
	m_state.store(TS_STOPPED);
}

}  // namespace common
