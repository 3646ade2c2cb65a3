#pragma once

#include <string>

#include "ui/dom/Focusable.h"
#include "ui/dom/Panel.h"
#include "util/Timer.h"

namespace ui {
namespace dom {

class Text;

// The one-line text field: it takes the focus when clicked, blinks a "_"
// cursor at the end of its text while focused, appends typed characters,
// removes the last one on BACKSPACE, pastes on shift+INSERT, and reports
// every change ("change") and ENTER ("input").
class Input : public Panel, public Focusable {
	TORVIN_CLASS(Panel, "Input")

public:
	Input(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, UI* ui,
		Container* parent, const properties_t& properties);

	void Show() override;
	void Hide() override;
	void Focus() override;
	void Defocus() override;

	// Fires "change" when the text differs.
	void SetValue(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const std::string& value);
	const std::string& GetValue() const { return m_value; }
	bool IsFocused() const { return m_is_focused; }
	Text* GetLabel() const { return m_label; }

protected:
	bool ProcessEventImpl(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const input::Event& event) override;
	void WrapEvent(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const input::Event& event, properties_t& data) override;

private:
	void UpdateLabel();
	// A long text keeps its end, where the cursor is, in view.
	void Align();
	// "change" or "input", carrying the text.
	void Report(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		input::event_type_t type);

	bool m_is_focused = false;
	std::string m_value;
	Text* m_label;
	bool m_is_cursor_shown = false;
	util::Timer m_blink_timer;
	bool m_is_in_focus_order = false;
};

}  // namespace dom
}  // namespace ui
