#pragma once

#include "osk/Bindings.h"

namespace osk::builtins {

// Type inspection, emptiness, deep copies and the "#undefined" constant.
class Common final : public Bindings {
public:
	void AddToContext(gc::Space* space, context::Context* ctx, ExecutionPointer& ep) override;
};

}  // namespace osk::builtins
