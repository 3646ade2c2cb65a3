#pragma once

#include <vector>

#include "osk/Value.h"

namespace osk {

class ExecutionPointer;
struct si_t;
namespace context {
class Context;
}

namespace value {

// Anything a script can call: native functions and script functions. The
// context is the one the callable was defined in.
class Callable : public Value {
public:
	// What the class of a callable is, held in Value::callable_kind.
	enum kind_t : uint8_t { CK_OTHER, CK_NATIVE, CK_FUNCTION };

	Callable(gc::Space* space, context::Context* context, kind_t kind = CK_OTHER)
		: Value(space, T_CALLABLE), context(context) {
		callable_kind = kind;
	}

	kind_t Kind() const { return static_cast<kind_t>(callable_kind); }

	// The context is the call site's; the arguments are in call order.
	virtual Value* Run(
		gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep,
		const std::vector<Value*>& arguments) = 0;

	context::Context* const context;
};

}  // namespace value
}  // namespace osk
