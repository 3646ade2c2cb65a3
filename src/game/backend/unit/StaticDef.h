#pragma once

#include "game/backend/unit/Def.h"

namespace game {
namespace backend {
namespace unit {

class Render;
class UnitManager;

// A definition whose units all move and look the same.
class StaticDef : public Def {
public:
	static const std::string WRAP_CLASS;

	// Takes ownership of the render, which must not be null.
	StaticDef(const std::string& id, MoraleSet* moraleset, const std::string& name, movement_type_t movement_type,
		float movement_per_turn, int64_t cost, Render* render, const std::string& moraleset_name = {});
	~StaticDef() override;

	osk::Value* Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		override;

	movement_type_t GetMovementType() const override;
	std::string ToString(const std::string& prefix) const override;
	std::string GetTextureKey() const override;

	// The kind's items and the render's, after the common part.
	static void Serialize(types::Buffer& buf, const StaticDef* def);
	static StaticDef* Unserialize(types::Buffer& buf, const std::string& id, const std::string& moraleset_name,
		const std::string& name, int64_t cost, const Def::moraleset_of_t& moraleset_of);

	const movement_type_t movement_type;
	const float movement_per_turn;
	Render* const render;
};

}  // namespace unit
}  // namespace backend
}  // namespace game
