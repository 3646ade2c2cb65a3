#pragma once

#include "osk/Bindings.h"
#include "osk/builtins/Async.h"
#include "osk/builtins/Common.h"
#include "osk/builtins/Console.h"
#include "osk/builtins/Conversions.h"
#include "osk/builtins/Include.h"
#include "osk/builtins/Math.h"
#include "osk/builtins/Object.h"
#include "osk/builtins/String.h"

namespace osk::builtins {

// The "#" functions every global context gets before any other name: one
// member per group, added to a context in member order.
class Builtins : public Bindings {
public:
	void AddToContext(gc::Space* space, context::Context* ctx, ExecutionPointer& ep) override;

private:
	Common m_common;
	Include m_include;
	Console m_console;
	Conversions m_conversions;
	Math m_math;
	String m_string;
	Object m_object;
	Async m_async;
};

}  // namespace osk::builtins
