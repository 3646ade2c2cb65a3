#pragma once

#include <stdexcept>
#include <string>

namespace types {

// Base of the engine's own exceptions. Buffer reader errors are plain
// std::runtime_error, not this.
class Exception : public std::runtime_error {
public:
	explicit Exception(const std::string& message)
		: std::runtime_error(message) {}
};

}  // namespace types
