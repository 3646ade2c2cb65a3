/*
 * Writes and reads a render as a type number followed by the items of its kind, and uses that
 * number to choose the kind's own code.
 */
#include "game/backend/unit/Render.h"

#include <stdexcept>

#include "game/backend/unit/SpriteRender.h"
#include "types/Buffer.h"

namespace game {
namespace backend {
namespace unit {

Render::Render(render_type_t type)
	: type(type) {}

Render::~Render() = default;

void Render::Serialize(types::Buffer& buf, const Render* render) {
	buf.WriteInt(static_cast<uint32_t>(render->type));
	switch (render->type) {
		case RT_SPRITE:
			// The cast relies on type matching the real class; SpriteRender's constructor passes
			// RT_SPRITE itself.
			SpriteRender::Serialize(buf, static_cast<const SpriteRender*>(render));
			break;
		default:
			throw std::runtime_error("unknown render type on write: " + std::to_string(render->type));
	}
}

Render* Render::Unserialize(types::Buffer& buf) {
	const auto type = static_cast<int32_t>(static_cast<uint32_t>(buf.ReadInt()));
	switch (type) {
		case RT_SPRITE:
			return SpriteRender::Unserialize(buf);
		default:
			throw std::runtime_error("unknown render type on read: " + std::to_string(type));
	}
}

}  // namespace unit
}  // namespace backend
}  // namespace game
