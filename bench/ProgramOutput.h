#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

// Runs the program (TORVIN_PROGRAM) in the directory with these arguments
// after its path, telling `on_output` what it has printed so far each time
// more arrives, and `on_start` its process id once it runs; returns all it
// printed once it ended with exit code 0, and throws std::runtime_error with
// the output otherwise.
inline std::string RunProgram(const std::string& directory, const std::vector<std::string>& arguments,
	const std::function<void(const std::string& output)>& on_output = {},
	const std::function<void(pid_t pid)>& on_start = {}) {
	int out[2];
	if (pipe(out) != 0) {
		throw std::runtime_error("pipe failed");
	}
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
	posix_spawn_file_actions_addclose(&actions, out[0]);
	posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
	const std::string program = TORVIN_PROGRAM;
	std::vector<std::string> args = { program };
	args.insert(args.end(), arguments.begin(), arguments.end());
	std::vector<char*> argv;
	for (auto& arg : args) {
		argv.push_back(arg.data());
	}
	argv.push_back(nullptr);
	pid_t pid = 0;
	const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	close(out[1]);
	if (spawned != 0) {
		close(out[0]);
		throw std::runtime_error("cannot start " + program);
	}
	if (on_start) {
		on_start(pid);
	}
	std::string output;
	char buffer[256];
	for (;;) {
		const ssize_t n = read(out[0], buffer, sizeof(buffer));
		if (n <= 0) {
			break;
		}
		output.append(buffer, static_cast<size_t>(n));
		if (on_output) {
			on_output(output);
		}
	}
	close(out[0]);
	int status = 0;
	waitpid(pid, &status, 0);
	if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
		throw std::runtime_error("the program failed: " + output);
	}
	return output;
}

}  // namespace bench
