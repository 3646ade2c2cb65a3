#include "support/PrivateDisplay.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace test {

PrivateDisplay::PrivateDisplay() {
	int fds[2];
	if (pipe(fds) != 0) {
		throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
	}
	// Built before the fork: between fork and exec only async-signal-safe
	// calls are allowed.
	std::vector<std::string> args = { "Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
		"-nolisten", "tcp" };
	std::vector<char*> argv;
	for (auto& arg : args) {
		argv.push_back(arg.data());
	}
	argv.push_back(nullptr);
	const pid_t pid = fork();
	if (pid < 0) {
		close(fds[0]);
		close(fds[1]);
		throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
	}
	if (pid == 0) {
		close(fds[0]);
		execvp("Xvfb", argv.data());
		_exit(127);
	}
	close(fds[1]);
	m_pid = pid;
	// The server writes its display number once it takes connections; an
	// end of the pipe without one is a server that did not start.
	std::string number;
	for (;;) {
		char c = 0;
		const ssize_t got = read(fds[0], &c, 1);
		if (got < 0 && errno == EINTR) {
			continue;
		}
		if (got != 1 || c == '\n') {
			break;
		}
		number += c;
	}
	close(fds[0]);
	if (number.empty()) {
		kill(m_pid, SIGTERM);
		waitpid(m_pid, nullptr, 0);
		throw std::runtime_error("Xvfb did not start");
	}
	m_name = ":" + number;
	if (const char* previous = std::getenv("DISPLAY")) {
		m_previous = previous;
	}
	setenv("DISPLAY", m_name.c_str(), 1);
}

PrivateDisplay::~PrivateDisplay() {
	if (m_previous) {
		setenv("DISPLAY", m_previous->c_str(), 1);
	}
	else {
		unsetenv("DISPLAY");
	}
	kill(m_pid, SIGTERM);
	waitpid(m_pid, nullptr, 0);
}

}  // namespace test
