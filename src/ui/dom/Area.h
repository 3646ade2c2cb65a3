#pragma once

#include <cstddef>
#include <functional>

#include "ui/dom/Drawable.h"

namespace ui {
namespace dom {

// A sized, mouse-sensitive rectangle: "width" and "height" follow the size
// it really has, mouse events carry element-relative coordinates, and a size
// change that comes down from the parent raises "resize".
class Area : public Drawable {
	TORVIN_CLASS(Drawable, "Area")

public:
	Area(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, UI* ui,
		Container* parent, const properties_t& properties, const std::string& tag);
	~Area() override;

	bool IsEventRelevant(const input::Event& event) const override;

	// "left", "right", "middle", or the empty text for any other button.
	static const char* GetButtonName(input::mouse_button_t button);

	// Hears every size report; set by derived elements.
	std::function<void(size_t width, size_t height)> resize_handler;

protected:
	void WrapEvent(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const input::Event& event, properties_t& data) override;
};

}  // namespace dom
}  // namespace ui
