/*
 * Implements the production choice that builds a facility. Name, picture and cost come from the
 * facility definition, which Wrap looks into at each call and SerializeKind names by id alone.
 */
#include "game/backend/base/production/Facility.h"

#include <utility>

#include "game/backend/base/FacilityDef.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "types/Buffer.h"

namespace game {
namespace backend {
namespace base {
namespace production {

// The raw pointer is for plain access, the shared one keeps the definition alive. The raw member
// must be declared before the share, since members are initialised in declaration order and get()
// returns null after the move. The definition must not be null, as the methods below use it
// untested.
Facility::Facility(const std::string& id, std::shared_ptr<const FacilityDef> facility_def, const std::string& hint,
	const std::string& intent)
	: Production(id, PT_FACILITY, hint, intent)
	, facility_def(facility_def.get())
	, m_facility_def_share(std::move(facility_def)) {}

osk::value::Object* Facility::Wrap(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) const {
	const auto str = [space](const std::string& text) { return new osk::value::String(space, text); };
	// The choice's own hint and intent win; the definition fills in for empty ones.
	return new osk::value::Object(space, ctx, si, ep,
		{
			{ "id", str(id) },
			{ "name", str(facility_def->name) },
			{ "texture", str(facility_def->render.GetTextureKey()) },
			{ "hint", str(hint.empty() ? facility_def->description : hint) },
			{ "intent", str(intent.empty() ? facility_def->intent : intent) },
			{ "type", str("facility") },
			{ "cost", new osk::value::Int(space, static_cast<int64_t>(facility_def->cost)) },
			{ "facility_id", str(facility_def->id) },
		});
}

void Facility::SerializeKind(types::Buffer& buf) const {
	buf.WriteString(facility_def->id);
}

}  // namespace production
}  // namespace base
}  // namespace backend
}  // namespace game
