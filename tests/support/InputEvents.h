#pragma once

#include <cstdint>

#include "input/Event.h"

namespace test {

// A mouse event at a window pixel.
inline input::Event MouseEvent(
	input::event_type_t type, int64_t x, int64_t y, input::mouse_button_t button = input::MB_NONE) {
	input::Event event;
	event.SetType(type);
	event.data.mouse.x = x;
	event.data.mouse.y = y;
	event.data.mouse.button = button;
	return event;
}

// A key pressed, printable when it types a character.
inline input::Event KeyEvent(
	input::key_code_t code, char key = 0, input::key_modifier_t modifiers = input::KM_NONE) {
	input::Event event;
	event.SetType(input::EV_KEY_DOWN);
	event.data.key = { key != 0, code, key, modifiers };
	return event;
}

}  // namespace test
