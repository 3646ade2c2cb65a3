/*
 * Asks a script for resource yields and turns its answer into a full table. A first loop validates
 * what the script returned against the resource manager's definitions, and a second fills in the
 * resources it left out. The object the event returned is itself completed and handed back, not a
 * copy.
 */
#include "game/backend/ResourceRelated.h"

#include "game/backend/resource/ResourceManager.h"
#include "osk/ErrorClass.h"
#include "osk/Exception.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"

namespace game {
namespace backend {

osk::Value* ResourceRelated::TriggerResourcesEvent(gc::Space* space, osk::context::Context* ctx,
	const osk::si_t& si, osk::ExecutionPointer& ep, osk::Wrappable* target, resource::ResourceManager* rm,
	const std::string& event_name, const osk::Wrappable::f_args_t& f_args) {
	// Throws on every call, so the code after a failed check, such as the cast of the result,
	// relies on it not returning.
	const auto fail = [&](const std::string& reason) {
		throw osk::Exception(osk::EC_GAME, reason, ctx, si, ep);
	};
	osk::Value* result = target->Trigger(space, ctx, si, ep, event_name, f_args);
	if (!result || result->type != osk::Value::T_OBJECT) {
		fail(event_name + " must return object, got: " + (result ? result->ToString() : "null"));
	}
	auto* object = static_cast<osk::value::Object*>(result);
	const auto& resources = rm->GetResources();
	// Properties come in ascending name order; every one is checked before
	// anything is added.
	for (const auto& [name, value] : object->GetProperties()) {
		if (!resources.count(name)) {
			fail(event_name + " returned unknown resource: " + name);
		}
		if (!value || value->type != osk::Value::T_INT) {
			fail(event_name + " returned invalid value for resource " + name + ", expected: Int, got " +
				 (value ? value->GetTypeString() : "null") + ": " + (value ? value->ToString() : "null"));
		}
		const int64_t amount = static_cast<const osk::value::Int*>(value)->value;
		// The unsigned cast folds both bounds into one test: -1 becomes 2^64 - 1 and is refused
		// just as 256 is.
		if (static_cast<uint64_t>(amount) > 255) {
			fail(event_name + " returned invalid value for resource " + name + ", must be between 0 and 255, got: " +
				 std::to_string(amount));
		}
	}
	// An empty object passes the checks and leaves here with 0 for each resource.
	for (const auto& it : resources) {
		if (!object->GetProperties().count(it.first)) {
			object->Assign(it.first, new osk::value::Int(space, 0));
		}
	}
	return object;
}

}  // namespace backend
}  // namespace game
