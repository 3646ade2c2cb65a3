#pragma once

#include <cstdint>
#include <string>

#include "ui/dom/Drawable.h"

namespace scene {
namespace actor {
class Text;
}
}  // namespace scene

namespace ui {
namespace dom {

// One line of text in a font ("name:size", an empty name for the built-in
// font) and a colour, optionally upper- or lower-cased. Its size is the
// rendered string's, so alignment works on the text's real extent; scripts
// read it as "width" and "height".
class Text : public Drawable {
	TORVIN_CLASS(Drawable, "Text")

public:
	enum transform_t : uint8_t {
		TT_NONE = 0,
		TT_UPPERCASE = 1,
		TT_LOWERCASE = 2,
	};

	Text(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, UI* ui,
		Container* parent, const properties_t& properties);

	// The text before the transform; ignored once the element is going.
	void SetText(const std::string& text);
	const std::string& GetText() const { return m_text; }
	scene::actor::Text* GetActor() const { return m_actor; }

private:
	// Loads the font of that name and size (none for size 0) and re-measures;
	// the stored name and size change only once the font is there.
	void UpdateFont(osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const std::string& name, uint16_t size);
	void SetTransform(transform_t transform);
	void Measure();
	// Keeps "width" and "height" at the measured size.
	void ReportSize(int64_t width, int64_t height);

	std::string m_text;
	scene::actor::Text* m_actor = nullptr;
	std::string m_font_name;
	uint16_t m_font_size = 0;
	transform_t m_transform = TT_NONE;
	bool m_is_size_reported = false;
	int64_t m_reported_width = 0;
	int64_t m_reported_height = 0;
};

}  // namespace dom
}  // namespace ui
