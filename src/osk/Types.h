#pragma once

#include <cstdint>
#include <string>

namespace osk {

// A position in a script file: where a token or program element starts and
// ends. Lines count from 1; line 0 stands for no line.
struct si_t {
	struct pos_t {
		uint64_t line = 0;
		uint64_t col = 0;
	};

	std::string file;  // empty when the position belongs to no file
	pos_t from;
	pos_t to;

	// "[file:line:column]" of the start.
	std::string ToString() const;
};

}  // namespace osk
