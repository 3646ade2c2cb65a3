#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "types/Vec2.h"

namespace types {
class Color;
class Vec3;
}  // namespace types

namespace game {
namespace frontend {
namespace sprite {
struct InstancedSprite;
}
namespace text {

class InstancedFont;

// One text on the map: an instance of its glyph sprite per byte. Hidden
// when made; its creator owns it.
class InstancedText {
public:
	InstancedText(const std::string& text, InstancedFont* font, const types::Color& color,
		const types::Color& shadow_color);
	InstancedText(const InstancedText&) = delete;
	InstancedText& operator=(const InstancedText&) = delete;
	~InstancedText();

	// Shows the text centred on the position, only there.
	void ShowAt(const types::Vec3& position);
	void Hide();

	const std::string& GetText() const { return m_text; }
	const std::vector<sprite::InstancedSprite*>& GetSprites() const { return m_sprites; }
	const std::vector<uint64_t>& GetInstances() const { return m_instances; }
	const std::vector<types::Vec2<float>>& GetOffsets() const { return m_offsets; }

private:
	const std::string m_text;
	const std::vector<sprite::InstancedSprite*> m_sprites;
	std::vector<uint64_t> m_instances;
	const std::vector<types::Vec2<float>> m_offsets;
};

}  // namespace text
}  // namespace frontend
}  // namespace game
