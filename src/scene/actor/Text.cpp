/*
 * Keeps a text's font, string and colour and refreshes the linked OpenGL text when they or the
 * position change. The setters store the new value before calling UpdateGraphicsText, which reads
 * the font and string from the members, and call UpdateCache last.
 */
#include "scene/actor/Text.h"

#include "common/ObjectLink.h"
#include "graphics/opengl/Text.h"
#include "types/Font.h"

namespace scene {
namespace actor {

Text::Text(types::Font* font, const std::string& text, const types::Color& color)
	: Actor(TYPE_TEXT, "Text")
	, m_font(font)
	, m_text(text)
	, m_color(color) {
	SetRenderFlags(RF_USE_POSITION);
}

int64_t Text::GetWidth() const {
	return m_font ? m_font->GetTextWidth(m_text.c_str()) : 0;
}

uint64_t Text::GetHeight() const {
	return m_font ? m_font->GetTextHeight(m_text.c_str()) : 0;
}

void Text::SetText(const std::string& text) {
	if (text == m_text) {
		return;
	}
	m_text = text;
	UpdateGraphicsText();
	UpdateCache();
}

void Text::SetColor(const types::Color& color) {
	if (color == m_color) {
		return;
	}
	m_color.Set(color);
	UpdateGraphicsText();
	UpdateCache();
}

void Text::SetFont(types::Font* font) {
	if (font == m_font) {
		return;
	}
	m_font = font;
	UpdateGraphicsText();
	UpdateCache();
}

void Text::UpdatePosition() {
	Actor::UpdatePosition();
	UpdateGraphicsText();
	UpdateCache();
}

void Text::UpdateGraphicsText() {
	const auto* link = GetGraphicsObject();
	// Without a live graphics object there is nothing to refresh; the new values simply stay in
	// the members.
	if (!link || link->IsRemoved()) {
		return;
	}
	auto* gl_actor = link->GetDstObject<graphics::opengl::Actor>();
	// The static_cast below checks nothing itself, so the type must be confirmed first.
	if (!gl_actor || gl_actor->GetType() != graphics::opengl::Actor::AT_TEXT) {
		return;
	}
	const auto& position = GetPosition();
	static_cast<graphics::opengl::Text*>(gl_actor)->Update(m_font, m_text, position.x, position.y);
}

}  // namespace actor
}  // namespace scene
