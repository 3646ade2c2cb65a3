/*
 * Turns mouse and key input into clicks and keeps the pressed look in step with the press, the
 * active property and group selection. In ProcessEventImpl a press arms m_pressed and a release
 * spends it; the click then goes back through ProcessEvent as an event of its own and takes the
 * default branch there. The parent container keeps the groups, and this code tells it when the
 * button joins, leaves or is chosen.
 */
#include "ui/dom/Button.h"

#include <exception>

#include "osk/value/Bool.h"
#include "osk/value/String.h"
#include "ui/ClassModifier.h"
#include "ui/dom/Sound.h"
#include "ui/dom/Text.h"
#include "ui/geometry/Geometry.h"

namespace ui {
namespace dom {

Button::Button(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, UI* ui,
	Container* parent, const properties_t& properties)
	: Panel(space, ctx, si, ep, ui, parent, properties, "button", true) {
	m_label = new Text(space, ctx, si, ep, ui, this, {});
	m_label->GetGeometry()->SetAlign(geometry::Geometry::ALIGN_CENTER);
	Embed(m_label, true);
	for (const char* name : { "text", "transform", "color", "font" }) {
		ForwardProperty(space, ctx, si, ep, name, m_label);
	}
	// These names are renamed so they do not collide with the button's own placement: textleft on
	// the button sets left on the label.
	ForwardPropertyRenamed(space, ctx, si, ep, "textalign", "align", m_label);
	ForwardPropertyRenamed(space, ctx, si, ep, "textleft", "left", m_label);
	ForwardPropertyRenamed(space, ctx, si, ep, "texttop", "top", m_label);

	m_sound = new Sound(space, ctx, si, ep, ui, this, {});
	Embed(m_sound, true);
	ForwardProperty(space, ctx, si, ep, "sound", m_sound);
	ForwardProperty(space, ctx, si, ep, "volume", m_sound);

	AddEventTypes({ input::EV_CLICK, input::EV_ON, input::EV_OFF });

	Property(
		space, ctx, si, ep, "is_ok", osk::Value::T_BOOL, nullptr, 0,
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&, osk::Value* value) {
			m_is_ok = static_cast<osk::value::Bool*>(value)->value;
		},
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) { m_is_ok = false; });
	Property(
		space, ctx, si, ep, "is_cancel", osk::Value::T_BOOL, nullptr, 0,
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&, osk::Value* value) {
			m_is_cancel = static_cast<osk::value::Bool*>(value)->value;
		},
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
			m_is_cancel = false;
		});
	Property(
		space, ctx, si, ep, "group", osk::Value::T_STRING, nullptr, 0,
		[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
			   osk::Value* value) { SetGroup(space, ctx, si, ep, static_cast<osk::value::String*>(value)->Text()); },
		[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
			SetGroup(space, ctx, si, ep, "");
		});
}

void Button::SetGroup(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const std::string& group) {
	// Setting the same name again must not leave and rejoin, which could disturb the group's
	// selection.
	if (group == m_group) {
		return;
	}
	auto* parent = GetParent();
	// The old group is left while m_group still names it. Without a parent only the name is
	// stored.
	if (!m_group.empty() && parent) {
		parent->RemoveFromGroup(space, ctx, si, ep, m_group, this);
	}
	m_group = group;
	if (!m_group.empty() && parent) {
		parent->AddToGroup(space, ctx, si, ep, m_group, this);
	}
}

void Button::Destroy(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	if (IsDestroyed()) {
		return;
	}
	// A failing "off" or "on" handler must not leave the button out of its
	// group but still drawn: its error waits until the removal is done.
	std::exception_ptr error;
	if (!m_group.empty() && GetParent()) {
		try {
			GetParent()->RemoveFromGroup(space, ctx, si, ep, m_group, this);
		}
		catch (...) {
			error = std::current_exception();
		}
	}
	// With the name gone, a later SetGroup with an empty name returns at once instead of leaving
	// the group a second time.
	m_group.clear();
	// Runs even after a failed group exit. If both steps throw, the first error is the one kept.
	try {
		Panel::Destroy(space, ctx, si, ep);
	}
	catch (...) {
		if (!error) {
			error = std::current_exception();
		}
	}
	if (error) {
		std::rethrow_exception(error);
	}
}

void Button::Select(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	AddModifier(space, ctx, si, ep, CM_ACTIVE);
	// Set before the event goes out, so the handlers of "on" find the button selected, and it
	// stays so if one throws.
	m_is_selected = true;
	input::Event event;
	event.SetType(input::EV_ON);
	ProcessEvent(space, ctx, si, ep, event);
}

