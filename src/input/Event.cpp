/*
 * Sets an event's type with its matching flags, and turns types and key codes into names for logs.
 * The two name tables are indexed directly by the constants in the header, so ToString depends on
 * their order, and its lookups throw for values beyond them.
 */
#include "input/Event.h"

#include <stdexcept>

namespace input {

namespace {

// The order must match the EV_ constants: EV_CLICK is 10, so "click" sits at index 10. A name
// inserted in the middle shifts the later ones.
const std::string s_type_names[EV_MAX + 1] = {
	"",
	"mousemove",
	"mouseover",
	"mouseout",
	"mousedown",
	"mouseup",
	"mousescroll",
	"keydown",
	"keyup",
	"keypress",
	"click",
	"dblclick",
	"on",
	"off",
	"change",
	"select",
	"input",
	"resize",
	"confirm",
	"offclick",
};

const std::string s_key_code_names[K_MAX + 1] = {
	"",
	"A",
	"B",
	"C",
	"D",
	"E",
	"F",
	"G",
	"H",
	"I",
	"J",
	"K",
	"L",
	"M",
	"N",
	"O",
	"P",
	"Q",
	"R",
	"S",
	"T",
	"U",
	"V",
	"W",
	"X",
	"Y",
	"Z",
	"1",
	"2",
	"3",
	"4",
	"5",
	"6",
	"7",
	"8",
	"9",
	"0",
	"LEFT",
	"UP",
	"RIGHT",
	"DOWN",
	"ENTER",
	"SPACE",
	"TAB",
	"BACKSPACE",
	"ESCAPE",
	"GRAVE",
	"PAGEUP",
	"PAGEDOWN",
	"HOME",
	"END",
	"INSERT",
	"DELETE",
	"KP_LEFT_DOWN",
	"KP_DOWN",
	"KP_RIGHT_DOWN",
	"KP_LEFT",
	"KP_CENTER",
	"KP_RIGHT",
	"KP_LEFT_UP",
	"KP_UP",
	"KP_RIGHT_UP",
	"CTRL",
	"ALT",
	"SHIFT",
};

}  // namespace

void Event::SetType(const event_type_t type_) {
	type = type_;
	if (type >= EV_MOUSE_MOVE && type <= EV_MOUSE_SCROLL) {
		flags = EF_MOUSE;
	}
	else if (type == EV_KEY_DOWN || type == EV_KEY_UP) {
		flags = EF_KEYBOARD;
	}
	else if (type == EV_CLICK || (type >= EV_CHANGE && type <= EV_INPUT)) {
		// The range covers 14 to 16: change, select and input. EV_KEY_PRESS (9) and
		// EV_DOUBLE_CLICK (11) match no branch and end up with EF_NONE.
		flags = EF_ELEMENT;
	}
	else {
		flags = EF_NONE;
	}
}

// A value outside the table throws the error of a failed map lookup, which is
// what callers that guard these lookups catch.
const std::string& Event::GetTypeStr() const {
	if (type > EV_MAX) {
		throw std::out_of_range("unordered_map::at");
	}
	return s_type_names[type];
}

const std::string& Event::GetKeyCodeStr() const {
	if (data.key.code > K_MAX) {
		throw std::out_of_range("unordered_map::at");
	}
	return s_key_code_names[data.key.code];
}

std::string Event::ToString() const {
	std::string details;
	// The data is a union, so its key member is read only for a key-down; other types print no
	// details.
	if (type == EV_KEY_DOWN) {
		details = "key=";
		if (data.key.is_printable) {
			details += data.key.key;
		}
		details += " keycode=" + GetKeyCodeStr() + " modifiers=";
		bool first = true;
		const auto add_modifier = [&details, &first](const char* name) {
			if (!first) {
				details += ',';
			}
			details += name;
			first = false;
		};
		if (data.key.modifiers & KM_SHIFT) {
			add_modifier("SHIFT");
		}
		if (data.key.modifiers & KM_CTRL) {
			add_modifier("CTRL");
		}
		if (data.key.modifiers & KM_ALT) {
			add_modifier("ALT");
		}
	}
	return "event::" + GetTypeStr() + "( " + details + " )";
}

}  // namespace input
