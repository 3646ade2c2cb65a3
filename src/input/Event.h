#pragma once

#include <cstdint>
#include <string>

namespace input {

typedef uint32_t event_type_t;
static constexpr event_type_t EV_NONE = 0;
static constexpr event_type_t EV_MOUSE_MOVE = 1;
static constexpr event_type_t EV_MOUSE_OVER = 2;
static constexpr event_type_t EV_MOUSE_OUT = 3;
static constexpr event_type_t EV_MOUSE_DOWN = 4;
static constexpr event_type_t EV_MOUSE_UP = 5;
static constexpr event_type_t EV_MOUSE_SCROLL = 6;
static constexpr event_type_t EV_KEY_DOWN = 7;
static constexpr event_type_t EV_KEY_UP = 8;
static constexpr event_type_t EV_KEY_PRESS = 9;
static constexpr event_type_t EV_CLICK = 10;
static constexpr event_type_t EV_DOUBLE_CLICK = 11;
static constexpr event_type_t EV_ON = 12;
static constexpr event_type_t EV_OFF = 13;
static constexpr event_type_t EV_CHANGE = 14;
static constexpr event_type_t EV_SELECT = 15;
static constexpr event_type_t EV_INPUT = 16;
static constexpr event_type_t EV_RESIZE = 17;
static constexpr event_type_t EV_CONFIRM = 18;
static constexpr event_type_t EV_OFFCLICK = 19;
static constexpr event_type_t EV_MAX = EV_OFFCLICK;

typedef uint8_t event_flag_t;
static constexpr event_flag_t EF_NONE = 0;
static constexpr event_flag_t EF_MOUSE = 1;
static constexpr event_flag_t EF_KEYBOARD = 2;
// Events that interface elements make themselves (click, change, select, input).
static constexpr event_flag_t EF_ELEMENT = 4;

typedef uint8_t mouse_button_t;
static constexpr mouse_button_t MB_NONE = 0;
static constexpr mouse_button_t MB_LEFT = 1;
static constexpr mouse_button_t MB_RIGHT = 2;
static constexpr mouse_button_t MB_MIDDLE = 3;

typedef uint8_t key_modifier_t;
static constexpr key_modifier_t KM_NONE = 0;
static constexpr key_modifier_t KM_SHIFT = 1;
static constexpr key_modifier_t KM_CTRL = 2;
static constexpr key_modifier_t KM_ALT = 4;

typedef uint32_t key_code_t;
static constexpr key_code_t K_NONE = 0;
static constexpr key_code_t K_A = 1;  // K_A + n is the (n+1)-th letter, up to K_Z
static constexpr key_code_t K_Z = 26;
static constexpr key_code_t K_1 = 27;  // K_1 + n is digit n+1, up to K_9
static constexpr key_code_t K_9 = 35;
static constexpr key_code_t K_0 = 36;
static constexpr key_code_t K_LEFT = 37;
static constexpr key_code_t K_UP = 38;
static constexpr key_code_t K_RIGHT = 39;
static constexpr key_code_t K_DOWN = 40;
static constexpr key_code_t K_ENTER = 41;
static constexpr key_code_t K_SPACE = 42;
static constexpr key_code_t K_TAB = 43;
static constexpr key_code_t K_BACKSPACE = 44;
static constexpr key_code_t K_ESCAPE = 45;
static constexpr key_code_t K_GRAVE = 46;
static constexpr key_code_t K_PAGEUP = 47;
static constexpr key_code_t K_PAGEDOWN = 48;
static constexpr key_code_t K_HOME = 49;
static constexpr key_code_t K_END = 50;
static constexpr key_code_t K_INSERT = 51;
static constexpr key_code_t K_DELETE = 52;
static constexpr key_code_t K_KP_LEFT_DOWN = 53;
static constexpr key_code_t K_KP_DOWN = 54;
static constexpr key_code_t K_KP_RIGHT_DOWN = 55;
static constexpr key_code_t K_KP_LEFT = 56;
static constexpr key_code_t K_KP_CENTER = 57;
static constexpr key_code_t K_KP_RIGHT = 58;
static constexpr key_code_t K_KP_LEFT_UP = 59;
static constexpr key_code_t K_KP_UP = 60;
static constexpr key_code_t K_KP_RIGHT_UP = 61;
static constexpr key_code_t K_CTRL = 62;
static constexpr key_code_t K_ALT = 63;
static constexpr key_code_t K_SHIFT = 64;
static constexpr key_code_t K_MAX = K_SHIFT;

struct mouse_data_t {
	int64_t x;
	int64_t y;
	mouse_button_t button;
	int64_t scroll_y;  // wheel steps, positive away from the user
};

struct key_data_t {
	bool is_printable;  // key holds a character
	key_code_t code;
	char key;  // the character typed with the modifiers held, 0 for none
	key_modifier_t modifiers;
};

// Only the member of the event's own kind is meaningful.
union event_data_t {
	mouse_data_t mouse;
	key_data_t key;
	// The new text of an interface element; owned by whoever built the event.
	const std::string* value;
};

// One input or interface event. A plain record: it is filled in place and
// copied freely. Set the type only through SetType, which keeps the flags in
// step with it.
class Event {
public:
	void SetType(event_type_t type);

	// Both throw std::out_of_range for a value outside their table.
	const std::string& GetTypeStr() const;
	const std::string& GetKeyCodeStr() const;

	// For logs, e.g. "event::keydown( key=A keycode=A modifiers=SHIFT )".
	std::string ToString() const;

	event_data_t data = {};
	event_type_t type = EV_NONE;
	event_flag_t flags = EF_NONE;
};

}  // namespace input
