/*
 * Turns arrow presses, wheel turns, slider drags and property assignments into one bounded number,
 * and places the slider to match it. Arrow and wheel input runs over time: event handlers start a
 * timer or a scroller, and Iterate polls both and feeds the results through Scroll into SetValue.
 * Dragging goes straight from a global event handler to SetValue. Layout has three steps that
 * depend on shared sizes: LayoutArrows, LayoutSlider and PositionSlider, the last of which must
 * run again after a change to the value, the range, the sizes or the area.
 */
#include "ui/dom/Scrollbar.h"

#include <algorithm>
#include <cstdio>

#include "osk/ErrorClass.h"
#include "osk/Exception.h"
#include "osk/value/Float.h"
#include "osk/value/Int.h"
#include "osk/value/String.h"
#include "ui/ClassModifier.h"
#include "ui/UI.h"
#include "ui/dom/Button.h"
#include "ui/geometry/Geometry.h"

namespace ui {
namespace dom {

namespace {

typedef geometry::Geometry G;

// Both the timer period and a factor in Step, so changing it alters the smoothness of a held arrow
// but not its speed.
constexpr uint64_t ARROW_INTERVAL_MS = 10;
// Whole ranges travelled per second by a held arrow at speed 1.
constexpr float ARROW_FACTOR = 2.0f;
constexpr uint64_t WHEEL_DURATION_MS = 200;
// Share of the range moved per unit of wheel travel at speed 1.
constexpr float WHEEL_FACTOR = 1.0f;

// Gives six decimals, so 0.5 becomes "0.500000". Even the largest float needs fewer than 50
// characters, so the buffer does not cut it.
std::string Decimal(float value) {
	char text[64];
	std::snprintf(text, sizeof(text), "%f", value);
	return text;
}

}  // namespace

Scrollbar::Scrollbar(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, UI* ui,
	Container* parent, const properties_t& properties, const std::string& tag)
	: Panel(space, ctx, si, ep, ui, parent, properties, tag, false) {
	// Pointers to the members let one loop create the buttons and store them. The layout code and
	// the handlers set up further down dereference all three, so this has to come first.
	const std::pair<Button**, const char*> parts[] = {
		{ &m_from, "class_from" }, { &m_to, "class_to" }, { &m_slider, "class_slider" }
	};
	for (const auto& [button, name] : parts) {
		*button = new Button(space, ctx, si, ep, ui, this, {});
		ForwardPropertyRenamed(space, ctx, si, ep, name, "class", *button);
		Embed(*button, true);
	}

	Property(
		space, ctx, si, ep, "scroll_type", osk::Value::T_STRING, nullptr, 0,
		[this](gc::Space*, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
			   osk::Value* value) {
			SetScrollType(ParseScrollType(ctx, si, ep, static_cast<osk::value::String*>(value)->Text()));
		},
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
			SetScrollType(ST_VERTICAL);
		});
	// Shared by the setter and the reset of "min". A rejected value throws before anything is
	// stored, so the old range stays. The order of assignments matters: going from 0..100 to
	// 200..300 needs max first, because min 200 is refused while max is still 100.
	const auto set_min = [this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
							 osk::ExecutionPointer& ep, float min) {
		if (min == m_min) {
			return;
		}
		if (min >= m_max) {
			throw osk::Exception(
				osk::EC_TYPE,
				"Scrollbar min value ( " + Decimal(min) + " ) must be smaller than it's max value ( " + Decimal(m_max) +
					" )",
				ctx, si, ep);
		}
		// Stored before SetValue runs, since SetValue clamps against the new limit.
		m_min = min;
		if (m_min > m_value) {
			SetValue(space, ctx, si, ep, m_min, true);
		}
		else {
			PositionSlider();
		}
	};
	// Mirror of set_min: max has to stay strictly above min, and a value left above the new max is
	// pulled down to it and reported.
	const auto set_max = [this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
							 osk::ExecutionPointer& ep, float max) {
		if (max == m_max) {
			return;
		}
		if (max <= m_min) {
			throw osk::Exception(
				osk::EC_TYPE,
				"Scrollbar max value ( " + Decimal(max) + " ) must be larger than it's min value ( " + Decimal(m_min) +
					" )",
				ctx, si, ep);
		}
		m_max = max;
		if (m_value > m_max) {
			SetValue(space, ctx, si, ep, m_max, true);
		}
		else {
			PositionSlider();
		}
	};
	Property(
		space, ctx, si, ep, "min", osk::Value::T_FLOAT, new osk::value::Float(space, 0.0f), 0,
		[set_min](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				  osk::Value* value) { set_min(space, ctx, si, ep, static_cast<osk::value::Float*>(value)->value); },
		[set_min](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
			set_min(space, ctx, si, ep, 0.0f);
		});
	Property(
		space, ctx, si, ep, "max", osk::Value::T_FLOAT, new osk::value::Float(space, 100.0f), 0,
		[set_max](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				  osk::Value* value) { set_max(space, ctx, si, ep, static_cast<osk::value::Float*>(value)->value); },
		[set_max](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
			set_max(space, ctx, si, ep, 100.0f);
		});
	// Assignments from scripts pass false, so a script that sets the value does not get a "change"
	// event for its own write.
	Property(
		space, ctx, si, ep, "value", osk::Value::T_FLOAT, new osk::value::Float(space, 50.0f), 0,
		[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
			   osk::Value* value) { SetValue(space, ctx, si, ep, static_cast<osk::value::Float*>(value)->value, false); },
		[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
			SetValue(space, ctx, si, ep, 50.0f, false);
		});
	// Scales both the arrow steps and the wheel distance; dragging ignores it.
	Property(
		space, ctx, si, ep, "speed", osk::Value::T_FLOAT, new osk::value::Float(space, 1.0f), 0,
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&, osk::Value* value) {
			m_speed = static_cast<osk::value::Float*>(value)->value;
		},
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) { m_speed = 1.0f; });
	// Makes the setter and reset pair for a size property. The field is a member of this object,
	// so the handlers can keep referring to it after this helper has returned. The slider is
	// positioned last because its free track depends on both sizes.
	const auto size_property = [this](uint64_t& field, bool is_arrows) {
		return std::make_pair(
			[this, &field, is_arrows](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
									  osk::Value* value) {
				// A negative size counts as none.
				const auto size = std::max<int64_t>(static_cast<osk::value::Int*>(value)->value, 0);
				if (static_cast<uint64_t>(size) == field) {
					return;
				}
				field = static_cast<uint64_t>(size);
				if (is_arrows) {
					LayoutArrows();
				}
				LayoutSlider();
				PositionSlider();
			},
			[this, &field, is_arrows](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
				if (field == 0) {
					return;
				}
				field = 0;
				if (is_arrows) {
					LayoutArrows();
				}
				LayoutSlider();
				PositionSlider();
			});
	};
	const auto fromto = size_property(m_fromto_size, true);
	Property(space, ctx, si, ep, "fromto_size", osk::Value::T_INT, nullptr, 0, fromto.first, fromto.second);
	const auto slider = size_property(m_slider_size, false);
	Property(space, ctx, si, ep, "slider_size", osk::Value::T_INT, nullptr, 0, slider.first, slider.second);

	// A new area changes the track length, so the same value belongs at another slider position.
	AddGeometryHandler(G::GH_ON_AREA_UPDATE, [this]() {
		LayoutArrows();
		LayoutSlider();
		PositionSlider();
	});

	for (auto* arrow : { m_from, m_to }) {
		arrow->on_mousedown = [this, arrow](const input::Event&) {
			m_arrow_direction = arrow == m_to ? 1.0f : -1.0f;
			m_arrow_timer.SetInterval(ARROW_INTERVAL_MS);
			// Steps at once, so a click shorter than the timer interval still moves the value.
			Step();
			return true;
		};
		arrow->on_mouseup = [this](const input::Event&) {
			m_arrow_timer.Stop();
			return true;
		};
	}
	m_slider->on_mousedown = [this](const input::Event& event) {
		auto* ui = GetUI();
		if (event.data.mouse.button != input::MB_LEFT || !ui) {
			return true;
		}
		const auto& area = m_slider->GetGeometry()->GetArea();
		// Distance from the slider's leading edge to the pointer, kept so that the slider does not
		// jump when grabbed. With the slider's top at 85 and the pointer at 95 it is 10.
		m_drag_offset = static_cast<int32_t>(
			m_type == ST_VERTICAL ? static_cast<float>(event.data.mouse.y) - area.top
								  : static_cast<float>(event.data.mouse.x) - area.left);
		m_is_dragging = true;
		// Moves have to be followed outside the slider too, hence a global handler. It can stay
		// registered after a drag, so a non-zero id means it is reused instead of added twice.
		if (!m_drag_handler) {
			m_drag_handler = ui->AddGlobalEventHandler(
				UI::GEH_BEFORE,
				[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
					   const input::Event& event) {
					// Lets events pass while the handler is registered but no drag is going on.
					if (!m_is_dragging) {
						return false;
					}
					switch (event.type) {
						case input::EV_MOUSE_MOVE: {
							const auto& own = GetGeometry()->GetArea();
							const float pos = m_type == ST_VERTICAL
												  ? static_cast<float>(event.data.mouse.y) - own.top - m_drag_offset
												  : static_cast<float>(event.data.mouse.x) - own.left - m_drag_offset;
							const float free = GetTrack() - static_cast<float>(m_slider_size);
							// Without free track there is nowhere to drag to.
							if (free > 0.0f) {
								// Inverse of PositionSlider. With arrows of 10, 150 of free track
								// and a range of 0 to 100, a position of 85 gives (85 - 10) * 100
								// / 150 = 50. Positions beyond the track are clamped by SetValue.
								SetValue(
									space, ctx, si, ep,
									(pos - static_cast<float>(m_fromto_size)) * (m_max - m_min) / free + m_min, true);
							}
							return true;
						}
						// Swallows the wheel so that it cannot move the value during a drag.
						case input::EV_MOUSE_SCROLL:
							return true;
						case input::EV_MOUSE_UP:
							m_is_dragging = false;
							// When the button is released away from the slider, its pressed and
							// hovered looks are taken off here.
							if (!m_slider->GetGeometry()->Contains(event.data.mouse.x, event.data.mouse.y)) {
								m_slider->RemoveModifier(space, ctx, si, ep, CM_ACTIVE);
								m_slider->RemoveModifier(space, ctx, si, ep, CM_HOVER);
							}
							return false;
						default:
							return false;
					}
				});
		}
		return true;
	};
	// Also receives the pointer leaving the slider. It acts only while the drag flag is set, so it
	// does nothing once the global handler has seen the release.
	m_slider->on_mouseup = [this](const input::Event& event) {
		const bool is_end = event.type == input::EV_MOUSE_OUT ||
							(event.type == input::EV_MOUSE_UP && event.data.mouse.button == input::MB_LEFT);
		if (is_end && m_is_dragging) {
			m_is_dragging = false;
			RemoveGlobalEventHandler(m_drag_handler);
		}
		return false;
	};
	// The arrow timer and the wheel scroller are only polled, so without this neither would move
	// the value after the first step.
	AddIterativeHandler([this]() { Iterate(); });
	LayoutArrows();
	LayoutSlider();
	PositionSlider();
}

