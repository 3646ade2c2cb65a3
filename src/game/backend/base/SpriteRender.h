#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace gc {
class Space;
}
namespace osk {
class Value;
class ExecutionPointer;
struct si_t;
namespace context {
class Context;
}
}  // namespace osk
namespace types {
class Buffer;
}

namespace game {
namespace backend {
namespace base {

// A rectangle of one image: how facilities, pops and custom production choices
// are drawn. A plain value, copied into whatever carries it; no invariant ties
// the numbers to the image.
struct sprite_render_t {
	std::string file;
	uint16_t x = 0;
	uint16_t y = 0;
	uint16_t w = 0;
	uint16_t h = 0;

	// Builds the record from a script object whose "type" is "sprite". The
	// first failing check throws osk::Exception ("OSKInvalidCall") at the
	// caller's position; numbers keep their low 16 bits.
	static sprite_render_t FromObject(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const std::map<std::string, osk::Value*>& properties);

	// Five items, inline in the carrier's buffer.
	void Serialize(types::Buffer& buf) const;
	// Buffer errors pass through and no record is returned.
	static sprite_render_t Unserialize(types::Buffer& buf);

	// Five lines without heading or closing line, each ended by a line feed.
	std::string ToString(const std::string& prefix) const;
	// The file with a crop of the rectangle as inclusive corners.
	std::string GetTextureKey() const;

	bool operator==(const sprite_render_t& other) const = default;
};

}  // namespace base
}  // namespace backend
}  // namespace game
