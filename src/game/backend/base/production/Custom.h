#pragma once

#include "game/backend/base/SpriteRender.h"
#include "game/backend/base/production/Production.h"

namespace game {
namespace backend {
namespace base {
namespace production {

// A choice that game scripts describe themselves, with its own name and
// picture.
class Custom : public Production {
public:
	Custom(const std::string& id, const sprite_render_t& render, const std::string& name, const std::string& hint,
		const std::string& intent);

	uint8_t GetListOrder() const override { return 10; }
	osk::value::Object* Wrap(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) const override;

	const std::string name;
	const sprite_render_t render;

protected:
	void SerializeKind(types::Buffer& buf) const override;
};

}  // namespace production
}  // namespace base
}  // namespace backend
}  // namespace game
