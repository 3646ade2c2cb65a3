#pragma once

#include <memory>

#include "game/backend/base/production/Production.h"

namespace game {
namespace backend {
namespace base {

class FacilityDef;

namespace production {

// A choice that builds a facility. It shares the definition with the base
// manager's registry, since its slot may outlive the manager.
class Facility : public Production {
public:
	Facility(const std::string& id, std::shared_ptr<const FacilityDef> facility_def, const std::string& hint,
		const std::string& intent);

	uint8_t GetListOrder() const override { return 5; }
	osk::value::Object* Wrap(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) const override;

	const FacilityDef* const facility_def;

protected:
	const std::shared_ptr<const FacilityDef> m_facility_def_share;

	void SerializeKind(types::Buffer& buf) const override;
};

}  // namespace production
}  // namespace base
}  // namespace backend
}  // namespace game
