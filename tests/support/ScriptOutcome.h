#pragma once

#include <string>

namespace test {

// What a script gave: the text of its value, or its error.
struct ScriptOutcome {
	std::string value;
	std::string error_class;
	std::string reason;
};

}  // namespace test