Scrollbar::scroll_type_t Scrollbar::ParseScrollType(
	osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, const std::string& text) {
	if (text == "vertical") {
		return ST_VERTICAL;
	}
	if (text == "horizontal") {
		return ST_HORIZONTAL;
	}
	throw osk::Exception(osk::EC_TYPE, "Unknown scroll_type: " + text + ". Available: vertical horizontal", ctx, si, ep);
}

float Scrollbar::GetExtent() const {
	const auto& area = GetGeometry()->GetArea();
	return m_type == ST_VERTICAL ? area.height : area.width;
}

// The length between the arrows. It is negative when the arrows do not fit: an extent of 15 with
// arrows of 10 gives -5, so callers must allow for that.
float Scrollbar::GetTrack() const {
	return GetExtent() - 2.0f * static_cast<float>(m_fromto_size);
}

void Scrollbar::LayoutArrows() {
	const auto size = static_cast<float>(m_fromto_size);
	auto* from = m_from->GetGeometry();
	auto* to = m_to->GetGeometry();
	if (m_type == ST_VERTICAL) {
		from->SetAlign(G::ALIGN_HCENTER | G::ALIGN_TOP);
		from->SetLeft(0.0f);
		from->SetRight(0.0f);
		from->SetTop(0.0f);
		from->SetHeight(size);
		to->SetAlign(G::ALIGN_HCENTER | G::ALIGN_BOTTOM);
		to->SetLeft(0.0f);
		to->SetRight(0.0f);
		to->SetBottom(0.0f);
		to->SetHeight(size);
	}
	else {
		from->SetAlign(G::ALIGN_LEFT | G::ALIGN_VCENTER);
		from->SetTop(0.0f);
		from->SetBottom(0.0f);
		from->SetLeft(0.0f);
		from->SetWidth(size);
		to->SetAlign(G::ALIGN_RIGHT | G::ALIGN_VCENTER);
		to->SetTop(0.0f);
		to->SetBottom(0.0f);
		to->SetRight(0.0f);
		to->SetWidth(size);
	}
}

