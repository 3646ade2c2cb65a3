#pragma once

#include <string>
#include <vector>

#include "osk/value/Object.h"

namespace osk {

class Exception;

namespace value {

// What a catch block receives: an object of class "Exception" with the
// error's "type" (its class) and "reason", and its "stacktrace" lines.
class Exception : public Object {
public:
	Exception(
		gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep, const ::osk::Exception& e,
		std::vector<std::string> stacktrace);
};

}  // namespace value
}  // namespace osk
