#pragma once

#include <cstdint>
#include <functional>

#include "ui/dom/Panel.h"
#include "util/Scroller.h"
#include "util/Timer.h"

namespace ui {
namespace dom {

class Button;

// A value in [min, max] that the user moves with two arrow buttons (held:
// repeated steps), the wheel (a smooth move) and by dragging the slider.
// Every change the user makes, and every one a new min or max forces, goes to
// the native change callback or, when there is none or it declines, to
// scripts as "change".
class Scrollbar : public Panel {
	TORVIN_CLASS(Panel, "Scrollbar")

public:
	enum scroll_type_t : int32_t {
		ST_VERTICAL = 0,
		ST_HORIZONTAL = 1,
	};

	Scrollbar(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, UI* ui,
		Container* parent, const properties_t& properties, const std::string& tag = "scrollbar");

	bool ProcessEvent(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const input::Event& event) override;
	void Destroy(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		override;

	// Clamps, stores, moves the slider and, when asked, reports the change.
	void SetValue(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		float value, bool send_event);
	// SetValue with the report, inside the root object's script scope.
	void Scroll(float value);

	// "vertical" or "horizontal"; any other text is an "OSKTypeError".
	static scroll_type_t ParseScrollType(
		osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, const std::string& text);

	// Native settings of an owner; none of them raises the script event.
	void SetScrollType(scroll_type_t type);
	void SetMin(float min);
	void SetMax(float max);
	void SetValueSilently(float value);
	void SetSliderSizeFraction(float fraction);

	float GetValue() const { return m_value; }
	float GetMin() const { return m_min; }
	float GetMax() const { return m_max; }
	Button* GetSlider() const { return m_slider; }
	Button* GetFrom() const { return m_from; }
	Button* GetTo() const { return m_to; }

	// True when it handled the change, so no script event follows.
	std::function<bool(float value)> on_change;

private:
	float GetExtent() const;
	float GetTrack() const;
	void LayoutArrows();
	void LayoutSlider();
	void PositionSlider();
	// A step of the held arrow.
	void Step();
	void Iterate();
	// After a min or max moved past the value.
	void Bound(float value);

	scroll_type_t m_type = ST_VERTICAL;
	float m_min = 0.0f;
	float m_max = 100.0f;
	float m_value = 0.0f;
	float m_speed = 1.0f;
	Button* m_from;
	Button* m_to;
	Button* m_slider;
	uint64_t m_fromto_size = 0;
	uint64_t m_slider_size = 0;
	util::Timer m_arrow_timer;
	float m_arrow_direction = 0.0f;
	bool m_is_dragging = false;
	int32_t m_drag_offset = 0;
	uint64_t m_drag_handler = 0;
	util::Scroller<float> m_scroller;
};

}  // namespace dom
}  // namespace ui
