#pragma once

#include "osk/Bindings.h"

namespace osk::builtins {

// "#print": one line on standard output per call.
class Console : public Bindings {
public:
	void AddToContext(gc::Space* space, context::Context* ctx, ExecutionPointer& ep) override;
};

}  // namespace osk::builtins
