/*
 * Keeps one InstancedFont per source font, built on first request and deleted with the manager,
 * and creates texts from such fonts. The texts are not recorded here, so deleting them is up to
 * the caller.
 */
#include "game/frontend/text/InstancedTextManager.h"

#include "game/frontend/text/InstancedFont.h"
#include "game/frontend/text/InstancedText.h"
#include "types/Color.h"
#include "types/Font.h"

namespace game {
namespace frontend {
namespace text {

InstancedTextManager::InstancedTextManager(sprite::InstancedSpriteManager* ism)
	: m_ism(ism) {}

InstancedTextManager::~InstancedTextManager() {
	for (auto& [font, instanced_font] : m_instanced_fonts) {
		delete instanced_font;
	}
}

InstancedFont* InstancedTextManager::GetInstancedFont(const types::Font* font) {
	// Looked up by address, not by name: two font objects of the same name get an atlas each, and
	// a font must not be replaced by another at the same address.
	const auto it = m_instanced_fonts.find(font);
	if (it != m_instanced_fonts.end()) {
		return it->second;
	}
	Log("Initializing instanced font: " + font->m_name);
	auto* instanced_font = new InstancedFont(m_ism, font);
	m_instanced_fonts.emplace(font, instanced_font);
	return instanced_font;
}

InstancedText* InstancedTextManager::CreateInstancedText(const std::string& text, InstancedFont* font,
	const types::Color& color, const types::Color& shadow_color) {
	Log("Creating instanced text: '" + text + "', " + font->GetFontName() + ", " + color.ToString() + "-" +
		shadow_color.ToString());
	return new InstancedText(text, font, color, shadow_color);
}

}  // namespace text
}  // namespace frontend
}  // namespace game
