/*
 * Joins a button and a choice list into a drop-down and keeps the two in step. Script properties
 * set on the select are mostly passed on to one or both children, so the select itself stores
 * little more than the read-only flag. A press on the button runs Toggle, a pick comes back from
 * the list through OnListSelect, and the end of the popup arrives through OnListClosed. These
 * native callbacks enter the script space through WithOSK and check IsDestroyed there, because the
 * work may run after the select was destroyed.
 */
#include "ui/dom/Select.h"

#include "osk/value/Bool.h"
#include "osk/value/Int.h"
#include "osk/value/String.h"
#include "ui/ClassModifier.h"
#include "ui/UI.h"
#include "ui/dom/Button.h"
#include "ui/dom/ChoiceList.h"
#include "ui/dom/Root.h"

namespace ui {
namespace dom {

Select::Select(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, UI* ui,
	Container* parent, const properties_t& properties)
	: Container(space, ctx, si, ep, ui, parent, properties, "select", false) {
	AddEventType(input::EV_SELECT);

	m_display = new Button(space, ctx, si, ep, ui, this, {});
	// One script property feeds both children: the button takes "itemclass" as its own "class",
	// the list takes it under the same name.
	ForwardPropertyRenamed(space, ctx, si, ep, "itemclass", "class", m_display);
	m_display->on_mousedown = [this](const input::Event& event) { return Toggle(event); };
	Embed(m_display, true);
	ForwardProperty(space, ctx, si, ep, "color", m_display);
	ForwardProperty(space, ctx, si, ep, "border", m_display);

	// Under the root element, so the open list is drawn above everything
	// around the select; its layout box still follows the select.
	m_list = new ChoiceList(space, ctx, si, ep, ui, ui ? ui->GetRoot() : nullptr, {});
	m_list->on_select = [this](const std::string& value, const std::string& label, bool is_triggered) {
		OnListSelect(value, label, is_triggered);
	};
	Embed(m_list, false);
	ForwardProperty(space, ctx, si, ep, "itemclass", m_list);

	// The row height also places the list: itemheight 20 gives the list rows of 20 and a top of
	// 20, so it starts one row below the top of the select. Unsetting the property puts 0 in both.
	const auto set_height = [this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
								osk::ExecutionPointer& ep, osk::Value* height) {
		m_list->WrapSet("itemheight", height, space, ctx, si, ep);
		m_list->WrapSet("top", height, space, ctx, si, ep);
	};
	Property(
		space, ctx, si, ep, "itemheight", osk::Value::T_INT, new osk::value::Int(space, 0), 0,
		[set_height](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
					 osk::Value* value) { set_height(space, ctx, si, ep, value); },
		[set_height](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
			set_height(space, ctx, si, ep, new osk::value::Int(space, 0));
		});
	for (const char* name : { "itempadding", "itemcolor", "value", "items" }) {
		ForwardProperty(space, ctx, si, ep, name, m_list);
	}
	Property(
		space, ctx, si, ep, "readonly", osk::Value::T_BOOL, new osk::value::Bool(space, false), 0,
		[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
			   osk::Value* value) { SetReadOnly(space, ctx, si, ep, static_cast<osk::value::Bool*>(value)->value); },
		[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
			SetReadOnly(space, ctx, si, ep, false);
		});
}

bool Select::IsOpen() const {
	return m_list->IsVisible();
}

bool Select::Toggle(const input::Event&) {
	auto* ui = GetUI();
	// A read-only select still answers true, so the press is handled the same way whether or not
	// the list opens.
	if (m_is_readonly || !ui) {
		return true;
	}
	ui->WithOSK([this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
		if (IsDestroyed()) {
			return;
		}
		if (!m_list->IsVisible()) {
			// The callback takes the highlight off when the popup ends without going through this
			// handler.
			m_list->ShowAsPopup(space, ctx, si, ep, [this]() { OnListClosed(); });
			m_list->Show();
			m_display->AddModifier(space, ctx, si, ep, CM_HIGHLIGHT);
		}
		else {
			Close(space, ctx, si, ep);
		}
	}, this);
	// The display records no press of its own and never clicks.
	return true;
}

void Select::Close(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	// Undoes the three steps of opening: visibility, popup and highlight. The callers already hold
	// a script context, so no WithOSK is needed here.
	m_list->Hide();
	m_list->HidePopup(space, ctx, si, ep);
	m_display->RemoveModifier(space, ctx, si, ep, CM_HIGHLIGHT);
}

void Select::OnListSelect(const std::string& value, const std::string& label, bool is_triggered) {
	auto* ui = GetUI();
	if (!ui) {
		return;
	}
	// Copies: the work may wait for the space's thread, after the caller's
	// texts are gone.
	ui->WithOSK([this, value, label, is_triggered](
					gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
		if (IsDestroyed()) {
			return;
		}
		m_display->RemoveModifier(space, ctx, si, ep, CM_HIGHLIGHT);
		m_list->Hide();
		m_list->HidePopup(space, ctx, si, ep);
		// The button is relabelled for every choice reported, but only a triggered one goes on to
		// raise the event.
		m_display->WrapSet("text", new osk::value::String(space, label), space, ctx, si, ep);
		if (is_triggered) {
			input::Event event;
			event.SetType(input::EV_SELECT);
			// Points at the copy captured by this lambda, which lives only until the lambda is
			// done. WrapEvent makes a script string of it.
			event.data.value = &value;
			// The qualified call goes straight to Object's event handling and past overrides in
			// the classes between.
			Object::ProcessEvent(space, ctx, si, ep, event);
		}
	}, this);
}

void Select::OnListClosed() {
	auto* ui = GetUI();
	if (!ui) {
		return;
	}
	ui->WithOSK([this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
		if (!IsDestroyed()) {
			m_display->RemoveModifier(space, ctx, si, ep, CM_HIGHLIGHT);
		}
	}, this);
}

void Select::SetReadOnly(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, bool is_readonly) {
	if (is_readonly == m_is_readonly) {
		return;
	}
	m_is_readonly = is_readonly;
	if (is_readonly) {
		// Must happen here: once the flag is set, Toggle returns early and the button could no
		// longer close an open list.
		if (m_list->IsVisible()) {
			Close(space, ctx, si, ep);
		}
		m_display->SetHoverTracking(false);
	}
	else {
		m_display->SetHoverTracking(true);
	}
}

void Select::WrapEvent(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const input::Event& event, properties_t& data) {
	// Gives script handlers the chosen value as "value"; a missing one becomes an empty string.
	if (event.type == input::EV_SELECT) {
		data.emplace("value", new osk::value::String(space, event.data.value ? *event.data.value : ""));
		return;
	}
	Area::WrapEvent(space, ctx, si, ep, event, data);
}

}  // namespace dom
}  // namespace ui
