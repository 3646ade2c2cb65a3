/*
 * Pins down the event record: which flags follow from a type, what types and key codes are called,
 * and how an event reads as text. The numbers are written out as literals, so renumbering a
 * constant or reordering a name table fails here. Names are looked up by number, and a number just
 * past the last known one must throw rather than give a wrong name.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "input/Event.h"

namespace {

using namespace input;

// Walks all types from 0 to 19. Flags are 1 for mouse events, 2 for keydown and keyup, 4 for
// click, change, select and input, and 0 for the rest; keypress has none although it concerns a
// key.
TEST(EventTest, SetTypeDerivesTheFlagsAndNamesTheType) {
	const struct {
		event_type_t type;
		const char* name;
		event_flag_t flags;
	} cases[] = {
		{ 0, "", 0 },
		{ 1, "mousemove", 1 },
		{ 2, "mouseover", 1 },
		{ 3, "mouseout", 1 },
		{ 4, "mousedown", 1 },
		{ 5, "mouseup", 1 },
		{ 6, "mousescroll", 1 },
		{ 7, "keydown", 2 },
		{ 8, "keyup", 2 },
		{ 9, "keypress", 0 },
		{ 10, "click", 4 },
		{ 11, "dblclick", 0 },
		{ 12, "on", 0 },
		{ 13, "off", 0 },
		{ 14, "change", 4 },
		{ 15, "select", 4 },
		{ 16, "input", 4 },
		{ 17, "resize", 0 },
		{ 18, "confirm", 0 },
		{ 19, "offclick", 0 },
	};
	Event event;
	for (const auto& c : cases) {
		event.SetType(EV_MOUSE_DOWN);  // the flags must not stick from before
		event.SetType(c.type);
		EXPECT_EQ(event.type, c.type);
		EXPECT_EQ(event.flags, c.flags) << c.type;
		EXPECT_EQ(event.GetTypeStr(), c.name);
	}
	// 20 is the first number without a name. SetType accepts it and clears the flags; only asking
	// for the name throws.
	event.SetType(20);
	EXPECT_EQ(event.flags, 0);
	EXPECT_THROW(event.GetTypeStr(), std::out_of_range);
}

TEST(EventTest, AFreshEventIsEmpty) {
	const Event event;
	EXPECT_EQ(event.type, EV_NONE);
	EXPECT_EQ(event.flags, EF_NONE);
	EXPECT_EQ(event.data.mouse.x, 0);
	EXPECT_EQ(event.data.mouse.y, 0);
	EXPECT_EQ(event.data.mouse.button, 0);
	EXPECT_EQ(event.data.mouse.scroll_y, 0);
}

// Digits run from 1 to 9 and then 0, so "0" has code 36, after "9" at 35, and not a place before
// "1".
TEST(EventTest, KeyCodeNames) {
	const struct {
		key_code_t code;
		const char* name;
	} cases[] = {
		{ 0, "" },
		{ 1, "A" },
		{ 26, "Z" },
		{ 27, "1" },
		{ 35, "9" },
		{ 36, "0" },
		{ 37, "LEFT" },
		{ 38, "UP" },
		{ 39, "RIGHT" },
		{ 40, "DOWN" },
		{ 41, "ENTER" },
		{ 42, "SPACE" },
		{ 43, "TAB" },
		{ 44, "BACKSPACE" },
		{ 45, "ESCAPE" },
		{ 46, "GRAVE" },
		{ 47, "PAGEUP" },
		{ 48, "PAGEDOWN" },
		{ 49, "HOME" },
		{ 50, "END" },
		{ 51, "INSERT" },
		{ 52, "DELETE" },
		{ 53, "KP_LEFT_DOWN" },
		{ 54, "KP_DOWN" },
		{ 55, "KP_RIGHT_DOWN" },
		{ 56, "KP_LEFT" },
		{ 57, "KP_CENTER" },
		{ 58, "KP_RIGHT" },
		{ 59, "KP_LEFT_UP" },
		{ 60, "KP_UP" },
		{ 61, "KP_RIGHT_UP" },
		{ 62, "CTRL" },
		{ 63, "ALT" },
		{ 64, "SHIFT" },
	};
	Event event;
	event.SetType(EV_KEY_DOWN);
	for (const auto& c : cases) {
		event.data.key.code = c.code;
		EXPECT_EQ(event.GetKeyCodeStr(), c.name) << c.code;
	}
	// The table above holds only A and Z of the letters; this fills in B (2) to Y (25), as in 'A'
	// + 2 - 1 = 'B'.
	for (key_code_t code = 2; code <= 25; code++) {
		event.data.key.code = code;
		EXPECT_EQ(event.GetKeyCodeStr(), std::string(1, static_cast<char>('A' + code - 1)));
	}
	// 64 is the last named code, so 65 is the first that must throw.
	event.data.key.code = 65;
	EXPECT_THROW(event.GetKeyCodeStr(), std::out_of_range);
}

TEST(EventTest, ToString) {
	const auto key = [](event_type_t type, bool printable, char ch, key_code_t code, key_modifier_t modifiers) {
		Event e;
		e.SetType(type);
		// The record's order is printable, code, character, modifiers, while the lambda takes the
		// character before the code.
		e.data.key = { printable, code, ch, modifiers };
		return e;
	};
	Event move;
	move.SetType(EV_MOUSE_MOVE);
	move.data.mouse = { 10, 20, 0, 0 };
	// Modifiers are listed as SHIFT, CTRL, ALT whatever order they were combined in. K_A + 16 is
	// 17, the code of Q. A missing character or code leaves its field empty.
	const struct {
		Event event;
		const char* text;
	} cases[] = {
		{ key(EV_KEY_DOWN, true, 'A', K_A, KM_SHIFT), "event::keydown( key=A keycode=A modifiers=SHIFT )" },
		{ key(EV_KEY_DOWN, true, 'q', K_A + 16, KM_NONE), "event::keydown( key=q keycode=Q modifiers= )" },
		{ key(EV_KEY_DOWN, false, 0, K_ESCAPE, KM_SHIFT | KM_CTRL | KM_ALT),
		  "event::keydown( key= keycode=ESCAPE modifiers=SHIFT,CTRL,ALT )" },
		{ key(EV_KEY_DOWN, false, 0, K_A, KM_CTRL | KM_ALT), "event::keydown( key= keycode=A modifiers=CTRL,ALT )" },
		{ key(EV_KEY_DOWN, true, '/', K_NONE, KM_NONE), "event::keydown( key=/ keycode= modifiers= )" },
		// Only key downs carry details.
		{ key(EV_KEY_UP, true, 'A', K_A, KM_SHIFT), "event::keyup(  )" },
		{ move, "event::mousemove(  )" },
		{ Event(), "event::(  )" },
	};
	for (const auto& c : cases) {
		EXPECT_EQ(c.event.ToString(), c.text);
	}
}

}  // namespace
