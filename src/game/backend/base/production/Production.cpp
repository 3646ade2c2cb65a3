#include "game/backend/base/production/Production.h"

#include <stdexcept>

#include "game/backend/base/production/Custom.h"
#include "types/Buffer.h"

namespace game {
namespace backend {
namespace base {
namespace production {

Production::Production(
	const std::string& id, production_type_t type, const std::string& hint, const std::string& intent)
	: id(id)
	, hint(hint)
	, intent(intent)
	, type(type) {}

void Production::Serialize(types::Buffer& buf) const {
	buf.WriteString(id);
	buf.WriteInt(type);
	buf.WriteString(hint);
	buf.WriteString(intent);
	SerializeKind(buf);
}

Production* Production::Unserialize(types::Buffer& buf) {
	const std::string id = buf.ReadString();
	const auto type = static_cast<int32_t>(static_cast<uint32_t>(buf.ReadInt()));
	const std::string hint = buf.ReadString();
	const std::string intent = buf.ReadString();
	switch (type) {
		case PT_CUSTOM: {
			const sprite_render_t render = sprite_render_t::Unserialize(buf);
			const std::string name = buf.ReadString();
			return new Custom(id, render, name, hint, intent);
		}
		case PT_FACILITY:
		case PT_UNIT:
			// Facility and unit choices are resolved in the running game's
			// managers, which are not linked here yet.
			throw std::runtime_error(
				"failed to deserialize production choice - no game to resolve kind " + std::to_string(type));
		default:
			throw std::runtime_error("unknown production choice type: " + std::to_string(type));
	}
}

}  // namespace production
}  // namespace base
}  // namespace backend
}  // namespace game