// Sets the slider's size and alignment only; its offset along the track comes from PositionSlider,
// which callers run afterwards.
void Scrollbar::LayoutSlider() {
	const auto size = static_cast<float>(m_slider_size);
	auto* slider = m_slider->GetGeometry();
	if (m_type == ST_VERTICAL) {
		slider->SetAlign(G::ALIGN_HCENTER | G::ALIGN_TOP);
		slider->SetLeft(0.0f);
		slider->SetRight(0.0f);
		slider->SetHeight(size);
	}
	else {
		slider->SetAlign(G::ALIGN_LEFT | G::ALIGN_VCENTER);
		slider->SetTop(0.0f);
		slider->SetBottom(0.0f);
		slider->SetWidth(size);
	}
}

void Scrollbar::PositionSlider() {
	const float range = m_max - m_min;
	const float free = GetTrack() - static_cast<float>(m_slider_size);
	// An extent of 200 with arrows of 10 leaves a track of 180; a slider of 30 leaves 150 free, so
	// value 50 of 0 to 100 lands at 75 + 10 = 85. The native setters do not compare min with max,
	// so an empty range is possible and puts the slider at the start of the track.
	const float position =
		(range != 0.0f ? free * (m_value - m_min) / range : 0.0f) + static_cast<float>(m_fromto_size);
	if (m_type == ST_VERTICAL) {
		m_slider->GetGeometry()->SetTop(position);
	}
	else {
		m_slider->GetGeometry()->SetLeft(position);
	}
}

