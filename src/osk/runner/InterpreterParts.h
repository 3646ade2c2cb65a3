// What the interpreter's source files share.
#pragma once

#include <functional>
#include <string>

#include "osk/Value.h"

namespace osk::context {
class ChildContext;
}

namespace osk::runner {

// Forks need no callback; one shared empty function avoids building one per
// block.
inline const std::function<void(context::ChildContext*)> NO_CALLBACK = [](context::ChildContext*) {};

inline std::string Text(const Value* value) {
	return value ? value->ToString() : "undefined";
}

}  // namespace osk::runner
