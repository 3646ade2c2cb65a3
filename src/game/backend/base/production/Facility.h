#pragma once

#include "game/backend/base/production/Production.h"

namespace game {
namespace backend {
namespace base {

class FacilityDef;

namespace production {

// A choice that builds a facility. The definition belongs to the base
// manager, which never destroys it while the game lasts.
class Facility : public Production {
public:
	Facility(const std::string& id, const FacilityDef* facility_def, const std::string& hint, const std::string& intent);

	uint8_t GetListOrder() const override { return 5; }
	osk::value::Object* Wrap(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) const override;

	const FacilityDef* const facility_def;

protected:
	void SerializeKind(types::Buffer& buf) const override;
};

}  // namespace production
}  // namespace base
}  // namespace backend
}  // namespace game
