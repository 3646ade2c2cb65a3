/*
 * Fills one context with every builtin group by passing the same space, context and execution
 * pointer to each group in turn.
 */
#include "osk/builtins/Builtins.h"

namespace osk::builtins {

void Builtins::AddToContext(gc::Space* space, context::Context* ctx, ExecutionPointer& ep) {
	m_common.AddToContext(space, ctx, ep);
	m_include.AddToContext(space, ctx, ep);
	m_console.AddToContext(space, ctx, ep);
	m_conversions.AddToContext(space, ctx, ep);
	m_math.AddToContext(space, ctx, ep);
	m_string.AddToContext(space, ctx, ep);
	m_object.AddToContext(space, ctx, ep);
	m_async.AddToContext(space, ctx, ep);
}

}  // namespace osk::builtins
