#pragma once

#include <string>

#include "osk/Wrappable.h"

namespace game {
namespace backend {

namespace resource {
class ResourceManager;
}

// An object whose yields of game resources the game scripts compute (a tile,
// a base).
class ResourceRelated {
public:
	// Triggers the event on the target and returns its object, checked and
	// completed: one Int from 0 to 255 for every defined resource. Every
	// refusal is an "OSKGameError" that names the first offending property
	// in name order, and then nothing is added to the object.
	static osk::Value* TriggerResourcesEvent(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep, osk::Wrappable* target, resource::ResourceManager* rm,
		const std::string& event_name, const osk::Wrappable::f_args_t& f_args);
};

}  // namespace backend
}  // namespace game
