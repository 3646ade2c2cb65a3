#pragma once

#include <cstdint>
#include <string>

namespace types {
class Buffer;
}

namespace game {
namespace backend {
namespace unit {

// How the units of one definition are drawn. The render travels inside the
// definition's blob, which the view decodes as well, so its items bind both
// sides. A render never changes after construction.
class Render {
public:
	enum render_type_t : int32_t {
		RT_SPRITE = 0,
	};

	explicit Render(render_type_t type);
	virtual ~Render();

	virtual std::string ToString(const std::string& prefix) const = 0;
	virtual std::string GetTextureKey() const = 0;

	// Appends the type and the kind's items; an unknown type throws
	// std::runtime_error after the type item is written.
	static void Serialize(types::Buffer& buf, const Render* render);
	// A new render owned by the caller; an unknown type throws
	// std::runtime_error before anything else is read.
	static Render* Unserialize(types::Buffer& buf);

	const render_type_t type;
};

}  // namespace unit
}  // namespace backend
}  // namespace game
