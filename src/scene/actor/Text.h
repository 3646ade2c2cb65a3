#pragma once

#include <cstdint>
#include <string>

#include "scene/actor/Actor.h"
#include "types/Color.h"

namespace types {
class Font;
}

namespace scene {
namespace actor {

// A line of text in one font and colour. Its position is added to the glyph
// quads after the matrices (render flag RF_USE_POSITION).
class Text : public Actor {
	TORVIN_CLASS(Actor, "Text")

public:
	// The font is not owned and may be null.
	Text(types::Font* font, const std::string& text, const types::Color& color);

	types::Font* GetFont() const { return m_font; }
	const std::string& GetText() const { return m_text; }
	const types::Color& GetColor() const { return m_color; }

	// Pixel size of the text in its font; 0 without a font.
	int64_t GetWidth() const;
	uint64_t GetHeight() const;

	// Each changes nothing when handed the current value.
	void SetText(const std::string& text);
	void SetColor(const types::Color& color);
	void SetFont(types::Font* font);

	// Also rebuilds the drawn glyphs and tells the render cache.
	void UpdatePosition() override;

private:
	void UpdateGraphicsText();

	types::Font* m_font;
	std::string m_text;
	types::Color m_color;
};

}  // namespace actor
}  // namespace scene
