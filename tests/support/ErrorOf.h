#pragma once

#include <exception>
#include <functional>
#include <string>

namespace test {

// The message of what the call threw; empty when it returned.
inline std::string ErrorOf(const std::function<void()>& f) {
	try {
		f();
	} catch (const std::exception& e) {
		return e.what();
	}
	return "";
}

}  // namespace test
