#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/backend/FormId.h"
#include "game/backend/base/SpriteRender.h"

namespace types {
class Buffer;
}

namespace game {
namespace backend {
namespace base {

// One kind of population (worker, talent, drone ...). Pops refer to it by
// pointer and name it by id in their blobs. It never changes after
// construction.
class PopDef {
public:
	typedef std::vector<sprite_render_t> renders_t;
	enum pop_def_flag_t : uint8_t {
		PDF_TILE_WORKER = 1,
	};

	PopDef(const std::string& id, const std::string& name, const renders_t& renders_human,
		const renders_t& renders_progenitor, uint8_t flags);
	virtual ~PopDef() = default;

	// A buffer of its own; each render list is a count and five items per
	// render.
	types::Buffer Serialize() const;
	// Reads at the buffer's position; the blob may come from a peer, so the
	// counts are checked against the bytes left. Failures are
	// std::runtime_error and return nothing. The caller owns the result.
	static PopDef* Unserialize(types::Buffer& buf);

	std::string ToString(const std::string& prefix) const;

	const std::string id;
	const std::string name;
	const renders_t renders_human;
	const renders_t renders_progenitor;
	const uint8_t flags;
	// This form's own number: a definition read again from the same bytes
	// is another form.
	const uint64_t form = NewFormId();
};

}  // namespace base
}  // namespace backend
}  // namespace game
