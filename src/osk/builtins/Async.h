#pragma once

#include "osk/Bindings.h"

namespace osk {
namespace builtins {

// #async: runs a function later through the engine's timers, and hands back
// the timer's object, whose "stop" cancels it.
class Async : public Bindings {
public:
	void AddToContext(gc::Space* space, context::Context* ctx, ExecutionPointer& ep) override;
};

}  // namespace builtins
}  // namespace osk
