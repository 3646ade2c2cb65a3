/*
 * Keeps a unit choice as a pointer to its definition, from which the script object's name, texture
 * and cost are read at the time of wrapping.
 */
#include "game/backend/base/production/Unit.h"

#include "game/backend/unit/Def.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "types/Buffer.h"

namespace game {
namespace backend {
namespace base {
namespace production {

// The pointer is not owned, and the methods below follow it unchecked, so it must not be null and
// must outlive the choice.
Unit::Unit(const std::string& id, const unit::Def* unit_def)
	: Production(id, PT_UNIT, "?-?-?", "conquer")
	, unit_def(unit_def) {}

osk::value::Object* Unit::Wrap(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) const {
	const auto str = [space](const std::string& text) { return new osk::value::String(space, text); };
	return new osk::value::Object(space, ctx, si, ep,
		{
			{ "id", str(id) },
			{ "name", str(unit_def->name) },
			{ "texture", str(unit_def->GetTextureKey()) },
			{ "hint", str(hint) },
			{ "intent", str(intent) },
			{ "type", str("unit") },
			{ "cost", new osk::value::Int(space, unit_def->cost) },
			{ "unit_id", str(unit_def->id) },
		});
}

// Has to stay the single string that the PT_UNIT case of Production::Unserialize reads.
void Unit::SerializeKind(types::Buffer& buf) const {
	buf.WriteString(unit_def->id);
}

}  // namespace production
}  // namespace base
}  // namespace backend
}  // namespace game
