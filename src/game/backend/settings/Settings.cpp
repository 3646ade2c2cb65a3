/*
 * Joins the global and local settings into one form and one script object, leaving the content of
 * each to the part itself.
 */
#include "game/backend/settings/Settings.h"

#include "osk/value/Object.h"

namespace game {
namespace backend {
namespace settings {

namespace {

const std::string SETTINGS = "Settings";
const std::string GLOBAL = "global";
const std::string LOCAL = "local";

}  // namespace

Settings::Settings() = default;

Settings::Settings(const std::string& prefix)
	: local(prefix) {}

types::Buffer Settings::Serialize() const {
	types::Buffer buffer;
	// Each part is nested as a string of its own, so reading one cannot run into the other's
	// items. Unserialize takes them in this order.
	buffer.WriteString(global.Serialize().ToString());
	buffer.WriteString(local.Serialize().ToString());
	return buffer;
}

void Settings::Unserialize(types::Buffer& buffer) {
	types::Buffer global_buffer(buffer.ReadString());
	types::Buffer local_buffer(buffer.ReadString());
	const GlobalSettings::form_t global_form = global.ReadForm(global_buffer);
	const LocalSettings::form_t local_form = LocalSettings::ReadForm(local_buffer);
	// Applying starts only after both reads: done any earlier, a refused local form would leave
	// new global settings beside old local ones.
	global.ApplyForm(global_form);
	local.ApplyForm(local_form);
}

osk::Value* Settings::Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	osk::Value* global_object = global.Wrap(space, ctx, si, ep);
	osk::Value* local_object = local.Wrap(space, ctx, si, ep);
	// Wrapped, without a setter: every assignment is refused as read-only.
	return new osk::value::Object(
		space, ctx, si, ep, { { GLOBAL, global_object }, { LOCAL, local_object } }, SETTINGS, this);
}

}  // namespace settings
}  // namespace backend
}  // namespace game
