#pragma once

#include <cstddef>
#include <string>

#include "game/backend/base/SpriteRender.h"

namespace types {
class Buffer;
}

namespace game {
namespace backend {
namespace base {

// One kind of building a base can have. Bases and facility production choices
// refer to it by pointer; the base manager keeps it under its id. It never
// changes after construction.
class FacilityDef {
public:
	FacilityDef(const std::string& id, const std::string& name, const std::string& description,
		const std::string& intent, size_t cost, const sprite_render_t& render);
	virtual ~FacilityDef() = default;

	// A buffer of its own: id, name, description, intent, cost, then the
	// render's five items.
	types::Buffer Serialize() const;
	// Reads at the buffer's position; buffer errors pass through and nothing
	// is returned. The caller owns the result.
	static FacilityDef* Unserialize(types::Buffer& buf);

	std::string ToString(const std::string& prefix) const;

	const std::string id;
	const std::string name;
	const std::string description;
	const std::string intent;
	const size_t cost;
	const sprite_render_t render;
};

}  // namespace base
}  // namespace backend
}  // namespace game
