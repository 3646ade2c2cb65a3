/*
 * Shows content larger than itself by moving an inner container behind a clipped area. Children
 * made by the factories go into that container; when its size or its children change,
 * UpdateScrollbars works out which bars are needed and gives them their range and slider size.
 * Control then returns through the bars' on_change callbacks, which set the container's top and
 * left. Since these updates resize the container as well, m_is_updating stops them from starting
 * another update. Wheel events are handed to a visible bar, and dragging with the middle button
 * sets the bars' values directly.
 */
#include "ui/dom/Scrollview.h"

#include <algorithm>
#include <cmath>

#include "osk/value/Bool.h"
#include "osk/value/Int.h"
#include "ui/UI.h"
#include "ui/dom/Scrollbar.h"
#include "ui/geometry/Geometry.h"

namespace ui {
namespace dom {

namespace {

typedef geometry::Geometry G;

// Drops the fraction, so 12.9 becomes 12. Negative sizes become 0, because converting them to an
// unsigned type is undefined.
uint64_t Truncated(float value) {
	return value > 0.0f ? static_cast<uint64_t>(value) : 0;
}

}  // namespace

Scrollview::Scrollview(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, UI* ui,
	Container* parent, const properties_t& properties, const std::string& tag, bool has_factories)
	: Panel(space, ctx, si, ep, ui, parent, properties, tag, has_factories) {
	m_inner = new Container(space, ctx, si, ep, ui, this, {}, "inner", false);
	auto* inner = m_inner->GetGeometry();
	inner->SetOverflowMode(G::OM_GROW);
	inner->SetLeft(0.0f);
	inner->SetTop(0.0f);
	// UpdateScrollbars itself resizes the inner container; without the flag that would lead back
	// in here.
	m_inner->resize_handler = [this](size_t width, size_t height) {
		if (!m_is_updating) {
			UpdateScrollbars(width, height);
		}
	};
	Embed(m_inner, true);
	// From here on the factories put their children into the inner container, so they scroll,
	// while the bars stay fixed in the view.
	SetFactoryTarget(m_inner);
	GetGeometry()->SetOverflowMode(G::OM_HIDDEN);

	m_vscroll = new Scrollbar(space, ctx, si, ep, ui, this, {});
	auto* vertical = m_vscroll->GetGeometry();
	vertical->SetAlign(G::ALIGN_RIGHT | G::ALIGN_VCENTER);
	vertical->SetWidth(0.0f);
	vertical->SetTop(0.0f);
	vertical->SetBottom(0.0f);
	vertical->SetRight(0.0f);
	// Scrolling down moves the content up: with padding 10 and value 30 the top is -20. Returning
	// true marks the change as handled, so the bar raises no script event.
	m_vscroll->on_change = [this](float value) {
		m_inner->GetGeometry()->SetTop(static_cast<float>(m_padding) - value);
		return true;
	};
	Embed(m_vscroll, false);
	ForwardPropertyRenamed(space, ctx, si, ep, "vscroll_class", "class", m_vscroll);

	m_hscroll = new Scrollbar(space, ctx, si, ep, ui, this, {});
	auto* horizontal = m_hscroll->GetGeometry();
	horizontal->SetAlign(G::ALIGN_HCENTER | G::ALIGN_BOTTOM);
	horizontal->SetHeight(0.0f);
	horizontal->SetLeft(0.0f);
	horizontal->SetRight(0.0f);
	horizontal->SetBottom(0.0f);
	m_hscroll->on_change = [this](float value) {
		m_inner->GetGeometry()->SetLeft(static_cast<float>(m_padding) - value);
		return true;
	};
	Embed(m_hscroll, false);
	ForwardPropertyRenamed(space, ctx, si, ep, "hscroll_class", "class", m_hscroll);

	Property(
		space, ctx, si, ep, "padding", osk::Value::T_INT, new osk::value::Int(space, 0), 0,
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&, osk::Value* value) {
			// A negative padding counts as none.
			const auto padding = static_cast<osk::value::Int*>(value)->value;
			SetPadding(padding > 0 ? static_cast<uint64_t>(padding) : 0);
		},
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) { SetPadding(0); });
	Property(
		space, ctx, si, ep, "has_vscroll", osk::Value::T_BOOL, new osk::value::Bool(space, true), 0,
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&, osk::Value* value) {
			SetHasVScroll(static_cast<osk::value::Bool*>(value)->value);
		},
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) { SetHasVScroll(true); });
	Property(
		space, ctx, si, ep, "has_hscroll", osk::Value::T_BOOL, new osk::value::Bool(space, true), 0,
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&, osk::Value* value) {
			SetHasHScroll(static_cast<osk::value::Bool*>(value)->value);
		},
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) { SetHasHScroll(true); });
	Property(
		space, ctx, si, ep, "autoscroll", osk::Value::T_BOOL, new osk::value::Bool(space, false), 0,
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&, osk::Value* value) {
			m_is_autoscroll = static_cast<osk::value::Bool*>(value)->value;
		},
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
			m_is_autoscroll = false;
		});
	// Update uses both bars, so these callbacks are set once the bars exist.
	m_inner->on_child_added = [this](Object*, bool) { Update(); };
	m_inner->on_child_removed = [this](Object*) { Update(); };
	Update();
}

