#pragma once

#include <functional>
#include <string>

#include "ui/dom/Panel.h"

namespace ui {
namespace dom {

class Sound;
class Text;

// A panel with a centred label and a click sound. A press that ends with a
// release over it is a "click"; ENTER and ESCAPE click the dialog's
// default and cancel buttons; buttons naming one "group" in their parent
// keep exactly one of them selected. Native owners hook its mouse handling:
// a native handler that returns true takes the event over.
class Button : public Panel {
	TORVIN_CLASS(Panel, "Button")

public:
	typedef std::function<bool(const input::Event& event)> native_handler_t;

	Button(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, UI* ui,
		Container* parent, const properties_t& properties);

	// Leaves its group first, so the group never keeps a destroyed member.
	void Destroy(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		override;

	// Group selection, driven by the parent container: the "_active" state
	// and the events "on" and "off".
	void Select(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);
	void Deselect(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);

	Text* GetLabel() const { return m_label; }
	Sound* GetSound() const { return m_sound; }
	bool IsSelected() const { return m_is_selected; }

	native_handler_t on_mousedown;
	// Runs for mouseup and mouseout.
	native_handler_t on_mouseup;
	native_handler_t on_click;

protected:
	bool ProcessEventImpl(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const input::Event& event) override;
	void WrapEvent(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const input::Event& event, properties_t& data) override;

private:
	bool IsActiveProperty() const;
	void SetGroup(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const std::string& group);
	// A "click" through the button's own event entry, as a press makes it.
	void Click(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const input::Event& from, input::mouse_button_t button);

	Text* m_label;
	Sound* m_sound;
	input::mouse_button_t m_pressed = 0;
	bool m_is_ok = false;
	bool m_is_cancel = false;
	std::string m_group;
	bool m_is_selected = false;
};

}  // namespace dom
}  // namespace ui
