#pragma once

#include <string>

#include "ui/dom/Container.h"

namespace ui {
namespace dom {

class Button;
class ChoiceList;

// A drop-down choice: a display button labelled with the current choice; a
// press opens the choice list below it as the root object's popup, a press
// on an item picks it, closes the list and raises "select". A read-only
// select does not open.
class Select : public Container {
	TORVIN_CLASS(Container, "Select")

public:
	Select(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, UI* ui,
		Container* parent, const properties_t& properties);

	Button* GetDisplay() const { return m_display; }
	ChoiceList* GetList() const { return m_list; }
	bool IsOpen() const;

protected:
	void WrapEvent(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const input::Event& event, properties_t& data) override;

private:
	// The display's native mouse-down handler: opens or closes the list.
	bool Toggle(const input::Event& event);
	void OnListSelect(const std::string& value, const std::string& label, bool is_triggered);
	void OnListClosed();
	void Close(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);
	void SetReadOnly(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		bool is_readonly);

	Button* m_display;
	ChoiceList* m_list;
	bool m_is_readonly = false;
};

}  // namespace dom
}  // namespace ui