void Button::Deselect(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	RemoveModifier(space, ctx, si, ep, CM_ACTIVE);
	m_is_selected = false;
	input::Event event;
	event.SetType(input::EV_OFF);
	ProcessEvent(space, ctx, si, ep, event);
}

// A missing value or one that is not a bool counts as false. While this is true, the mouse code
// leaves CM_ACTIVE alone, so a press and release do not strip it.
bool Button::IsActiveProperty() const {
	const auto* value = GetCurrentValue("active");
	return value && value->type == osk::Value::T_BOOL && static_cast<const osk::value::Bool*>(value)->value;
}

void Button::Click(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const input::Event& from, input::mouse_button_t button) {
	input::Event click;
	click.SetType(input::EV_CLICK);
	click.data.mouse.x = from.data.mouse.x;
	click.data.mouse.y = from.data.mouse.y;
	click.data.mouse.button = button;
	ProcessEvent(space, ctx, si, ep, click);
}

bool Button::ProcessEventImpl(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const input::Event& event) {
	switch (event.type) {
		case input::EV_MOUSE_DOWN: {
			if (!IsActiveProperty()) {
				AddModifier(space, ctx, si, ep, CM_ACTIVE);
			}
			// A native handler that takes the press keeps it from arming a click, and the result
			// is then the base class's instead of a fixed true.
			if (on_mousedown && on_mousedown(event)) {
				return Object::ProcessEventImpl(space, ctx, si, ep, event);
			}
			m_pressed = event.data.mouse.button;
			Object::ProcessEventImpl(space, ctx, si, ep, event);
			return true;
		}
		case input::EV_MOUSE_OUT:
		case input::EV_MOUSE_UP: {
			// A selected group member keeps its look on release or mouse-out. An unselected one
			// loses it here and gets it back through Select if the group then picks it.
			if (!(!m_group.empty() && m_is_selected) && !IsActiveProperty()) {
				RemoveModifier(space, ctx, si, ep, CM_ACTIVE);
			}
			if (on_mouseup && on_mouseup(event)) {
				return Object::ProcessEventImpl(space, ctx, si, ep, event);
			}
			// A release that finds m_pressed at zero, say from a press that began elsewhere, makes
			// no click.
			if (event.type == input::EV_MOUSE_UP && m_pressed) {
				auto* parent = GetParent();
				// Selection comes before on_click, so a native handler that takes the click stops
				// the sound and the script event but not the group change.
				if (!m_group.empty() && parent) {
					parent->SelectInGroup(space, ctx, si, ep, m_group, this);
				}
				if (on_click && on_click(event)) {
					return Object::ProcessEventImpl(space, ctx, si, ep, event);
				}
				m_sound->Play();
				// A handler of the click may take the button apart.
				m_pressed = 0;
				Click(space, ctx, si, ep, event, event.data.mouse.button);
			}
			m_pressed = 0;
			// Sent after the click, so click handlers run ahead of mouseup ones.
			Object::ProcessEventImpl(space, ctx, si, ep, event);
			return true;
		}
		case input::EV_KEY_DOWN: {
			const auto& key = event.data.key;
			// With a modifier held, such as Shift with ENTER, the key is an ordinary one. A key
			// click goes straight to Click, past the native hooks, the group and the sound, and
			// counts as a left click at 0, 0.
			if (key.modifiers == input::KM_NONE &&
				((m_is_ok && key.code == input::K_ENTER) || (m_is_cancel && key.code == input::K_ESCAPE))) {
				input::Event from;
				from.data.mouse = {};
				Click(space, ctx, si, ep, from, input::MB_LEFT);
				Object::ProcessEventImpl(space, ctx, si, ep, event);
				return true;
			}
			return Object::ProcessEventImpl(space, ctx, si, ep, event);
		}
		default:
			return Object::ProcessEventImpl(space, ctx, si, ep, event);
	}
}

void Button::WrapEvent(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const input::Event& event, properties_t& data) {
	// A click tells scripts only which button it was, without the coordinates Area adds for raw
	// mouse events.
	switch (event.type) {
		case input::EV_CLICK:
			data.emplace("button", new osk::value::String(space, GetButtonName(event.data.mouse.button)));
			break;
		case input::EV_ON:
		case input::EV_OFF:
			break;
		default:
			Area::WrapEvent(space, ctx, si, ep, event, data);
			break;
	}
}

}  // namespace dom
}  // namespace ui
