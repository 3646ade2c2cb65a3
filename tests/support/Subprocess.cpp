#include "support/Subprocess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace test {

ProgramResult RunProgram(const ProgramRun& run) {
	// Everything the child needs is built before the fork: between fork and
	// exec only async-signal-safe calls are allowed.
	std::vector<std::string> env_strings;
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
	close(fds[1]);
	ProgramResult result{ -1, "" };
	char buffer[4096];
	for (;;) {
		const ssize_t n = read(fds[0], buffer, sizeof(buffer));
		if (n > 0) {
			result.output.append(buffer, static_cast<size_t>(n));
		} else if (n == 0 || errno != EINTR) {
			break;
		}
	}
	close(fds[0]);
	int status = 0;
	while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
	}
	if (WIFEXITED(status)) {
		result.exit_code = WEXITSTATUS(status);
	}
	return result;
}

}  // namespace test