void Scrollbar::SetValue(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, float value,
	bool send_event) {
	float next;
	// Returning when the clamped value equals the current one keeps repeated steps against an end
	// from reporting changes.
	if (value < m_min) {
		if (m_value == m_min) {
			return;
		}
		next = m_min;
	}
	else {
		next = std::min(value, m_max);
		if (next == m_value) {
			return;
		}
		next = std::max(next, m_min);
	}
	m_value = next;
	// The slider is moved before the report, so listeners find it already in its new place.
	PositionSlider();
	if (!send_event) {
		return;
	}
	if (on_change && on_change(m_value)) {
		return;
	}
	// Copied so that the event carries this value even if a listener changes m_value.
	const float reported = m_value;
	Trigger(
		space, ctx, si, ep, "change",
		[reported](gc::Space* space, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
				   properties_t& args) { args.emplace("value", new osk::value::Float(space, reported)); });
}

void Scrollbar::Scroll(float value) {
	// Without a UI there is no script scope to report in, and the value stays as it is.
	auto* ui = GetUI();
	if (!ui) {
		return;
	}
	ui->WithOSK([this, value](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
					osk::ExecutionPointer& ep) { SetValue(space, ctx, si, ep, value, true); },
		this);
}

// At speed 1 a range of 0 to 100 gives 100 * 2 * 10 / 1000 = 2 per tick.
void Scrollbar::Step() {
	Scroll(
		m_value + m_arrow_direction * m_speed * (m_max - m_min) * ARROW_FACTOR *
					  static_cast<float>(ARROW_INTERVAL_MS) / 1000.0f);
}

