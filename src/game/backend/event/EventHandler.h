#pragma once

#include <string>
#include <vector>

#include "gc/Object.h"

namespace osk {
class ExecutionPointer;
class Value;
struct si_t;
namespace context {
class Context;
}
}  // namespace osk

namespace game {
namespace backend {
namespace event {

// The four script steps registered for one event name. The callables are
// collected values of the handler's space; the handler keeps them reachable
// and never changes after it is made, so it needs no lock.
class EventHandler : public gc::Object {
public:
	// resolve may be null.
	EventHandler(gc::Space* space, const std::string& name, osk::Value* validate, osk::Value* resolve,
		osk::Value* apply, osk::Value* rollback);

	const std::string& GetName() const { return m_name; }

	// Null when the event may happen, else a new text (the caller's) with
	// the reason it may not. A validate step that answers anything but
	// nothing, Undefined, Null or a String refuses the event; script errors
	// pass on.
	std::string* Validate(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep, const std::vector<osk::Value*>& arguments);
	bool HasResolve() const { return m_resolve != nullptr; }
	// The steps' results unchanged; Resolve only when HasResolve.
	osk::Value* Resolve(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep, const std::vector<osk::Value*>& arguments);
	osk::Value* Apply(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const std::vector<osk::Value*>& arguments);
	osk::Value* Rollback(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep, const std::vector<osk::Value*>& arguments);

	void GetReachableObjects(gc::Reachable& reachable) override;

private:
	const std::string m_name;
	osk::Value* const m_validate;
	osk::Value* const m_resolve;
	osk::Value* const m_apply;
	osk::Value* const m_rollback;
};

}  // namespace event
}  // namespace backend
}  // namespace game
