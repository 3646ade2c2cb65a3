#pragma once

#include "game/backend/base/production/Production.h"

namespace game {
namespace backend {
namespace unit {
class Def;
}
namespace base {
namespace production {

// A choice that builds a unit. The definition belongs to the unit manager.
// A unit choice has no hint or intent of its own.
class Unit : public Production {
public:
	Unit(const std::string& id, const unit::Def* unit_def);

	uint8_t GetListOrder() const override { return 3; }
	osk::value::Object* Wrap(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) const override;

	const unit::Def* const unit_def;

protected:
	void SerializeKind(types::Buffer& buf) const override;
};

}  // namespace production
}  // namespace base
}  // namespace backend
}  // namespace game
