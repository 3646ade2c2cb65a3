/*
 * Gives an element a rectangle that scripts can size and that answers to the mouse. Placement goes
 * down through the width and height setters, and the resulting size comes back from the geometry's
 * on_resize hook into the same two properties, then to native code and, for changes from the
 * parent, to scripts. Mouse events are filtered against the rectangle by IsEventRelevant and
 * described for scripts by WrapEvent.
 */
#include "ui/dom/Area.h"

#include "osk/value/Int.h"
#include "osk/value/String.h"
#include "ui/UI.h"
#include "ui/dom/Container.h"
#include "ui/geometry/Rectangle.h"

namespace ui {
namespace dom {

Area::Area(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, UI* ui,
	Container* parent, const properties_t& properties, const std::string& tag)
	: Drawable(
		  space, ctx, si, ep, ui, parent, properties, tag,
		  new geometry::Rectangle(ui, parent ? parent->GetGeometry() : nullptr)) {
	AddEventTypes({ input::EV_MOUSE_MOVE, input::EV_MOUSE_OVER, input::EV_MOUSE_OUT, input::EV_MOUSE_DOWN,
					input::EV_MOUSE_UP });
	Property(space, ctx, si, ep, "width", osk::Value::T_INT, nullptr, 0, PlacementSetter(4));
	Property(space, ctx, si, ep, "height", osk::Value::T_INT, nullptr, 0, PlacementSetter(5));
	GetGeometry()->on_resize = [this](size_t width, size_t height, bool from_parent) {
		auto* ui = GetUI();
		if (!ui) {
			return;
		}
		// The hook brings no call context, so WithOSK supplies one. If the work has to be queued,
		// passing this as the root keeps the element from being collected before it runs.
		ui->WithOSK([this, width, height, from_parent](
						gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
						osk::ExecutionPointer& ep) {
			// The properties are refreshed first, so the native handler and a resize script run
			// after them.
			UpdateProperty("width", new osk::value::Int(space, static_cast<int64_t>(width)));
			UpdateProperty("height", new osk::value::Int(space, static_cast<int64_t>(height)));
			if (resize_handler) {
				resize_handler(width, height);
			}
			if (from_parent) {
				Trigger(
					space, ctx, si, ep, "resize",
					[width, height](
						gc::Space* space, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
						properties_t& args) {
						args.emplace("width", new osk::value::Int(space, static_cast<int64_t>(width)));
						args.emplace("height", new osk::value::Int(space, static_cast<int64_t>(height)));
					});
			}
		}, this);
	};
}

Area::~Area() {
	// The hook captures this, so it must be gone before the base destructor runs, or a late size
	// report would call into a dead element.
	GetGeometry()->on_resize = nullptr;
}

const char* Area::GetButtonName(input::mouse_button_t button) {
	switch (button) {
		case input::MB_LEFT:
			return "left";
		case input::MB_RIGHT:
			return "right";
		case input::MB_MIDDLE:
			return "middle";
		default:
			return "";
	}
}

bool Area::IsEventRelevant(const input::Event& event) const {
	// Mouse-out skips the hit test: the pointer may already be outside the rectangle, and an
	// element hidden under the pointer can still be told.
	if ((event.flags & input::EF_MOUSE) && event.type != input::EV_MOUSE_OUT) {
		if (!IsVisible() || !GetGeometry()->Contains(event.data.mouse.x, event.data.mouse.y)) {
			return false;
		}
	}
	return Object::IsEventRelevant(event);
}

void Area::WrapEvent(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const input::Event& event, properties_t& data) {
	switch (event.type) {
		case input::EV_MOUSE_MOVE:
		case input::EV_MOUSE_OVER:
		case input::EV_MOUSE_OUT:
		case input::EV_MOUSE_DOWN:
		case input::EV_MOUSE_UP:
		case input::EV_MOUSE_SCROLL:
			break;
		default:
			Object::WrapEvent(space, ctx, si, ep, event, data);
			return;
	}
	const auto& mouse = event.data.mouse;
	const auto& area = GetGeometry()->GetEffectiveArea();
	// The float difference is cut toward zero: a mouse x of 130 over a left edge of 100.5 gives
	// 29. A mouse-out can go negative, as 95 against 100 gives -5.
	data.emplace(
		"x", new osk::value::Int(space, static_cast<int64_t>(static_cast<float>(mouse.x) - area.left)));
	data.emplace("y", new osk::value::Int(space, static_cast<int64_t>(static_cast<float>(mouse.y) - area.top)));
	data.emplace("ax", new osk::value::Int(space, mouse.x));
	data.emplace("ay", new osk::value::Int(space, mouse.y));
	if (event.type == input::EV_MOUSE_DOWN || event.type == input::EV_MOUSE_UP) {
		data.emplace("button", new osk::value::String(space, GetButtonName(mouse.button)));
	}
	if (event.type == input::EV_MOUSE_SCROLL) {
		data.emplace("scroll_y", new osk::value::Int(space, mouse.scroll_y));
	}
}

}  // namespace dom
}  // namespace ui
