#pragma once

#include "osk/Bindings.h"

namespace osk {
namespace builtins {

// "#to_string", "#to_dump", "#to_int", "#to_float" and "#to_color". Holds no
// state; its natives capture nothing.
class Conversions final : public Bindings {
public:
	void AddToContext(gc::Space* space, context::Context* ctx, ExecutionPointer& ep) override;
};

}  // namespace builtins
}  // namespace osk
