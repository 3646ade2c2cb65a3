#pragma once

#include "gc/Object.h"
#include "osk/Wrappable.h"

namespace osk {

// A native object visible to scripts that is itself a collected object of
// its space. Its handler callables are persisted children while they are
// registered, and its marking covers handlers and custom values.
class GCWrappable : public Wrappable, public gc::Object {
public:
	// A null space registers the object in no space.
	explicit GCWrappable(gc::Space* space);

	uint16_t On(
		gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep, const std::string& event,
		value::Callable* handler) override;
	void Off(
		gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep, const std::string& event,
		uint16_t id) override;
	bool HasHandlers(const std::string& event) override;
	// Also stops persisting the removed handlers, so they can be collected.
	void ClearHandlers() override;

	// Overrides both bases' marking: the persisted children, then the
	// handlers and custom values.
	void GetReachableObjects(gc::Reachable& reachable) override;
};

}  // namespace osk
