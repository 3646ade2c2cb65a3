#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace test {

// A script split into its top-level statements, so that each can run as a
// later entry of its own (a timer's or a handler's: an accumulation of the
// space after the ones that made what it uses), in the script's global
// context, after a first entry that declared every top-level name there.
//
// Each entry's text is the whole script with everything but its statement
// blanked (newlines kept), so every position stays where it was; a top-level
// `let` or `const` of the statement assigns the global instead, and the
// names of its constants are made constant once it ran.
struct LaterEntries {
	struct entry_t {
		std::string text;
		std::vector<std::string> constants;
	};

	// Refuses (std::runtime_error) a script with a return outside every
	// function, which would end only its own entry.
	explicit LaterEntries(const std::string& source);

	// Every name a top-level statement declares, each once.
	std::vector<std::string> names;
	std::vector<entry_t> entries;
};

}  // namespace test
