#pragma once

#include "osk/Exception.h"

namespace osk {

// A value operation that a script asked for and that cannot be done:
// comparing values of different types, copying a loop control, dereferencing
// a range reference, a value that contains itself. It is a script error, so a
// script's try catches it, but the value operations know no position: code
// that knows one (the interpreter at its node, a native at its call) catches
// it and throws an Exception with the same class and reason there.
class ValueError : public Exception {
public:
	ValueError(const std::string& error_class, const std::string& reason)
		: Exception(error_class, reason) {}
};

}  // namespace osk
