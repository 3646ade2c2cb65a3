/*
 * Runs the script steps of one event and turns their outcomes into C++ results. Each step passes
 * through one helper, which checks that the stored value is callable and hands it the caller's
 * arguments. Validate alone interprets the answer, as consent or as a refusal text; the other
 * three return the script value as it came. The stored values belong to the collected space, so
 * the handler reports them as reachable and deletes none.
 */
#include "game/backend/event/EventHandler.h"

#include "gc/Reachable.h"
#include "osk/ErrorClass.h"
#include "osk/Exception.h"
#include "osk/value/Callable.h"
#include "osk/value/String.h"

namespace game {
namespace backend {
namespace event {

namespace {

// Dereferences first, so a step stored as a reference runs like the callable it leads to. A null
// step takes the same error path, so calling Resolve on a handler without that step throws a
// script error.
osk::Value* RunStep(osk::Value* step, gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
	osk::ExecutionPointer& ep, const std::vector<osk::Value*>& arguments) {
	// The registration takes callables only; anything else here is refused
	// as a script error rather than run.
	osk::Value* callable = step ? step->Deref() : nullptr;
	if (!callable || callable->type != osk::Value::T_CALLABLE) {
		throw osk::Exception(osk::EC_INVALID_HANDLER, "Event handler step is not callable", ctx, si, ep);
	}
	return static_cast<osk::value::Callable*>(callable)->Run(space, ctx, si, ep, arguments);
}

}  // namespace

EventHandler::EventHandler(gc::Space* space, const std::string& name, osk::Value* validate, osk::Value* resolve,
	osk::Value* apply, osk::Value* rollback)
	: gc::Object(space)
	, m_name(name)
	, m_validate(validate)
	, m_resolve(resolve)
	, m_apply(apply)
	, m_rollback(rollback) {}

std::string* EventHandler::Validate(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
	osk::ExecutionPointer& ep, const std::vector<osk::Value*>& arguments) {
	const osk::Value* result = RunStep(m_validate, space, ctx, si, ep, arguments);
	if (!result) {
		return nullptr;
	}
	switch (result->type) {
		case osk::Value::T_UNDEFINED:
		case osk::Value::T_NULL:
			return nullptr;
		case osk::Value::T_STRING: {
			// An empty reason counts as consent: "" gives null, while "too far" gives a new string
			// that the caller must delete.
			const std::string& reason = static_cast<const osk::value::String*>(result)->Text();
			return reason.empty() ? nullptr : new std::string(reason);
		}
		// A Bool answer ends here too, so a script that returns true to approve has its event
		// refused.
		default:
			return new std::string("unexpected result type from handler: " + result->GetTypeString());
	}
}

osk::Value* EventHandler::Resolve(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
	osk::ExecutionPointer& ep, const std::vector<osk::Value*>& arguments) {
	return RunStep(m_resolve, space, ctx, si, ep, arguments);
}

osk::Value* EventHandler::Apply(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
	osk::ExecutionPointer& ep, const std::vector<osk::Value*>& arguments) {
	return RunStep(m_apply, space, ctx, si, ep, arguments);
}

osk::Value* EventHandler::Rollback(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
	osk::ExecutionPointer& ep, const std::vector<osk::Value*>& arguments) {
	return RunStep(m_rollback, space, ctx, si, ep, arguments);
}

void EventHandler::GetReachableObjects(gc::Reachable& reachable) {
	gc::Object::GetReachableObjects(reachable);
	// Visit skips what is marked already.
	reachable.Visit(m_validate);
	reachable.Visit(m_resolve);
	reachable.Visit(m_apply);
	reachable.Visit(m_rollback);
}

}  // namespace event
}  // namespace backend
}  // namespace game
