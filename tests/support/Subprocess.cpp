/*
 * Runs a program as a child process, collects its standard output through a pipe and reports how
 * it ended. RunProgram builds the environment and arguments, forks, hands the process id to
 * on_started, then reads until end of file, a failure or the deadline, and reaps the child last.
 * The other functions watch or signal that child while it is still unreaped, which is why they
 * belong in callbacks made during the run.
 */
#include "support/Subprocess.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

extern char** environ;

namespace test {

ProgramResult RunProgram(const ProgramRun& run) {
	// Everything the child needs is built before the fork: between fork and
	// exec only async-signal-safe calls are allowed.
	std::vector<std::string> env_strings;
	// Inherited variables that the run names are dropped here, whether it sets or removes them:
	// with FOO in run.env, "FOO=1" is cut to "FOO" and left out.
	for (char** e = environ; *e; e++) {
		const std::string entry = *e;
		const std::string name = entry.substr(0, entry.find('='));
		bool overridden = false;
		for (const auto& [key, value] : run.env) {
			overridden |= key == name;
		}
		if (!overridden) {
			env_strings.push_back(entry);
		}
	}
	for (const auto& [key, value] : run.env) {
		if (value) {
			env_strings.push_back(key + "=" + *value);
		}
	}
	std::vector<char*> envp;
	for (auto& s : env_strings) {
		// These pointers aim into env_strings, which must not change from here to execve.
		envp.push_back(s.data());
	}
	envp.push_back(nullptr);
	std::vector<std::string> arg_strings = { run.program };
	arg_strings.insert(arg_strings.end(), run.args.begin(), run.args.end());
	std::vector<char*> argv;
	for (auto& s : arg_strings) {
		argv.push_back(s.data());
	}
	argv.push_back(nullptr);

	int fds[2];
	if (pipe(fds) != 0) {
		throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
	}
	const pid_t pid = fork();
	if (pid < 0) {
		throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
	}
	if (pid == 0) {
		close(fds[0]);
		dup2(fds[1], STDOUT_FILENO);
		close(fds[1]);
		if (!run.cwd.empty() && chdir(run.cwd.c_str()) != 0) {
			_exit(127);
		}
		execve(run.program.c_str(), argv.data(), envp.data());
		_exit(127);
	}
	// The parent's copy of the write end has to go, or read would never report end of file once
	// the child exits.
	close(fds[1]);
	// Set before on_started, whose time therefore counts too: 300 seconds with a slowdown of 4
	// gives 1200.
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(run.timeout_seconds * kSanitizerSlowdown);
	ProgramResult result{ -1, "" };
	if (run.on_started) {
		run.on_started(pid);
	}
	char buffer[4096];
	for (;;) {
		const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
			deadline - std::chrono::steady_clock::now());
		if (left.count() <= 0) {
			// The program (or a child that inherited the pipe) hangs.
			result.timed_out = true;
			kill(pid, SIGKILL);
			break;
		}
		pollfd pfd = { fds[0], POLLIN, 0 };
		const int ready = poll(&pfd, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
		if (ready < 0 && errno != EINTR) {
			break;
		}
		if (ready <= 0) {
			continue;
		}
		const ssize_t n = read(fds[0], buffer, sizeof(buffer));
		if (n > 0) {
			result.output.append(buffer, static_cast<size_t>(n));
			if (run.on_output) {
				run.on_output(std::string(buffer, static_cast<size_t>(n)));
			}
		} else if (n == 0 || errno != EINTR) {
			break;
		}
	}
	close(fds[0]);
	int status = 0;
	while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
	}
	// An end by signal leaves -1; 127 can also mean that chdir or execve failed in the child.
	if (WIFEXITED(status) && !result.timed_out) {
		result.exit_code = WEXITSTATUS(status);
	}
	return result;
}

bool HasEnded(int pid) {
	// With WNOHANG, waitid also returns 0 while the child still runs; si_pid then stays 0, which
	// tells the cases apart.
	siginfo_t info = {};
	// WNOWAIT leaves the child to be reaped by RunProgram.
	return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

bool CatchesSignal(int pid, int signal) {
	std::ifstream status("/proc/" + std::to_string(pid) + "/status");
	std::string line;
	while (std::getline(status, line)) {
		if (line.rfind("SigCgt:", 0) == 0) {
			const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
			// Signals count from 1 and bits from 0: SIGTERM, 15, is bit 14, so a mask of 4000
			// hexadecimal yields true.
			return (mask >> (signal - 1)) & 1;
		}
	}
	return false;
}

namespace {

// Until the program handles termination requests and `ready` (if given)
// holds, or the program has ended; two minutes at most (slowed down).
void WaitUntilReadyToEnd(int pid, const std::function<bool()>& ready) {
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2) * kSanitizerSlowdown;
	while (!HasEnded(pid) && std::chrono::steady_clock::now() < deadline) {
		if (CatchesSignal(pid, SIGTERM) && (!ready || ready())) {
			return;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
}

}  // namespace

std::function<void(int pid)> EndOnceRunning(int run_milliseconds) {
	return [run_milliseconds](int pid) {
		WaitUntilReadyToEnd(pid, nullptr);
		std::this_thread::sleep_for(std::chrono::milliseconds(run_milliseconds));
		// A child that ended during the wait is still unreaped, so its process id cannot have
		// passed to another process.
		kill(pid, SIGTERM);
	};
}

std::function<void(int pid)> EndOnceReady(std::function<bool()> ready) {
	return [ready = std::move(ready)](int pid) {
		WaitUntilReadyToEnd(pid, ready);
		kill(pid, SIGTERM);
	};
}

void UseOffscreenVideo(ProgramRun& run) {
	run.env.push_back({ "SDL_VIDEODRIVER", "offscreen" });
	run.env.push_back({ "ASAN_OPTIONS", "detect_leaks=0" });
}

}  // namespace test
