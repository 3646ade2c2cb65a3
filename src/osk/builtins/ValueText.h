// Argument reading that several builtins share.
#pragma once

#include <cstdio>
#include <string>

#include "osk/Value.h"

namespace osk::builtins {

// An empty entry counts as an Undefined; the interpreter never passes one, a
// native caller may.
inline Value::type_t TypeOf(const Value* value) {
	return value ? value->type : Value::T_UNDEFINED;
}

inline std::string TextOf(const Value* value) {
	return value ? value->ToString() : "undefined";
}

inline std::string PrintF(float value) {
	// "%f" of the largest float takes 46 bytes.
	char buf[64];
	const int n = std::snprintf(buf, sizeof(buf), "%f", static_cast<double>(value));
	return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

}  // namespace osk::builtins
