#pragma once

#include "osk/Wrappable.h"

namespace util {
class ConfigManager;
}

namespace config {
namespace wrapped {

// The script view of the launch options: an object of class "Config" with
// one String per option given (its value, empty for a flag). Scripts cannot
// assign to it; each object shows the settings as they were when it was made.
class Config : public osk::Wrappable {
public:
	explicit Config(const util::ConfigManager* manager);

	osk::Value* Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		override;

private:
	const util::ConfigManager* const m_manager;
};

}  // namespace wrapped
}  // namespace config
