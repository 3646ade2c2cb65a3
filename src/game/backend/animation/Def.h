#pragma once

#include <cstdint>
#include <string>

namespace types {
class Buffer;
}

namespace game {
namespace backend {
namespace animation {

enum animation_type_t : uint32_t {
	AT_FRAMES_ROW = 1,
};

// An animation that can be played on map tiles, defined once under an id. Its
// blob goes to the view and into the world snapshot, and both sides decode it
// with Unserialize, so the item order binds writer and readers alike.
class Def {
public:
	Def(const std::string& id, animation_type_t type, uint16_t duration_ms, float scale_x, float scale_y,
		const std::string& sound_file);
	virtual ~Def();

	virtual std::string ToString(const std::string& prefix) const = 0;

	// A new buffer with the blob; an unknown type throws std::runtime_error.
	static types::Buffer Serialize(const Def* def);
	// A new definition owned by the caller. An unknown type throws
	// std::runtime_error, as do the buffer's own errors; nothing is built then.
	static Def* Unserialize(types::Buffer& buf);

	const std::string id;
	const animation_type_t type;
	const uint16_t duration_ms;
	const float scale_x;
	const float scale_y;
	const std::string sound_file;
};

}  // namespace animation
}  // namespace backend
}  // namespace game
