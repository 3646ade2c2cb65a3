#pragma once

#include "gc/Object.h"

namespace osk {
class Value;
class ExecutionPointer;
namespace context {
class Context;
}
namespace program {
class Program;
}
}  // namespace osk

namespace osk::runner {

// Runs whole programs; every value it makes lives in its space.
class Runner : public gc::Object {
	TORVIN_CLASS(gc::Object, "Runner")

public:
	explicit Runner(gc::Space* space)
		: gc::Object(space)
		, space(space) {}

	// The program's value: what a top-level "return" gave, or the value of its
	// last element; null when it yields nothing.
	virtual Value* Execute(context::Context* ctx, ExecutionPointer& ep, const program::Program* program) = 0;

	gc::Space* const space;
};

}  // namespace osk::runner
