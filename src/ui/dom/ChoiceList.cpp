/*
 * Turns an array of value-label entries into a column of buttons and keeps at most one of them
 * current. The items setter goes to SetItems, which clears the old buttons, builds new ones in
 * AddItems and picks one with SelectChoice; SetValue, mouse presses and arrow keys lead to
 * SelectChoice too. m_values holds the order and m_choices the records by value, and the two must
 * list the same values. m_current points into m_choices, so it has to be dropped along with the
 * records. m_value outlives a rebuild, which lets new items keep the old choice.
 */
#include "ui/dom/ChoiceList.h"

#include <exception>

#include "osk/ErrorClass.h"
#include "osk/Exception.h"
#include "osk/callable/Native.h"
#include "osk/value/Array.h"
#include "osk/value/Bool.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "ui/ClassModifier.h"
#include "ui/dom/Button.h"

namespace ui {
namespace dom {

namespace {

const std::string ITEMCOLOR = "itemcolor";

[[noreturn]] void Fail(
	const std::string& reason, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	throw osk::Exception(osk::EC_TYPE, reason, ctx, si, ep);
}

}  // namespace

ChoiceList::ChoiceList(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, UI* ui,
	Container* parent, const properties_t& properties)
	: Container(space, ctx, si, ep, ui, parent, properties, "choicelist", false) {
	// Known before there are items, so a colour given early waits for them.
	DeclareForward(ITEMCOLOR);
	Property(
		space, ctx, si, ep, "itemclass", osk::Value::T_STRING, new osk::value::String(space, ""), 0,
		[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
			   osk::Value* value) {
			SetItemClass(space, ctx, si, ep, static_cast<osk::value::String*>(value)->Text());
		},
		[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
			SetItemClass(space, ctx, si, ep, "");
		});
	Property(
		space, ctx, si, ep, "itemheight", osk::Value::T_INT, new osk::value::Int(space, 0), 0,
		[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
			   osk::Value* value) { SetItemHeight(space, ctx, si, ep, static_cast<osk::value::Int*>(value)->value); },
		[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
			SetItemHeight(space, ctx, si, ep, 0);
		});
	Property(
		space, ctx, si, ep, "itempadding", osk::Value::T_INT, new osk::value::Int(space, 0), 0,
		[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
			   osk::Value* value) { SetItemPadding(space, ctx, si, ep, static_cast<osk::value::Int*>(value)->value); },
		[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
			SetItemPadding(space, ctx, si, ep, 0);
		});
	Property(
		space, ctx, si, ep, "value", osk::Value::T_STRING, new osk::value::String(space, ""), 0,
		[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
			   osk::Value* value) { SetValue(space, ctx, si, ep, static_cast<osk::value::String*>(value)->Text()); },
		[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
			// Unsetting asks for the empty value. Unless some item has that value, SetValue falls
			// back to the first item, so a filled list keeps a current one.
			SetValue(space, ctx, si, ep, "");
		});
	Property(
		space, ctx, si, ep, "items", osk::Value::T_ARRAY, new osk::value::Array(space, std::vector<osk::Value*>{}), 0,
		[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
			   osk::Value* value) {
			// A copy: building the items runs script code that may change the
			// array.
			const std::vector<osk::Value*> items = static_cast<osk::value::Array*>(value)->elements;
			SetItems(space, ctx, si, ep, items);
		},
		[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
			SetItems(space, ctx, si, ep, {});
		});
	Property(
		space, ctx, si, ep, "keyboard", osk::Value::T_BOOL, new osk::value::Bool(space, false), 0,
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&, osk::Value* value) {
			m_is_keyboard = static_cast<osk::value::Bool*>(value)->value;
		},
		[this](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
			m_is_keyboard = false;
		});
	AddEventType(input::EV_SELECT);
}

// The pointer stays good while the record is in m_choices. Clear ends its life, so it must not be
// kept across a call that may run script.
const ChoiceList::choice_t* ChoiceList::GetChoice(const std::string& value) const {
	const auto it = m_choices.find(value);
	return it == m_choices.end() ? nullptr : &it->second;
}

void ChoiceList::SetItemClass(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
	osk::ExecutionPointer& ep, const std::string& item_class) {
	if (item_class == m_item_class) {
		return;
	}
	m_item_class = item_class;
	auto* value = new osk::value::String(space, m_item_class);
	WithChildUpdatesHeld([&]() {
		for (const auto& it : m_values) {
			m_choices.at(it).element->WrapSet("class", value, space, ctx, si, ep);
		}
	});
}

// Height is only part of the step from one top to the next: no button is given a height here, and
// the sides don't depend on it.
void ChoiceList::SetItemHeight(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
	osk::ExecutionPointer& ep, const int64_t height) {
	if (height == m_item_height) {
		return;
	}
	m_item_height = height;
	Layout(space, ctx, si, ep, false);
}

void ChoiceList::SetItemPadding(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
	osk::ExecutionPointer& ep, const int64_t padding) {
	if (padding == m_item_padding) {
		return;
	}
	m_item_padding = padding;
	Layout(space, ctx, si, ep, true);
}

// Recomputes the tops of items that already exist. With padding 4 and height 10 they are 4, 18 and
// 32. AddItems places new buttons by the same sum, so the two must be changed together.
void ChoiceList::Layout(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep, bool with_sides) {
	WithChildUpdatesHeld([&]() {
		int64_t top = m_item_padding;
		for (const auto& value : m_values) {
			auto* button = m_choices.at(value).element;
			button->WrapSet("top", new osk::value::Int(space, top), space, ctx, si, ep);
			if (with_sides) {
				auto* padding = new osk::value::Int(space, m_item_padding);
				button->WrapSet("left", padding, space, ctx, si, ep);
				button->WrapSet("right", padding, space, ctx, si, ep);
			}
			top += m_item_padding + m_item_height;
		}
	});
}

void ChoiceList::SetItems(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const std::vector<osk::Value*>& items) {
	// Clear leaves m_value as it is, which the lookup below needs. With "b" held, new items a, b,
	// c keep b current, while items x, y make x current.
	if (!m_values.empty()) {
		Clear(space, ctx, si, ep);
	}
	// Each new item would re-lay the list, which looks at all the items
	// before it.
	WithChildUpdatesHeld([&]() { AddItems(space, ctx, si, ep, items); });
	if (m_values.empty()) {
		return;
	}
	const auto* choice = GetChoice(m_value);
	if (!choice) {
		m_value = m_values.front();
		choice = GetChoice(m_value);
	}
	SelectChoice(space, ctx, si, ep, *choice, false);
}

// Entries before a refused one stay in the list, but the error leaves SetItems before it selects
// anything, so none of them is current.
void ChoiceList::AddItems(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const std::vector<osk::Value*>& items) {
	int64_t top = m_item_padding;
	uint64_t index = 0;
	for (auto* item : items) {
		const auto* entry = item ? item->Deref() : nullptr;
		if (!entry || entry->type != osk::Value::T_ARRAY) {
			Fail(
				"Choicelist items are expected to be value-label pairs, got " +
					(entry ? entry->GetTypeString() + ": " + entry->ToString() : std::string("Undefined: undefined")),
				ctx, si, ep);
		}
		const auto& parts = static_cast<const osk::value::Array*>(entry)->elements;
		// Does no bounds check of its own: the size tests have to come first in the condition
		// below, where || stops before parts[1] of a one-element entry is read.
		const auto is_string = [&parts](size_t i) {
			return parts[i] && parts[i]->Deref()->type == osk::Value::T_STRING;
		};
		if (parts.size() < 2 || parts.size() > 3 || !is_string(0) || !is_string(1)) {
			Fail(
				"Choicelist items are expected to be pairs of two strings (value and label) (and optional style "
				"object), got: " +
					entry->ToString(),
				ctx, si, ep);
		}
		const auto& value = static_cast<const osk::value::String*>(parts[0]->Deref())->Text();
		auto* label = static_cast<osk::value::String*>(parts[1]->Deref());
		// The value is the key of m_choices and the way a press or a key finds its record, so two
		// items can't share one.
		if (m_choices.find(value) != m_choices.end()) {
			Fail("Choicelist duplicate value: " + value, ctx, si, ep);
		}
		auto* padding = new osk::value::Int(space, m_item_padding);
		auto* button = new Button(
			space, ctx, si, ep, GetUI(), this,
			{ { "class", new osk::value::String(space, m_item_class) },
			  { "text", label },
			  { "left", padding },
			  { "right", padding },
			  { "top", new osk::value::Int(space, top) } });
		// Stays outside the try: when a script error refuses the button's own properties, AddChild
		// has already destroyed it and filed nothing, so there is nothing to remove.
		AddChild(space, ctx, si, ep, button, true, false);
		try {
			button->Show();
			ForwardPropertyRenamed(space, ctx, si, ep, ITEMCOLOR, "color", button);
			if (auto* color = GetCurrentValue(ITEMCOLOR)) {
				button->WrapSet("color", color, space, ctx, si, ep);
			}
			// Applied last, so a style that names color or top wins over what the list gave the
			// button above. A later Layout sets the top again.
			if (parts.size() == 3) {
				const auto* style = parts[2] ? parts[2]->Deref() : nullptr;
				if (!style || style->type != osk::Value::T_OBJECT ||
					!static_cast<const osk::value::Object*>(style)->GetObjectClass().empty()) {
					Fail(
						"Choicelist items are expected to have style object as third element, got: " +
							(style ? style->ToString() : std::string("undefined")),
						ctx, si, ep);
				}
				// Not a copy: each value is read when its turn comes, so a
				// setter's script that changes the style object is seen.
				const auto properties = static_cast<const osk::value::Object*>(style)->GetProperties();
				// The loop walks the map as it was fetched before the first assignment, so script
				// that adds or removes entries of the style object can't disturb the iteration.
				for (const auto& [name, property] : properties) {
					button->WrapSet(name, property, space, ctx, si, ep);
				}
			}
		}
		catch (...) {
			// A refused entry is no item: its button goes, or it would stay
			// drawn as a child that no later items array clears.
			try {
				RemoveChild(space, ctx, si, ep, button, false);
			}
			catch (const osk::Exception&) {
				// The entry's own error is the one to report.
			}
			throw;
		}
		// Filed only after the checks and assignments that can refuse the entry. An unordered_map
		// keeps its elements in place when it grows, so m_current and other record pointers
		// survive later additions.
		m_choices.emplace(value, choice_t{ value, label->Text(), index, button });
		m_values.push_back(value);
		// The handler captures the value and looks the record up on each press, because the record
		// may be gone or replaced by then.
		button->On(
			space, ctx, si, ep, "mousedown",
			new osk::callable::Native(
				space, ctx,
				[this, value](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
							  osk::ExecutionPointer& ep, const std::vector<osk::Value*>&) -> osk::Value* {
					const auto* choice = GetChoice(value);
					if (choice) {
						// Pressing the current item changes nothing, but an owner's handler is
						// still called, with false for is_triggered. Without such a handler the
						// press is silent.
						if (!m_current || m_current->value != value) {
							SelectChoice(space, ctx, si, ep, *choice, true);
						}
						else if (on_select) {
							on_select(m_current->value, m_current->label, false);
						}
					}
					return new osk::value::Bool(space, true);
				}));
		// Has to match the position in m_values, since the arrow keys step from this index to a
		// neighbour there.
		index++;
		top += m_item_padding + m_item_height;
	}
}

void ChoiceList::SetValue(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const std::string& value) {
	if (!m_value.empty() && m_value == value) {
		return;
	}
	if (m_values.empty()) {
		return;
	}
	if (m_current && m_current->value == value) {
		return;
	}
	m_value = value;
	const auto* choice = GetChoice(m_value);
	if (!choice) {
		m_value = m_values.front();
		choice = GetChoice(m_value);
	}
	if (!choice) {
		Fail("Choicelist does not have value: " + m_value, ctx, si, ep);
	}
	SelectChoice(space, ctx, si, ep, *choice, false);
}

// The paths that make an item current meet here. The choice must be a record stored in m_choices,
// since its address is kept in m_current after the call.
void ChoiceList::SelectChoice(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const choice_t& choice, bool is_triggered) {
	if (m_current) {
		m_current->element->RemoveModifier(space, ctx, si, ep, CM_SELECTED);
	}
	m_current = &choice;
	m_value = choice.value;
	choice.element->AddModifier(space, ctx, si, ep, CM_SELECTED);
	UpdateProperty("value", new osk::value::String(space, m_value));
	// Copies: the handlers may replace the items, and with them the record.
	const std::string value = choice.value;
	// An owner's handler replaces the event: when it is set no select event is raised here, and it
	// is called for silent changes as well, told apart by is_triggered.
	if (on_select) {
		const std::string label = choice.label;
		on_select(value, label, is_triggered);
	}
	else if (is_triggered) {
		input::Event event;
		event.SetType(input::EV_SELECT);
		// Points at the local copy, which lives until ProcessEvent returns; WrapEvent turns it
		// into a script string.
		event.data.value = &value;
		// The call names Object's version to skip Container's, which would first offer the event
		// to the buttons.
		Object::ProcessEvent(space, ctx, si, ep, event);
	}
}

bool ChoiceList::ProcessEventImpl(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const input::Event& event) {
	// With the keyboard on and items present, any key press is reported as handled, whether or not
	// it moves the choice.
	const bool is_navigated = event.type == input::EV_KEY_DOWN && m_is_keyboard && !m_values.empty();
	if (is_navigated) {
		const auto code = event.data.key.code;
		const size_t last = m_values.size() - 1;
		std::optional<size_t> target;
		if (code == input::K_UP || code == input::K_KP_UP) {
			// Both ends stop rather than wrap. Of three items, down from index 2 gives min(3, 2) =
			// 2, which is already current, so nothing is selected or reported.
			target = m_current ? (m_current->index > 0 ? m_current->index - 1 : 0) : 0;
		}
		else if (code == input::K_DOWN || code == input::K_KP_DOWN) {
			target = m_current ? std::min<size_t>(m_current->index + 1, last) : last;
		}
		if (target) {
			const auto* choice = GetChoice(m_values[*target]);
			if (choice && choice != m_current) {
				SelectChoice(space, ctx, si, ep, *choice, true);
			}
		}
	}
	const bool result = Object::ProcessEventImpl(space, ctx, si, ep, event);
	return is_navigated || result;
}

void ChoiceList::WrapEvent(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
	const input::Event& event, properties_t& data) {
	if (event.type == input::EV_SELECT) {
		data.emplace("value", new osk::value::String(space, event.data.value ? *event.data.value : m_value));
		return;
	}
	Area::WrapEvent(space, ctx, si, ep, event, data);
}

void ChoiceList::Clear(
	gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	std::vector<Object*> buttons;
	for (const auto& value : m_values) {
		buttons.push_back(m_choices.at(value).element);
	}
	// The list is emptied before the buttons are removed, so script run by their handlers finds an
	// empty list and not records of destroyed buttons.
	m_values.clear();
	m_current = nullptr;
	m_choices.clear();
	// The list is cleared also when an item's handlers fail.
	std::exception_ptr error;
	try {
		RemoveChildren(space, ctx, si, ep, buttons);
	}
	catch (...) {
		error = std::current_exception();
	}
	Container::Clear(space, ctx, si, ep);
	if (error) {
		std::rethrow_exception(error);
	}
}

}  // namespace dom
}  // namespace ui
