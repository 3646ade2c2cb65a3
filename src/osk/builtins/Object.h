#pragma once

#include "osk/Bindings.h"

namespace osk {
namespace builtins {

// #keys: the property names of an object, in the order of its property map.
class Object : public Bindings {
public:
	void AddToContext(gc::Space* space, context::Context* ctx, ExecutionPointer& ep) override;
};

}  // namespace builtins
}  // namespace osk
