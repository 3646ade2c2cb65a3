#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/dom/Container.h"

namespace ui {
namespace dom {

class Button;

// A column of mutually exclusive choices, each a value and a label drawn by
// a button of its own. The current one carries "_selected"; a mouse press
// or, with "keyboard", the arrow keys make another one current and report
// it ("select", or the owner's selection handler).
class ChoiceList : public Container {
	TORVIN_CLASS(Container, "ChoiceList")

public:
	typedef std::function<void(const std::string& value, const std::string& label, bool is_triggered)>
		select_handler_t;
	struct choice_t {
		std::string value;
		std::string label;
		uint64_t index;
		Button* element;
	};

	ChoiceList(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, UI* ui,
		Container* parent, const properties_t& properties);

	void SetItems(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const std::vector<osk::Value*>& items);
	// Makes the item of that value current (the first for a value no item
	// has), without an event.
	void SetValue(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const std::string& value);
	void SelectChoice(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const choice_t& choice, bool is_triggered);
	void Clear(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		override;
	// Each does nothing for the value it holds; otherwise every item takes
	// the new value, in item order, as a script assignment: its class, or
	// its place by the layout rule (with its sides for a new padding).
	void SetItemClass(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const std::string& item_class);
	void SetItemHeight(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		int64_t height);
	void SetItemPadding(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		int64_t padding);

	// Set once by an owner, right after construction.
	select_handler_t on_select;

	const choice_t* GetCurrent() const { return m_current; }
	const std::vector<std::string>& GetValues() const { return m_values; }
	const choice_t* GetChoice(const std::string& value) const;

protected:
	bool ProcessEventImpl(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const input::Event& event) override;
	void WrapEvent(
		gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const input::Event& event, properties_t& data) override;

private:
	// Builds a button for each entry, in order; a refused entry ends it.
	void AddItems(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		const std::vector<osk::Value*>& items);
	// Places every item by the layout rule; with padding also its sides.
	void Layout(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
		bool with_sides);

	std::unordered_map<std::string, choice_t> m_choices;
	std::vector<std::string> m_values;
	std::string m_item_class;
	int64_t m_item_height = 0;
	int64_t m_item_padding = 0;
	std::string m_value;
	bool m_is_keyboard = false;
	const choice_t* m_current = nullptr;
};

}  // namespace dom
}  // namespace ui
