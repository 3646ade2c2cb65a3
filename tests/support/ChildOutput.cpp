/*
 * Carries a child process's standard output to its parent through a temporary file, which lives as
 * long as the object.
 */
#include "support/ChildOutput.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace test {

ChildOutput::ChildOutput() {
	const char* dir = std::getenv("TMPDIR");
	std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/torvin_child_XXXXXX";
	// mkstemp fills in the X's in place, so the path is kept only afterwards.
	const int fd = mkstemp(pattern.data());
	if (fd < 0) {
		throw std::runtime_error("cannot create " + pattern);
	}
	close(fd);
	m_path = pattern;
}

ChildOutput::~ChildOutput() {
	unlink(m_path.c_str());
}

void ChildOutput::Redirect() const {
	// Text still buffered here would otherwise end up in the file.
	std::cout.flush();
	std::fflush(stdout);
	const int fd = open(m_path.c_str(), O_WRONLY | O_TRUNC);
	if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) {
		// _Exit runs no destructors, so the parent's file stays.
		std::_Exit(99);
	}
	close(fd);
}

std::string ChildOutput::Read() const {
	std::ifstream in(m_path, std::ios::binary);
	std::ostringstream text;
	text << in.rdbuf();
	return text.str();
}

}  // namespace test
