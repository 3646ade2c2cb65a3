// Runs of the real program with the default interface scripts, driven
// through its window on the test's X display: what it printed so far, for
// the thread that drives it, and the run itself.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace test {

class XWindow;

// Under the sanitizers, on a machine that builds at the same time, a step of
// the program can take long: waits are for what the program prints or the
// window shows, never for a time, and generous.
inline constexpr std::chrono::seconds kProgramStepWait{ 120 * kSanitizerSlowdown };

// What a program printed so far, appended by the thread that reads it.
class Output {
public:
	void Append(const std::string& piece);
	// Waits until the text has been printed `count` times; throws
	// std::runtime_error with what was printed when it is not in time.
	void WaitFor(const std::string& text, size_t count = 1,
		std::chrono::milliseconds timeout = kProgramStepWait);
	// Whether the text has been printed `count` times within the timeout.
	bool Printed(const std::string& text, size_t count, std::chrono::milliseconds timeout);
	// Waits until more has been printed, at most for the timeout.
	void WaitForChange(std::chrono::milliseconds timeout);
	std::string Text();
	size_t CountOf(const std::string& text);
	static size_t Count(const std::string& haystack, const std::string& text);

private:
	std::mutex m_mutex;
	std::condition_variable m_changed;
	std::string m_text;
};

using drive_t = std::function<void(XWindow& window, Output& output)>;

// Runs the program to its end while `drive` works its window from a thread
// of its own; a failure there is reported to the test and kills the program.
// The running program's process id goes to `pid` when one is given.
ProgramResult RunWithWindow(ProgramRun run, const drive_t& drive, std::atomic<int>* pid = nullptr);

// One run of the program in a temporary working directory, with the
// embedded default scripts and, as a mod, a script of the test that prints
// what it hears (its entry runs after the default one).
class InterfaceRun {
public:
	explicit InterfaceRun(const std::string& mod_script);

	// The program with these arguments after its own, in the run's
	// directory: windowed, thirty steps a second unless the test's arguments
	// give another rate (the last one counts), since on a software renderer
	// each frame costs and the waits are for what the window shows.
	ProgramRun Program(const std::vector<std::string>& args) const;

	// Runs the program to its end while `drive` works its window from a
	// thread of its own; a failure there is reported to the test and kills
	// the program.
	ProgramResult Start(const std::vector<std::string>& args, const drive_t& drive);

	const TempDir& Dir() const { return m_dir; }
	// The running program's process id.
	int Pid() const { return m_pid; }

private:
	TempDir m_dir;
	std::atomic<int> m_pid{ 0 };
};

}  // namespace test
