// What the interpreter's source files share.
#pragma once

#include <functional>
#include <string>

#include "osk/Val.h"

namespace osk::context {
class ChildContext;
}

namespace osk::runner {

// Forks need no callback; one shared empty function avoids building one per
// block.
inline const std::function<void(context::ChildContext*)> NO_CALLBACK = [](context::ChildContext*) {};

inline std::string Text(const Val& value) {
	return value.ToString();
}

// Whether a value needs no dereferencing: no reference, no bound variable.
inline bool IsPlain(const Val& value) {
	return !value.IsObject() || value.GetObject()->type <= Value::T_CALLABLE;
}

}  // namespace osk::runner
