#pragma once

#include "osk/Bindings.h"

namespace osk::builtins {

// "#include": runs another script file once per engine and gives its value.
class Include final : public Bindings {
public:
	void AddToContext(gc::Space* space, context::Context* ctx, ExecutionPointer& ep) override;
};

}  // namespace osk::builtins
