#pragma once

#include <string>
#include <unordered_map>

#include "common/Class.h"

namespace types {
class Color;
class Font;
}  // namespace types

namespace game {
namespace frontend {
namespace sprite {
class InstancedSpriteManager;
}
namespace text {

class InstancedFont;
class InstancedText;

// Owns one instanced font per font in use and makes the map's texts.
// Main thread only.
class InstancedTextManager : public common::Class {
	TORVIN_CLASS(common::Class, "InstancedTextManager")

public:
	explicit InstancedTextManager(sprite::InstancedSpriteManager* ism);
	InstancedTextManager(const InstancedTextManager&) = delete;
	InstancedTextManager& operator=(const InstancedTextManager&) = delete;
	~InstancedTextManager() override;

	// Made on the first request for the font and kept until the manager goes.
	InstancedFont* GetInstancedFont(const types::Font* font);
	// Not shown yet; the caller owns it.
	InstancedText* CreateInstancedText(const std::string& text, InstancedFont* font, const types::Color& color,
		const types::Color& shadow_color);

private:
	sprite::InstancedSpriteManager* const m_ism;
	std::unordered_map<const types::Font*, InstancedFont*> m_instanced_fonts;
};

}  // namespace text
}  // namespace frontend
}  // namespace game
