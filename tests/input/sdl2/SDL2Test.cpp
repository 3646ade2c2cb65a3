/*
 * Feeds made-up SDL events through the SDL2 input module and checks the records it offers to
 * handlers. Events are pushed into SDL's own queue, one call to Iterate translates what is queued,
 * and a recording handler collects the results. Around this sits an engine with a windowless
 * graphics module, so that quit, resize and log lines can be observed as well. The module has to
 * be started before events are pushed, and stopping it quits SDL as a whole.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "input/Event.h"
#include "input/sdl2/SDL2.h"
#include "support/NullGraphics.h"

namespace {

using namespace input;

// A started input module inside an engine with a windowless graphics module;
// every event offered is recorded and passed on.
class SDL2Test : public ::testing::Test {
protected:
	// The engine gets only the input and graphics modules; the rest are null. The log listener is
	// attached before Start because a test below expects the start-up line as the first one
	// logged.
	void SetUp() override {
		m_engine = std::make_unique<Engine>(
			nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &m_input, &m_graphics, nullptr,
			nullptr, nullptr);
		m_engine->AddLogListener(this, [this](const std::string& line) {
			// The listener and Log() share this mutex, so lines may arrive from another thread
			// while a test reads them.
			std::lock_guard guard(m_log_mutex);
			m_log.push_back(line);
		});
		m_input.Start();
		// Being added first, this handler is the oldest: it records only what handlers added by a
		// test let through. Returning false keeps it from consuming anything.
		m_input.AddHandler(this, [this](const Event& e) {
			m_offered.push_back(e);
			return false;
		});
	}

	// The listener goes only after Stop, so the module's last line still has somewhere to go. It
	// must be removed before the fixture's log is destroyed.
	void TearDown() override {
		m_input.Stop();
		m_engine->RemoveLogListener(this);
	}

	// Runs one pass and gives what it offered.
	std::vector<Event> Pass() {
		// Dropping the previous pass's records means each result belongs to exactly one call of
		// Iterate.
		m_offered.clear();
		m_input.Iterate();
		return m_offered;
	}

	// SDL_PushEvent returns 1 when the event is queued, 0 when a filter drops it and a negative
	// number on error. Only queued events are accepted here. A failed ASSERT leaves this helper
	// but not the calling test.
	static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

	// Scancode and key symbol are set separately, so a test can pair them freely, for instance a
	// symbol with an unknown scancode to check the character alone. The modifier state is taken
	// from the argument, not from a real keyboard.
	static void PushKey(Uint32 type, SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod) {
		SDL_Event e = {};
		e.type = type;
		e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
		e.key.keysym.scancode = scancode;
		e.key.keysym.sym = sym;
		e.key.keysym.mod = mod;
		Push(e);
	}

	static void PushMotion(Sint32 x, Sint32 y) {
		SDL_Event e = {};
		e.type = SDL_MOUSEMOTION;
		e.motion.x = x;
		e.motion.y = y;
		Push(e);
	}

	static void PushButton(Uint32 type, Uint8 button, Sint32 x, Sint32 y) {
		SDL_Event e = {};
		e.type = type;
		e.button.button = button;
		e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
		e.button.x = x;
		e.button.y = y;
		Push(e);
	}

	static void PushWheel(Sint32 y) {
		SDL_Event e = {};
		e.type = SDL_MOUSEWHEEL;
		e.wheel.y = y;
		Push(e);
	}

	// For size events data1 is the width and data2 the height.
	static void PushWindow(Uint8 window_event, Sint32 data1, Sint32 data2) {
		SDL_Event e = {};
		e.type = SDL_WINDOWEVENT;
		e.window.event = window_event;
		e.window.data1 = data1;
		e.window.data2 = data2;
		Push(e);
	}

	// Returns a copy made under the lock, so callers can search it without holding the mutex.
	std::vector<std::string> Log() {
		std::lock_guard guard(m_log_mutex);
		return m_log;
	}

	// The starting size, which the resize test expects to stay until a real resize arrives.
	test::NullGraphics m_graphics{ 1024, 768 };
	sdl2::SDL2 m_input;
	// Declared after the modules it points to, so it is destroyed before them.
	std::unique_ptr<Engine> m_engine;
	std::vector<Event> m_offered;
	std::mutex m_log_mutex;
	std::vector<std::string> m_log;
};

// One key press and its expected record. Scancode, sym and mod go into the SDL event; code, key
// and modifiers are what must come out, with key 0 meaning no character.
struct KeyCase {
	const char* name;
	SDL_Scancode scancode;
	SDL_Keycode sym;
	Uint16 mod;
	key_code_t code;
	char key;
	key_modifier_t modifiers;
};

// Expected modifiers are a sum of 1 for shift, 2 for ctrl and 4 for alt, the left and right keys
// counting the same: right ctrl with shift gives 3. Ctrl and alt suppress the character but keep
// the code. Caps lock inverts shift for letters, so with both held the character is lower case
// again, while the modifier still reads shift.
TEST_F(SDL2Test, KeyEventsGiveTheirRecords) {
	const KeyCase cases[] = {
		{ "a", SDL_SCANCODE_A, 'a', KMOD_NONE, 1, 'a', 0 },
		{ "z", SDL_SCANCODE_Z, 'z', KMOD_NONE, 26, 'z', 0 },
		{ "shift+a", SDL_SCANCODE_A, 'a', KMOD_LSHIFT, 1, 'A', 1 },
		{ "right shift+q", SDL_SCANCODE_Q, 'q', KMOD_RSHIFT, 17, 'Q', 1 },
		{ "caps lock a", SDL_SCANCODE_A, 'a', KMOD_CAPS, 1, 'A', 0 },
		{ "caps lock shift+a", SDL_SCANCODE_A, 'a', KMOD_CAPS | KMOD_LSHIFT, 1, 'a', 1 },
		{ "num lock a", SDL_SCANCODE_A, 'a', KMOD_NUM, 1, 'a', 0 },
		{ "scroll lock a", SDL_SCANCODE_A, 'a', KMOD_SCROLL, 1, 'a', 0 },
		{ "ctrl+a", SDL_SCANCODE_A, 'a', KMOD_LCTRL, 1, 0, 2 },
		{ "right ctrl+shift+a", SDL_SCANCODE_A, 'a', KMOD_RCTRL | KMOD_LSHIFT, 1, 0, 3 },
		{ "alt+a", SDL_SCANCODE_A, 'a', KMOD_RALT, 1, 0, 4 },
		{ "ctrl+alt+shift+x", SDL_SCANCODE_X, 'x', KMOD_LCTRL | KMOD_LALT | KMOD_RSHIFT, 24, 0, 7 },
		// GUI and mode suppress the character without being a modifier bit.
		{ "gui+a", SDL_SCANCODE_A, 'a', KMOD_LGUI, 1, 0, 0 },
		{ "mode+a", SDL_SCANCODE_A, 'a', KMOD_MODE, 1, 0, 0 },
		{ "1", SDL_SCANCODE_1, '1', KMOD_NONE, 27, '1', 0 },
		{ "shift+9", SDL_SCANCODE_9, '9', KMOD_LSHIFT, 35, '(', 1 },
		{ "0", SDL_SCANCODE_0, '0', KMOD_NONE, 36, '0', 0 },
		{ "shift+0", SDL_SCANCODE_0, '0', KMOD_LSHIFT, 36, ')', 1 },
		{ "space", SDL_SCANCODE_SPACE, ' ', KMOD_NONE, 42, ' ', 0 },
		{ "shift+space", SDL_SCANCODE_SPACE, ' ', KMOD_LSHIFT, 42, 0, 1 },
		{ "slash, no code", SDL_SCANCODE_SLASH, '/', KMOD_NONE, 0, '/', 0 },
		{ "shift+slash", SDL_SCANCODE_SLASH, '/', KMOD_LSHIFT, 0, '?', 1 },
		{ "enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, 41, 0, 0 },
		{ "tab", SDL_SCANCODE_TAB, SDLK_TAB, KMOD_NONE, 43, 0, 0 },
		{ "backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_NONE, 44, 0, 0 },
		{ "escape", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, 45, 0, 0 },
		{ "grave", SDL_SCANCODE_GRAVE, '`', KMOD_NONE, 46, 0, 0 },
		{ "left", SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_NONE, 37, 0, 0 },
		{ "up", SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE, 38, 0, 0 },
		{ "right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_NONE, 39, 0, 0 },
		{ "down", SDL_SCANCODE_DOWN, SDLK_DOWN, KMOD_NONE, 40, 0, 0 },
		{ "page up", SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, KMOD_NONE, 47, 0, 0 },
		{ "page down", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, KMOD_NONE, 48, 0, 0 },
		{ "home", SDL_SCANCODE_HOME, SDLK_HOME, KMOD_NONE, 49, 0, 0 },
		{ "end", SDL_SCANCODE_END, SDLK_END, KMOD_NONE, 50, 0, 0 },
		{ "insert", SDL_SCANCODE_INSERT, SDLK_INSERT, KMOD_NONE, 51, 0, 0 },
		{ "delete", SDL_SCANCODE_DELETE, SDLK_DELETE, KMOD_NONE, 52, 0, 0 },
		{ "keypad 1", SDL_SCANCODE_KP_1, SDLK_KP_1, KMOD_NUM, 53, 0, 0 },
		{ "keypad 2", SDL_SCANCODE_KP_2, SDLK_KP_2, KMOD_NONE, 54, 0, 0 },
		{ "keypad 3", SDL_SCANCODE_KP_3, SDLK_KP_3, KMOD_NONE, 55, 0, 0 },
		{ "keypad 4", SDL_SCANCODE_KP_4, SDLK_KP_4, KMOD_NONE, 56, 0, 0 },
		{ "keypad 5", SDL_SCANCODE_KP_5, SDLK_KP_5, KMOD_NONE, 57, 0, 0 },
		{ "keypad 6", SDL_SCANCODE_KP_6, SDLK_KP_6, KMOD_NONE, 58, 0, 0 },
		{ "keypad 7", SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_NONE, 59, 0, 0 },
		{ "keypad 8", SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NONE, 60, 0, 0 },
		{ "keypad 9", SDL_SCANCODE_KP_9, SDLK_KP_9, KMOD_NONE, 61, 0, 0 },
		{ "left ctrl", SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL, 62, 0, 2 },
		{ "right ctrl", SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_RCTRL, 62, 0, 2 },
		{ "left alt", SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT, 63, 0, 4 },
		{ "right alt", SDL_SCANCODE_RALT, SDLK_RALT, KMOD_RALT, 63, 0, 4 },
		{ "left shift", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, 64, 0, 1 },
		{ "right shift", SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, KMOD_RSHIFT, 64, 0, 1 },
		// Beyond the scancode table a key can still type its character.
		{ "scancode past the table", static_cast<SDL_Scancode>(300), 'q', KMOD_NONE, 0, 'q', 0 },
	};
	// A release must give the same record as the press, apart from the type.
	for (const auto type : { SDL_KEYDOWN, SDL_KEYUP }) {
		for (const auto& c : cases) {
			SCOPED_TRACE(c.name);
			PushKey(type, c.scancode, c.sym, c.mod);
			// One pass per case ties each record to its key and shows that one SDL event gives
			// exactly one record.
			const auto offered = Pass();
			ASSERT_EQ(offered.size(), 1u);
			const auto& e = offered[0];
			EXPECT_EQ(e.type, type == SDL_KEYDOWN ? EV_KEY_DOWN : EV_KEY_UP);
			EXPECT_EQ(e.flags, EF_KEYBOARD);
			EXPECT_EQ(e.data.key.code, c.code);
			EXPECT_EQ(e.data.key.key, c.key);
			// The printable flag and the character must agree: the flag is set exactly when the
			// character is not 0.
			EXPECT_EQ(e.data.key.is_printable, c.key != 0);
			EXPECT_EQ(e.data.key.modifiers, c.modifiers);
		}
	}
}

// An event is worth offering if it has a code or a character. These have neither, so handlers
// never see them. Slash types a character by itself, but ctrl suppresses it and slash has no code,
// so nothing is left. The last three columns are not read here.
TEST_F(SDL2Test, KeysWithNeitherCodeNorCharacterOfferNothing) {
	const KeyCase cases[] = {
		{ "comma", SDL_SCANCODE_COMMA, ',', KMOD_NONE, 0, 0, 0 },
		{ "left bracket", SDL_SCANCODE_LEFTBRACKET, '[', KMOD_NONE, 0, 0, 0 },
		{ "shift+period", SDL_SCANCODE_PERIOD, '.', KMOD_LSHIFT, 0, 0, 0 },
		{ "shift+backslash", SDL_SCANCODE_BACKSLASH, '\\', KMOD_LSHIFT, 0, 0, 0 },
		{ "ctrl+slash", SDL_SCANCODE_SLASH, '/', KMOD_LCTRL, 0, 0, 0 },
		{ "F1", SDL_SCANCODE_F1, SDLK_F1, KMOD_NONE, 0, 0, 0 },
		{ "F12", SDL_SCANCODE_F12, SDLK_F12, KMOD_NONE, 0, 0, 0 },
		{ "keypad 0", SDL_SCANCODE_KP_0, SDLK_KP_0, KMOD_NUM, 0, 0, 0 },
		{ "left gui", SDL_SCANCODE_LGUI, SDLK_LGUI, KMOD_LGUI, 0, 0, 0 },
		{ "right gui", SDL_SCANCODE_RGUI, SDLK_RGUI, KMOD_RGUI, 0, 0, 0 },
		{ "unknown", SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN, KMOD_NONE, 0, 0, 0 },
	};
	for (const auto& c : cases) {
		PushKey(SDL_KEYDOWN, c.scancode, c.sym, c.mod);
		PushKey(SDL_KEYUP, c.scancode, c.sym, c.mod);
		EXPECT_TRUE(Pass().empty()) << c.name;
	}
}

// Every character a key symbol can type, without and with shift. Symbols are
// pushed without a scancode code, so exactly the ones that type something are
// offered.
TEST_F(SDL2Test, CharacterTable) {
	// Space, period, colon and backslash are only in this string, so they type something without
	// shift and nothing with it.
	const std::string plain = " '-./0123456789:;=\\abcdefghijklmnopqrstuvwxyz";
	// This string and the next are paired by position: index 3 holds '0' here and ')' there. An
	// insertion in one needs the same insertion in the other; the length check catches only a
	// missing partner.
	const std::string shifted_from = "'-/0123456789;=abcdefghijklmnopqrstuvwxyz";
	const std::string shifted_to = "\"_?)!@#$%^&*(:+ABCDEFGHIJKLMNOPQRSTUVWXYZ";
	ASSERT_EQ(shifted_from.size(), shifted_to.size());
	for (const bool shift : { false, true }) {
		SCOPED_TRACE(shift ? "shift" : "no shift");
		std::string expected;
		// Pushes all 256 symbols before a single pass and builds the expected text in the same
		// order. Symbols outside the strings add nothing to it, so one that wrongly types a
		// character makes the texts differ.
		for (SDL_Keycode sym = 0; sym < 256; sym++) {
			PushKey(SDL_KEYDOWN, SDL_SCANCODE_UNKNOWN, sym, shift ? KMOD_LSHIFT : KMOD_NONE);
			if (!shift && plain.find(static_cast<char>(sym)) != std::string::npos && sym != 0) {
				expected += static_cast<char>(sym);
			}
			const auto pos = shifted_from.find(static_cast<char>(sym));
			if (shift && pos != std::string::npos && sym != 0) {
				expected += shifted_to[pos];
			}
		}
		// Joining the typed characters checks presence, order and duplicates in a single
		// comparison.
		std::string typed;
		for (const auto& e : Pass()) {
			EXPECT_TRUE(e.data.key.is_printable);
			EXPECT_EQ(e.data.key.code, K_NONE);
			typed += e.data.key.key;
		}
		EXPECT_EQ(typed, expected);
	}
}

// All six events go through one pass and must come out in the order they were pushed. Wheel
// records carry no button, and their scroll amount keeps its sign.
TEST_F(SDL2Test, MouseButtonsAndWheel) {
	PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20);
	PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 30, 40);
	// The wheel reports the position of the last press, not of the release.
	PushWheel(2);
	PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 1, 2);
	PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 3, 4);
	// Follows a press at 1, 2 and a release at 3, 4, so the expected position is 1, 2 again.
	PushWheel(-1);
	const auto offered = Pass();
	const struct {
		event_type_t type;
		int64_t x, y;
		mouse_button_t button;
		int64_t scroll_y;
	} expected[] = {
		{ EV_MOUSE_DOWN, 10, 20, MB_LEFT, 0 },
		{ EV_MOUSE_UP, 30, 40, MB_LEFT, 0 },
		{ EV_MOUSE_SCROLL, 10, 20, MB_NONE, 2 },
		{ EV_MOUSE_DOWN, 1, 2, MB_MIDDLE, 0 },
		{ EV_MOUSE_UP, 3, 4, MB_RIGHT, 0 },
		{ EV_MOUSE_SCROLL, 1, 2, MB_NONE, -1 },
	};
	// Stops here on a wrong count, since the loop indexes both lists together.
	ASSERT_EQ(offered.size(), std::size(expected));
	for (size_t i = 0; i < offered.size(); i++) {
		SCOPED_TRACE(i);
		const auto& e = offered[i];
		EXPECT_EQ(e.type, expected[i].type);
		EXPECT_EQ(e.flags, EF_MOUSE);
		EXPECT_EQ(e.data.mouse.x, expected[i].x);
		EXPECT_EQ(e.data.mouse.y, expected[i].y);
		EXPECT_EQ(e.data.mouse.button, expected[i].button);
		EXPECT_EQ(e.data.mouse.scroll_y, expected[i].scroll_y);
	}
}

// A button without a counterpart is not dropped: the press is still offered with its position, and
// only the button is left as none.
TEST_F(SDL2Test, UnsupportedMouseButtonIsLoggedAndOfferedWithoutButton) {
	PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 5, 6);
	const auto offered = Pass();
	ASSERT_EQ(offered.size(), 1u);
	EXPECT_EQ(offered[0].type, EV_MOUSE_DOWN);
	EXPECT_EQ(offered[0].data.mouse.button, MB_NONE);
	EXPECT_EQ(offered[0].data.mouse.x, 5);
	// The log prefix contains the module's object id, which is read at run time rather than
	// assumed. SDL numbers the X1 button 4.
	const std::string line = "<Input::SDL2::#" + std::to_string(m_input.GetObjectId()) + "> unsupported mouse button 4";
	const auto log = Log();
	// Searches the whole log, because the start-up line is in it too.
	EXPECT_NE(std::find(log.begin(), log.end(), line), log.end());
}

// Ten motions are mixed with two other events, yet only three records come out. The single move
// holds the last position pushed, negative x included, and comes last even though the first motion
// was queued before the key.
TEST_F(SDL2Test, MouseMovesAreCoalescedIntoOneAfterTheOtherEvents) {
	PushMotion(1, 1);
	PushKey(SDL_KEYDOWN, SDL_SCANCODE_A, 'a', KMOD_NONE);
	for (int i = 2; i <= 9; i++) {
		PushMotion(i * 10, i * 20);
	}
	PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 500, 500);
	PushMotion(-5, 700);
	auto offered = Pass();
	ASSERT_EQ(offered.size(), 3u);
	EXPECT_EQ(offered[0].type, EV_KEY_DOWN);
	EXPECT_EQ(offered[1].type, EV_MOUSE_UP);
	EXPECT_EQ(offered[2].type, EV_MOUSE_MOVE);
	EXPECT_EQ(offered[2].flags, EF_MOUSE);
	EXPECT_EQ(offered[2].data.mouse.x, -5);
	EXPECT_EQ(offered[2].data.mouse.y, 700);
	EXPECT_EQ(offered[2].data.mouse.button, MB_NONE);

	// A pass without motion offers no move, and the wheel takes the last
	// moved position.
	PushWheel(1);
	offered = Pass();
	ASSERT_EQ(offered.size(), 1u);
	EXPECT_EQ(offered[0].type, EV_MOUSE_SCROLL);
	EXPECT_EQ(offered[0].data.mouse.x, -5);
	EXPECT_EQ(offered[0].data.mouse.y, 700);
	// The wheel pass emptied the queue, and the remembered position alone does not produce another
	// move.
	EXPECT_TRUE(Pass().empty());
}

// Quit is handled inside the module: it asks the engine to shut down, and handlers get no record
// of it.
TEST_F(SDL2Test, QuitShutsTheEngineDownAndOffersNothing) {
	EXPECT_FALSE(m_engine->IsShuttingDown());
	SDL_Event e = {};
	e.type = SDL_QUIT;
	Push(e);
	EXPECT_TRUE(Pass().empty());
	EXPECT_TRUE(m_engine->IsShuttingDown());
}

TEST_F(SDL2Test, ResizeReachesTheGraphicsModule) {
	float ratio = 0.0f;
	// The handler writes to a local variable while the graphics module belongs to the fixture, so
	// it is removed at the end of the test.
	m_graphics.AddOnWindowResizeHandler(this, [&ratio](float r) { ratio = r; });
	// Moved and size-changed events carry plausible sizes but must not change the window size;
	// only a resized event does.
	PushWindow(SDL_WINDOWEVENT_MOVED, 800, 600);
	PushWindow(SDL_WINDOWEVENT_SIZE_CHANGED, 640, 480);
	EXPECT_TRUE(Pass().empty());
	EXPECT_EQ(m_graphics.GetWindowWidth(), 1024);
	EXPECT_EQ(m_graphics.GetWindowHeight(), 768);

	PushWindow(SDL_WINDOWEVENT_RESIZED, 800, 400);
	EXPECT_TRUE(Pass().empty());
	EXPECT_EQ(m_graphics.GetWindowWidth(), 800);
	EXPECT_EQ(m_graphics.GetWindowHeight(), 400);
	// The ratio is height over width: 400 / 800 = 0.5.
	EXPECT_FLOAT_EQ(ratio, 0.5f);

	// Sizes the graphics module cannot hold are clamped, never wrapped.
	PushWindow(SDL_WINDOWEVENT_RESIZED, 70000, 300);
	// Cut down to 16 bits, 70000 would become 70000 - 65536 = 4464; the expected width is the
	// limit, 65535. The height fits and is kept as it is.
	Pass();
	EXPECT_EQ(m_graphics.GetWindowWidth(), 65535);
	EXPECT_EQ(m_graphics.GetWindowHeight(), 300);
	m_graphics.RemoveOnWindowResizeHandler(this);
}

// Unwanted types must be refused on entry to the queue, not just skipped during a pass.
TEST_F(SDL2Test, FilterDropsWhatIsNotHandled) {
	SDL_Event e = {};
	for (const Uint32 type : { (Uint32)SDL_TEXTINPUT, (Uint32)SDL_TEXTEDITING, (Uint32)SDL_USEREVENT,
							   (Uint32)SDL_JOYBUTTONDOWN, (Uint32)SDL_FINGERDOWN, (Uint32)SDL_DROPFILE }) {
		e.type = type;
		// Calls SDL directly because the Push helper insists on 1, while here 0, meaning filtered,
		// is the wanted result.
		EXPECT_EQ(SDL_PushEvent(&e), 0) << type;
	}
	// With a null buffer and SDL_PEEKEVENT this only counts queued events and removes none.
	EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 0);
}

TEST_F(SDL2Test, NewestHandlerConsumesFirst) {
	// A console-like handler added last takes the grave key and nothing else.
	std::vector<Event> console;
	// Only its address is used, as an owner key distinct from the fixture.
	int owner = 0;
	m_input.AddHandler(&owner, [&console](const Event& e) {
		console.push_back(e);
		return e.type == EV_KEY_DOWN && e.data.key.code == K_GRAVE && e.data.key.modifiers == KM_NONE;
	});
	// Three variations of the same key: the plain press is consumed, while the press with shift
	// and the release pass on to the fixture's older handler.
	PushKey(SDL_KEYDOWN, SDL_SCANCODE_GRAVE, '`', KMOD_NONE);
	PushKey(SDL_KEYDOWN, SDL_SCANCODE_GRAVE, '`', KMOD_LSHIFT);
	PushKey(SDL_KEYUP, SDL_SCANCODE_GRAVE, '`', KMOD_NONE);
	const auto offered = Pass();
	ASSERT_EQ(console.size(), 3u);
	ASSERT_EQ(offered.size(), 2u);
	EXPECT_EQ(offered[0].data.key.modifiers, KM_SHIFT);
	EXPECT_EQ(offered[1].type, EV_KEY_UP);
	// The handler refers to the local console list, so it has to go before that list does.
	m_input.RemoveHandler(&owner);
}

// Follows one key press from the SDL event to its text form, showing that the module fills each
// field that ToString prints.
TEST_F(SDL2Test, KeyRecordReadsAsText) {
	PushKey(SDL_KEYDOWN, SDL_SCANCODE_A, 'a', KMOD_LSHIFT);
	const auto offered = Pass();
	ASSERT_EQ(offered.size(), 1u);
	EXPECT_EQ(offered[0].ToString(), "event::keydown( key=A keycode=A modifiers=SHIFT )");
}

TEST_F(SDL2Test, ClipboardText) {
	// Without video SDL has no clipboard.
	EXPECT_EQ(m_input.GetClipboardText(), "");
	// Starts video on top of the running event system, since the clipboard belongs to SDL's video
	// part.
	ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
	EXPECT_EQ(m_input.GetClipboardText(), "");
	ASSERT_EQ(SDL_SetClipboardText("pasted text"), 0) << SDL_GetError();
	EXPECT_EQ(m_input.GetClipboardText(), "pasted text");
	// Stop quits SDL as a whole, video included.
}

TEST_F(SDL2Test, StartAndStopAreLoggedUnderTheClassPath) {
	EXPECT_EQ(m_input.GetNamespace(), "Input::SDL2::");
	EXPECT_EQ(m_input.GetClassName(), "SDL2");
	m_input.Stop();
	// SDL_WasInit(0) returns the mask of all running subsystems, so 0 means nothing of SDL is left
	// up.
	EXPECT_EQ(SDL_WasInit(0), 0u);
	// Shows that a stopped module can be started again, and leaves it running for the Stop in
	// TearDown.
	m_input.Start();
	const std::string prefix = "<Input::SDL2::#" + std::to_string(m_input.GetObjectId()) + "> ";
	// Compares the complete log: the first line comes from SetUp's Start, the other two from the
	// Stop and Start above. Any additional line would fail the test.
	EXPECT_EQ(Log(), (std::vector<std::string>{ prefix + "Initializing SDL2", prefix + "Deinitializing SDL2",
												prefix + "Initializing SDL2" }));
	EXPECT_NE(SDL_WasInit(SDL_INIT_EVENTS), 0u);
}

}  // namespace
