/*
 * Takes a text's glyph sprites and offsets from the font once, then shows or hides the text by
 * adding or removing one instance per glyph.
 */
#include "game/frontend/text/InstancedText.h"

#include "game/frontend/sprite/InstancedSprite.h"
#include "game/frontend/text/InstancedFont.h"
#include "scene/actor/Instanced.h"
#include "types/Color.h"
#include "types/Vec3.h"

namespace game {
namespace frontend {
namespace text {

InstancedText::InstancedText(const std::string& text, InstancedFont* font, const types::Color& color,
	const types::Color& shadow_color)
	: m_text(text)
	, m_sprites(font->GetSymbolSprites(text, color, shadow_color))
	, m_offsets(font->GetSymbolOffsets(text)) {
	m_instances.reserve(m_sprites.size());
}

InstancedText::~InstancedText() {
	// The sprites' actors must still exist here if the text is shown, so the sprite manager has to
	// outlive it.
	Hide();
}

void InstancedText::ShowAt(const types::Vec3& position) {
	Hide();
	for (size_t i = 0; i < m_sprites.size(); i++) {
		m_instances.push_back(m_sprites[i]->actor->AddInstance(
			{ m_offsets[i].x + position.x, m_offsets[i].y + position.y, position.z }, {}));
	}
}

void InstancedText::Hide() {
	// Instance i was added to the actor of sprite i. A hidden text has no instances, so hiding
	// twice does nothing.
	for (size_t i = 0; i < m_instances.size(); i++) {
		m_sprites[i]->actor->RemoveInstance(m_instances[i]);
	}
	m_instances.clear();
}

}  // namespace text
}  // namespace frontend
}  // namespace game
