#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace types {
class Buffer;
}

namespace game {
namespace backend {
namespace resource {

// One kind of yield that tiles produce, as the game scripts define it, with
// the sprites it is drawn from. Built once and never changed.
class Resource {
public:
	// A source rectangle in the sprite sheet; x2 and y2 are inclusive. The
	// values are kept as given, whatever they are.
	struct rect_t {
		int64_t x1 = 0;
		int64_t y1 = 0;
		int64_t x2 = 0;
		int64_t y2 = 0;
	};
	// The only way to draw a resource is sprites, so the type is not kept.
	struct render_info_t {
		std::string file;
		std::vector<rect_t> coords;
	};

	Resource(const std::string& id, const std::string& name, const render_info_t& render);

	const std::string id;
	const std::string name;
	const render_info_t render;

	// String id, String name, String file, Int count of rectangles, then
	// four Ints per rectangle.
	types::Buffer Serialize() const;
	// Reads one record; the caller owns the result. A malformed record fails
	// with std::runtime_error before anything is built, and a rectangle
	// count beyond what the remaining bytes can hold is refused before room
	// is reserved for it.
	static Resource* Unserialize(types::Buffer& buffer);

	// A multi-line text of the record, for debugging.
	std::string ToString(const std::string& prefix = "") const;
};

}  // namespace resource
}  // namespace backend
}  // namespace game