// Passing zeros asks UpdateScrollbars to measure the content itself. During a running update the
// call is dropped.
void Scrollview::Update() {
	if (!m_is_updating) {
		UpdateScrollbars(0, 0);
	}
}

void Scrollview::SetPadding(uint64_t padding) {
	if (padding != m_padding) {
		m_padding = padding;
		Update();
	}
}

void Scrollview::SetHasVScroll(bool has) {
	if (has != m_has_vscroll) {
		m_has_vscroll = has;
		Update();
	}
}

void Scrollview::SetHasHScroll(bool has) {
	if (has != m_has_hscroll) {
		m_has_hscroll = has;
		Update();
	}
}

// Sets a bar's new end and, with autoscroll, keeps a view that was at the end there. If max grows
// from 100 to 140, a value of 100 follows to 140 while a value of 60 stays.
void Scrollview::SetRange(Scrollbar* bar, float max, bool is_vertical) {
	if (!m_is_autoscroll) {
		bar->SetMax(max);
		return;
	}
	// Read before SetMax, which replaces the old end and may pull the value down to the new one.
	const bool was_visible = bar->IsVisible();
	const float old_max = bar->GetMax();
	const bool is_at_end =
		is_vertical ? std::fabs(bar->GetValue() - old_max) < 0.001f : bar->GetValue() == old_max;
	bar->SetMax(max);
	// A bar that was hidden has no position the user chose, so it starts at the end. When max
	// shrinks, SetMax has already moved the value and the SetValue below finds nothing to change.
	if (!was_visible || is_at_end) {
		auto* ui = GetUI();
		if (ui) {
			// Handled by the change callback: the content moves, no script
			// event.
			ui->WithOSK([bar, max](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
							osk::ExecutionPointer& ep) { bar->SetValue(space, ctx, si, ep, max, true); },
				bar);
		}
	}
}

void Scrollview::UpdateScrollbars(uint64_t width, uint64_t height) {
	m_is_updating = true;
	// Clears the flag on every way out, including the early returns and exceptions from handlers;
	// a flag left set would block later updates.
	struct Done {
		bool& flag;
		~Done() { flag = false; }
	} done{ m_is_updating };
	auto* inner = m_inner->GetGeometry();
	if (width == 0 && height == 0) {
		width = Truncated(inner->GetInternalWidth());
		height = Truncated(inner->GetInternalHeight());
	}
	const float w = static_cast<float>(width);
	const float h = static_cast<float>(height);
	const float bar_width = m_vscroll->GetGeometry()->GetArea().width;
	const float bar_height = m_hscroll->GetGeometry()->GetArea().height;
	const auto& area = GetGeometry()->GetArea();
	const float sw = area.width;
	const float sh = area.height;
	const float p = static_cast<float>(m_padding);
	// A bar is needed when the content and the padding on both sides exceed the view: with a
	// height of 200 and padding 10, content of 190 is more than 180. The space taken by the other
	// bar is not counted here.
	const bool is_vertical = m_has_vscroll && h > sh - 2.0f * p;
	const bool is_horizontal = m_has_hscroll && w > sw - 2.0f * p;

	// With a bar, the inner container gives up the bar's thickness; without one it is only ever
	// enlarged to fill the view.
	if (is_vertical) {
		inner->SetWidth(sw - bar_width);
	}
	else if (inner->GetWidth() < sw) {
		inner->SetWidth(sw);
	}
	if (is_horizontal) {
		inner->SetHeight(sh - bar_height);
	}
	else if (inner->GetHeight() < sh) {
		inner->SetHeight(sh);
	}
	// The content's handlers ran: they may have removed the view.
	if (IsDestroyed()) {
		return;
	}
	const float visible_height = is_horizontal ? sh - bar_height : sh;
	const float visible_width = is_vertical ? sw - bar_width : sw;

	if (is_vertical) {
		m_vscroll->SetScrollType(Scrollbar::ST_VERTICAL);
		m_vscroll->SetMin(0.0f);
		// With padding 10, content of 500 and 200 visible, max is 320. At that value the top is 10
		// - 320 = -310, so the content ends at 190 and the lower padding stays in view.
		SetRange(m_vscroll, 2.0f * p + h - visible_height, true);
		const float internal = inner->GetInternalHeight();
		// The slider takes about the visible share of the content: 200 of 500 gives 0.396 of the
		// track. Empty content is caught to avoid dividing by zero.
		m_vscroll->SetSliderSizeFraction(internal > 0.0f ? visible_height * 0.99f / internal : 0.0f);
		// Shown after SetRange, which needs to know whether the bar was visible before this
		// update.
		m_vscroll->Show();
	}
	else {
		m_vscroll->Hide();
		inner->SetTop(p);
	}
	// Moved content reports new clipped sizes to its handlers.
	if (IsDestroyed()) {
		return;
	}
	if (is_horizontal) {
		m_hscroll->SetScrollType(Scrollbar::ST_HORIZONTAL);
		m_hscroll->SetMin(0.0f);
		SetRange(m_hscroll, 2.0f * p + w - visible_width, false);
		const float internal = inner->GetInternalWidth();
		m_hscroll->SetSliderSizeFraction(internal > 0.0f ? visible_width * 0.99f / internal : 0.0f);
		m_hscroll->Show();
	}
	else {
		m_hscroll->Hide();
		inner->SetLeft(p);
	}
}