void Scrollbar::Iterate() {
	// Looping until no tick is left makes up for late calls, so a held arrow keeps its pace at a
	// low frame rate.
	while (m_arrow_timer.HasTicked()) {
		Step();
	}
	while (m_scroller.HasTicked()) {
		Scroll(m_scroller.GetPosition());
	}
}

bool Scrollbar::ProcessEvent(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const input::Event& event) {
	if (event.type != input::EV_MOUSE_SCROLL) {
		return Panel::ProcessEvent(space, ctx, si, ep, event);
	}
	// A held arrow has priority; the wheel event is consumed so that the two do not pull the value
	// in different directions.
	if (m_arrow_timer.IsRunning()) {
		return true;
	}
	// A positive scroll_y lowers the value: at 50 of 0 to 100 with speed 0.1, one unit gives a
	// target of 40.
	float target =
		m_value - (m_max - m_min) * m_speed * static_cast<float>(event.data.mouse.scroll_y) * WHEEL_FACTOR;
	// Clamped before the comparison, so turning the wheel at an end starts no movement.
	target = target < m_min ? m_min : std::min(target, m_max);
	if (target != m_value) {
		m_scroller.Scroll(m_value, target, WHEEL_DURATION_MS);
	}
	return true;
}

void Scrollbar::Destroy(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	if (IsDestroyed()) {
		return;
	}
	// The handler captures this object, so it is unregistered before the base class tears the
	// element down.
	RemoveGlobalEventHandler(m_drag_handler);
	m_is_dragging = false;
	Panel::Destroy(space, ctx, si, ep);
}

void Scrollbar::SetScrollType(scroll_type_t type) {
	if (type == m_type) {
		return;
	}
	m_type = type;
	LayoutArrows();
	LayoutSlider();
	PositionSlider();
}

// Ignores the callback's answer and raises no script event. The slider is left to the caller,
// which repositions it anyway for the new range.
void Scrollbar::Bound(float value) {
	m_value = value;
	if (on_change) {
		on_change(m_value);
	}
}

// Unlike the "min" property, this neither throws nor checks against max; keeping the order is up
// to the owner.
void Scrollbar::SetMin(float min) {
	if (min == m_min) {
		return;
	}
	m_min = min;
	if (m_value < m_min) {
		Bound(m_min);
	}
	PositionSlider();
}

void Scrollbar::SetMax(float max) {
	if (max == m_max) {
		return;
	}
	m_max = max;
	if (m_value > m_max) {
		Bound(m_max);
	}
	PositionSlider();
}

// Skips even on_change, so an owner can mirror its own state here without being called back.
void Scrollbar::SetValueSilently(float value) {
	value = std::max(m_min, std::min(value, m_max));
	if (value != m_value) {
		m_value = value;
		PositionSlider();
	}
}

// The fraction is of the track, not of the whole bar: 0.25 of a track of 180 gives 45. Zero and
// negative results become 0, because converting a negative float to an unsigned type is undefined.
void Scrollbar::SetSliderSizeFraction(float fraction) {
	const float size = fraction * GetTrack();
	const auto slider = size > 0.0f ? static_cast<uint64_t>(size) : 0;
	if (slider != m_slider_size) {
		m_slider_size = slider;
		LayoutSlider();
		PositionSlider();
	}
}

}  // namespace dom
}  // namespace ui
