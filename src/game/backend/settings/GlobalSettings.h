#pragma once

#include <string>

#include "game/backend/rules/Default.h"
#include "game/backend/settings/MapSettings.h"
#include "osk/Wrappable.h"
#include "types/Serializable.h"

namespace game {
namespace backend {
namespace settings {

// What every player of a game shares; the host's travel to its guests.
class GlobalSettings : public types::Serializable, public osk::Wrappable {
	TORVIN_CLASS(types::Serializable, "GlobalSettings")

public:
	// A whole form as read and checked, before anything changes.
	struct form_t {
		MapSettings map;
		long long difficulty_level = 0;
		std::string game_name;
	};

	GlobalSettings();

	// Initialises the rules once, then starts at their default level.
	void Initialize();

	types::Buffer Serialize() const override;
	// All or nothing: see ReadForm.
	void Unserialize(types::Buffer& buffer) override;
	// Reads a form without changing anything. What a peer sent is refused with
	// std::runtime_error: a bad map form (MapSettings::Unserialize), a
	// difficulty level these rules do not have, and the buffer's own errors.
	form_t ReadForm(types::Buffer& buffer) const;
	// Takes the form's values and marks the rules as received.
	void ApplyForm(const form_t& form);

	// An object of class "GlobalSettings": the map and rules objects, the
	// difficulty level by name (as it is now) and the bound game name.
	osk::Value* Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		override;

	MapSettings map;
	rules::Default rules;
	long long difficulty_level;
	std::string game_name;

private:
	static void WrapSet(
		osk::Wrappable* wrapobj, const std::string& key, osk::Value* value, gc::Space* space,
		osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);
};

}  // namespace settings
}  // namespace backend
}  // namespace game
