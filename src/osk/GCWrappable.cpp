#include "osk/GCWrappable.h"

#include "osk/value/Callable.h"

namespace osk {

GCWrappable::GCWrappable(gc::Space* space)
	: Wrappable(), gc::Object(space) {}

uint16_t GCWrappable::On(
	gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep, const std::string& event,
	value::Callable* handler) {
	const uint16_t id = Wrappable::On(space, ctx, si, ep, event, handler);
	Persist(handler);
	return id;
}

void GCWrappable::Off(
	gc::Space*, context::Context* ctx, const si_t& si, ExecutionPointer& ep, const std::string& event, uint16_t id) {
	// The table marks the handlers anyway, so a callable that another handler
	// still uses stays reachable once it is no longer persisted.
	RemoveHandlers(ctx, si, ep, event, id, [this](value::Callable* callable) { Unpersist(callable); });
}

bool GCWrappable::HasHandlers(const std::string& event) {
	return Wrappable::HasHandlers(event);
}

void GCWrappable::ClearHandlers() {
	ForEachHandler([this](value::Callable* callable) { Unpersist(callable); });
	Wrappable::ClearHandlers();
}

void GCWrappable::GetReachableObjects(gc::Reachable& reachable) {
	gc::Object::GetReachableObjects(reachable);
	Wrappable::GetReachableObjects(reachable);
}

}  // namespace osk
