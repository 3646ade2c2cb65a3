#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test {

struct ProgramResult {
	// The exit code, or -1 when the program did not exit normally.
	int exit_code;
	std::string output;
};

struct ProgramRun {
	std::string program;
	// Arguments after the program path; argv[0] is the program path itself.
	std::vector<std::string> args;
	// Variables to set (with a value) or remove (without) on top of the
	// test's own environment.
	std::vector<std::pair<std::string, std::optional<std::string>>> env;
	// Working directory; empty keeps the test's.
	std::string cwd;
};

// Runs a program to its end and returns its standard output and exit code.
// Standard error is passed through, so sanitizer reports stay visible.
ProgramResult RunProgram(const ProgramRun& run);

}  // namespace test
