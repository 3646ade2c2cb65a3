#pragma once

#include <string>

#include "game/backend/settings/GlobalSettings.h"
#include "game/backend/settings/LocalSettings.h"
#include "osk/Wrappable.h"
#include "types/Serializable.h"

namespace game {
namespace backend {
namespace settings {

// The parameters of one game setup. The game state holds one for its whole
// life; nothing resets it between games.
class Settings : public types::Serializable, public osk::Wrappable {
	TORVIN_CLASS(types::Serializable, "Settings")

public:
	// The account of the engine's configured prefix directory.
	Settings();
	// The account of the given prefix directory (ending with a separator).
	explicit Settings(const std::string& prefix);

	types::Buffer Serialize() const override;
	// Reads and checks both parts before either changes.
	void Unserialize(types::Buffer& buffer) override;

	// An object of class "Settings" holding the two parts' objects; scripts
	// cannot assign to it.
	osk::Value* Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		override;

	GlobalSettings global;
	LocalSettings local;
};

}  // namespace settings
}  // namespace backend
}  // namespace game
