#pragma once

#include "game/frontend/widget/Widget.h"
#include "types/Vec2.h"

namespace input {
class Event;
}

namespace game {
namespace frontend {
namespace widget {

// The whole map in small, with a frame over the part the camera shows; a
// click or drag moves the camera there, the wheel zooms. Positions are
// fractions of the picture whose x is shifted by half its width.
class Minimap : public Widget {
	TORVIN_CLASS(Widget, "Minimap")

public:
	static constexpr ui::widget_type_t kType = 1;

	Minimap(Game* game, ui::UI* ui);
	~Minimap() override;

	// The element is not used: the data is the new picture, which is copied
	// into the widget and into every element of the picture's size; it stays
	// the caller's.
	void Update(ui::dom::Widget* element, const void* data) override;
	void Register(ui::dom::Widget* element) override;

	// Redraws the frame of every element.
	void SetMinimapSelection(const types::Vec2<float>& position, const types::Vec2<float>& size);
	// Width and height maximised separately over the elements with an area;
	// (0, 0) when there is none.
	types::Vec2<float> FindLargestArea() const;

	const types::texture::Texture* GetTexture() const { return m_texture; }
	const types::Vec2<float>& GetSelectionPosition() const { return m_selection_position; }
	const types::Vec2<float>& GetSelectionSize() const { return m_selection_size; }
	bool IsDragging() const { return m_is_dragging; }

	// The minimap position of a window pixel over the element.
	static types::Vec2<float> GetMinimapPosition(const ui::dom::Widget* element, const input::Event& event);

private:
	// The picture and the frame the widget holds, once it holds a picture.
	void Redraw(ui::dom::Widget* element) const;
	static void Copy(ui::dom::Widget* element, const types::texture::Texture* source);
	static void DrawFrame(ui::dom::Widget* element, const types::Vec2<float>& position, const types::Vec2<float>& size);

	bool m_is_dragging = false;
	types::texture::Texture* m_texture = nullptr;
	types::Vec2<float> m_selection_position = { 0.0f, 0.0f };
	types::Vec2<float> m_selection_size = { 0.0f, 0.0f };
};

}  // namespace widget
}  // namespace frontend
}  // namespace game
