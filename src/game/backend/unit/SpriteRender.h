#pragma once

#include <cstdint>
#include <string>

#include "game/backend/unit/Render.h"

namespace game {
namespace backend {
namespace unit {

// A frame of a sprite sheet with its centre point. The frame of morale level m
// lies morale_based_xshift * m pixels right of the level 0 frame.
class SpriteRender : public Render {
public:
	SpriteRender(
		const std::string& file, uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t cx, uint32_t cy,
		uint32_t morale_based_xshift);
	~SpriteRender() override;

	std::string ToString(const std::string& prefix) const override;
	// The file with a crop of the level 0 frame, as inclusive corners.
	std::string GetTextureKey() const override;

	// The items after the type item.
	static void Serialize(types::Buffer& buf, const SpriteRender* render);
	static SpriteRender* Unserialize(types::Buffer& buf);

	const std::string file;
	const uint32_t x;
	const uint32_t y;
	const uint32_t w;
	const uint32_t h;
	const uint32_t cx;
	const uint32_t cy;
	const uint32_t morale_based_xshift;
};

}  // namespace unit
}  // namespace backend
}  // namespace game
