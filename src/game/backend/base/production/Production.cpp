/*
 * Turns a production choice into bytes and back into the right subclass. Id, type, hint and intent
 * come first, then the items of the kind, which SerializeKind writes and the switch in Unserialize
 * reads, so the two must change together. Facility and unit choices are read as a definition's id,
 * which the given lookups turn into a definition.
 */
#include "game/backend/base/production/Production.h"

#include <memory>
#include <stdexcept>

#include "engine/Engine.h"
#include "game/backend/Game.h"
#include "game/backend/base/BaseManager.h"
#include "game/backend/base/production/Custom.h"
#include "game/backend/base/production/Facility.h"
#include "game/backend/base/production/Unit.h"
#include "game/backend/unit/UnitManager.h"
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

Production* Production::Unserialize(types::Buffer& buf, const bool skip_unknown) {
	// Without a running game or its manager the lookups give null, so facility and unit ids then
	// count as unknown.
	Game* game = g_engine ? g_engine->GetGame() : nullptr;
	const definitions_t definitions = {
		[game](const std::string& id) {
			return game && game->GetBM() ? game->GetBM()->ShareFacilityDef(id) : nullptr;
		},
		[game](const std::string& id) -> const unit::Def* {
			return game && game->GetUM() ? game->GetUM()->GetUnitDef(id) : nullptr;
		},
	};
	return Unserialize(buf, definitions, skip_unknown);
}

Production* Production::Unserialize(types::Buffer& buf, const definitions_t& definitions, const bool skip_unknown) {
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
		case PT_FACILITY: {
			// The id is taken from the buffer before the lookup, so a skipped choice still leaves
			// the reader at the start of the next one.
			const std::string facility_id = buf.ReadString();
			std::shared_ptr<const FacilityDef> def = definitions.facility(facility_id);
			if (!def) {
				if (skip_unknown) {
					return nullptr;
				}
				throw std::runtime_error(
					"failed to deserialize production choice - facility id not found: " + facility_id);
			}
			return new Facility(id, def, hint, intent);
		}
		case PT_UNIT: {
			const std::string unit_id = buf.ReadString();
			const unit::Def* def = definitions.unit(unit_id);
			if (!def) {
				if (skip_unknown) {
					return nullptr;
				}
				throw std::runtime_error("failed to deserialize production choice - unit id not found: " + unit_id);
			}
			// Hint and intent were read above only to keep the position in the buffer; the Unit
			// constructor sets its own.
			return new Unit(id, def);
		}
		default:
			throw std::runtime_error("unknown production choice type: " + std::to_string(type));
	}
}

}  // namespace production
}  // namespace base
}  // namespace backend
}  // namespace game
