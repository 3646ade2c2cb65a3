#include "config/wrapped/Config.h"

#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "util/ConfigManager.h"

namespace config {
namespace wrapped {

namespace {

const std::string CONFIG = "Config";

}  // namespace

Config::Config(const util::ConfigManager* manager)
	: m_manager(manager) {}

osk::Value* Config::Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	osk::value::Object::properties_t properties;
	for (const auto& it : m_manager->GetSettings()) {
		properties.emplace_hint(properties.end(), it.first, new osk::value::String(space, it.second.value));
	}
	// Wrapped, without a setter: every assignment is refused as read-only.
	return new osk::value::Object(space, ctx, si, ep, std::move(properties), CONFIG, this);
}

}  // namespace wrapped
}  // namespace config
