#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace osk {

// What script scopes look names up by; a program node keeps its name's.
inline size_t NameHash(const std::string& name) {
	return std::hash<std::string>{}(name);
}

}  // namespace osk