bool Scrollview::ProcessEvent(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const input::Event& event) {
	if (event.type == input::EV_MOUSE_SCROLL && !m_is_dragging) {
		// The vertical bar has priority; the wheel moves the horizontal one only when the vertical
		// one is hidden.
		if (m_vscroll->IsVisible()) {
			return m_vscroll->ProcessEvent(space, ctx, si, ep, event);
		}
		if (m_hscroll->IsVisible()) {
			return m_hscroll->ProcessEvent(space, ctx, si, ep, event);
		}
		return Panel::ProcessEvent(space, ctx, si, ep, event);
	}
	const bool is_middle = (event.type == input::EV_MOUSE_DOWN || event.type == input::EV_MOUSE_UP) &&
						   event.data.mouse.button == input::MB_MIDDLE;
	if (is_middle && event.type == input::EV_MOUSE_DOWN) {
		m_is_dragging = true;
		// The anchor is pointer plus value, so anchor minus pointer later gives the new value:
		// pressed at 100 with value 50 the anchor is 150, and moving to 80 gives 70. The content
		// thus follows the pointer.
		m_anchor_x = static_cast<int32_t>(static_cast<float>(event.data.mouse.x) + m_hscroll->GetValue());
		m_anchor_y = static_cast<int32_t>(static_cast<float>(event.data.mouse.y) + m_vscroll->GetValue());
		auto* ui = GetUI();
		// The handler may still be registered from an earlier drag, in which case it is used
		// again.
		if (!m_drag_handler && ui) {
			m_drag_handler = ui->AddGlobalEventHandler(
				UI::GEH_BEFORE,
				[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
					   const input::Event& event) {
					if (!m_is_dragging) {
						return false;
					}
					switch (event.type) {
						case input::EV_MOUSE_MOVE: {
							for (auto* bar : { m_hscroll, m_vscroll }) {
								// A hidden bar has nothing to scroll, and its callback would shift
								// content that fits.
								if (!bar->IsVisible()) {
									continue;
								}
								const float target = bar == m_hscroll
														 ? static_cast<float>(m_anchor_x - event.data.mouse.x)
														 : static_cast<float>(m_anchor_y - event.data.mouse.y);
								bar->SetValue(
									space, ctx, si, ep, std::max(bar->GetMin(), std::min(target, bar->GetMax())),
									true);
							}
							return false;
						}
						case input::EV_MOUSE_UP:
							// Releasing any button ends the drag; the handler stays registered and
							// ignores events until the next one.
							m_is_dragging = false;
							return true;
						case input::EV_MOUSE_SCROLL:
							return true;
						default:
							return false;
					}
				});
		}
		return true;
	}
	// Reached with the flag still set only if the global handler has not already ended the drag.
	if (is_middle && m_is_dragging) {
		RemoveGlobalEventHandler(m_drag_handler);
		m_is_dragging = false;
	}
	return Panel::ProcessEvent(space, ctx, si, ep, event);
}

void Scrollview::Destroy(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	if (IsDestroyed()) {
		return;
	}
	// The handler captures this view, so it goes before the base class tears the view down.
	RemoveGlobalEventHandler(m_drag_handler);
	// The bars and the inner container go with the children; their sizes
	// decide nothing any more.
	m_is_updating = true;
	Panel::Destroy(space, ctx, si, ep);
}

void Scrollview::Clear(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	// Children made by the factories live in the inner container, so it is cleared in addition to
	// the panel.
	m_inner->Clear(space, ctx, si, ep);
	Panel::Clear(space, ctx, si, ep);
}

}  // namespace dom
}  // namespace ui
