/*
 * Runs the program as a child process while a second thread works its window, and collects what it
 * prints. RunProgram hands each piece of output to Output::Append, which wakes the driving thread
 * from its waits; the text is guarded by one mutex. The driver starts once the process id is known
 * and is joined before the result is returned.
 */
#include "support/InterfaceRun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <exception>
#include <memory>
#include <stdexcept>
#include <thread>

#include "support/XWindow.h"

namespace test {

void Output::Append(const std::string& piece) {
	{
		std::lock_guard guard(m_mutex);
		m_text += piece;
	}
	m_changed.notify_all();
}

void Output::WaitFor(const std::string& text, size_t count, std::chrono::milliseconds timeout) {
	std::unique_lock guard(m_mutex);
	// The predicate counts in the whole text so far, so text printed before the call satisfies the
	// wait at once.
	if (!m_changed.wait_for(guard, timeout, [&] { return Count(m_text, text) >= count; })) {
		throw std::runtime_error("the program did not print \"" + text + "\"; it printed:\n" + m_text);
	}
}

bool Output::Printed(const std::string& text, size_t count, std::chrono::milliseconds timeout) {
	std::unique_lock guard(m_mutex);
	return m_changed.wait_for(guard, timeout, [&] { return Count(m_text, text) >= count; });
}

void Output::WaitForChange(std::chrono::milliseconds timeout) {
	std::unique_lock guard(m_mutex);
	// Measured against the size on entry: output that came before the call does not end the wait,
	// and a timeout returns just as a change does.
	const size_t size = m_text.size();
	m_changed.wait_for(guard, timeout, [&] { return m_text.size() != size; });
}

std::string Output::Text() {
	std::lock_guard guard(m_mutex);
	return m_text;
}

size_t Output::CountOf(const std::string& text) {
	std::lock_guard guard(m_mutex);
	return Count(m_text, text);
}

size_t Output::Count(const std::string& haystack, const std::string& text) {
	size_t count = 0;
	// The search moves on by one character, so overlapping matches count: "aa" is found twice in
	// "aaa".
	for (size_t at = haystack.find(text); at != std::string::npos; at = haystack.find(text, at + 1)) {
		count++;
	}
	return count;
}

InterfaceRun::InterfaceRun(const std::string& mod_script) {
	m_dir.WriteFile("TORVIN_data/mods/observer/main.trv.js", mod_script);
}

ProgramRun InterfaceRun::Program(const std::vector<std::string>& args) const {
	std::vector<std::string> all = { "--windowed", "--prefix", m_dir.Join("prefix"), "--mods", "observer",
		"--maxips", "30" };
	all.insert(all.end(), args.begin(), args.end());
	ProgramRun run = { TORVIN_PROGRAM, all, { { "APPDATA", m_dir.Path() } }, m_dir.Path() };
	run.timeout_seconds = 240;
	return run;
}

ProgramResult InterfaceRun::Start(const std::vector<std::string>& args, const drive_t& drive) {
	return RunWithWindow(Program(args), drive, &m_pid);
}

ProgramResult RunWithWindow(ProgramRun run, const drive_t& drive, std::atomic<int>* pid) {
	Output output;
	std::thread driver;
	std::exception_ptr failure;
	run.on_output = [&output](const std::string& piece) { output.Append(piece); };
	run.on_started = [&](int started) {
		if (pid) {
			*pid = started;
		}
		// The process id is captured by value because the parameter ends with this callback, while
		// the thread runs on.
		driver = std::thread([&, started] {
			try {
				const auto window = XWindow::Find(started, kProgramStepWait);
				drive(*window, output);
			}
			catch (...) {
				failure = std::current_exception();
				// Ends the program so that RunProgram can return early instead of waiting for a
				// program that nobody drives.
				kill(started, SIGKILL);
			}
		});
	};
	auto result = RunProgram(run);
	if (driver.joinable()) {
		// After the join the failure can be read without a lock, and no thread uses the output any
		// more.
		driver.join();
	}
	if (failure) {
		try {
			std::rethrow_exception(failure);
		}
		catch (const std::exception& e) {
			ADD_FAILURE() << e.what();
		}
	}
	return result;
}

}  // namespace test
