/*
 * Implements the production choice that brings its own name and picture. The constructor hands id,
 * hint and intent to Production and keeps the rest, Wrap shows all of it to scripts, and
 * SerializeKind writes just the name and render.
 */
#include "game/backend/base/production/Custom.h"

#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "types/Buffer.h"

namespace game {
namespace backend {
namespace base {
namespace production {

Custom::Custom(const std::string& id, const sprite_render_t& render, const std::string& name, const std::string& hint,
	const std::string& intent)
	: Production(id, PT_CUSTOM, hint, intent)
	, name(name)
	, render(render) {}

osk::value::Object* Custom::Wrap(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) const {
	const auto str = [space](const std::string& text) { return new osk::value::String(space, text); };
	return new osk::value::Object(space, ctx, si, ep,
		{
			{ "id", str(id) },
			{ "name", str(name) },
			{ "texture", str(render.GetTextureKey()) },
			{ "hint", str(hint) },
			{ "intent", str(intent) },
			{ "type", str("custom") },
		});
}

// The render's five items come before the name, so a reader has to take them in that order.
void Custom::SerializeKind(types::Buffer& buf) const {
	render.Serialize(buf);
	buf.WriteString(name);
}

}  // namespace production
}  // namespace base
}  // namespace backend
}  // namespace game
