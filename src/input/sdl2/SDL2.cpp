#include "input/sdl2/SDL2.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <array>

#include "engine/Engine.h"
#include "graphics/Graphics.h"
#include "input/Event.h"

namespace input {
namespace sdl2 {

namespace {

// The lookup covers scancodes up to the right alt key; all others have no code.
constexpr size_t KEY_CODES_SIZE = SDL_SCANCODE_RALT + 1;

constexpr std::array<key_code_t, KEY_CODES_SIZE> BuildKeyCodes() {
	std::array<key_code_t, KEY_CODES_SIZE> codes = {};
	for (key_code_t i = 0; i < 26; i++) {
		codes[SDL_SCANCODE_A + i] = K_A + i;
	}
	for (key_code_t i = 0; i < 9; i++) {
		codes[SDL_SCANCODE_1 + i] = K_1 + i;
	}
	codes[SDL_SCANCODE_0] = K_0;
	codes[SDL_SCANCODE_LEFT] = K_LEFT;
	codes[SDL_SCANCODE_UP] = K_UP;
	codes[SDL_SCANCODE_RIGHT] = K_RIGHT;
	codes[SDL_SCANCODE_DOWN] = K_DOWN;
	codes[SDL_SCANCODE_RETURN] = K_ENTER;
	codes[SDL_SCANCODE_SPACE] = K_SPACE;
	codes[SDL_SCANCODE_TAB] = K_TAB;
	codes[SDL_SCANCODE_BACKSPACE] = K_BACKSPACE;
	codes[SDL_SCANCODE_ESCAPE] = K_ESCAPE;
	codes[SDL_SCANCODE_GRAVE] = K_GRAVE;
	codes[SDL_SCANCODE_PAGEUP] = K_PAGEUP;
	codes[SDL_SCANCODE_PAGEDOWN] = K_PAGEDOWN;
	codes[SDL_SCANCODE_HOME] = K_HOME;
	codes[SDL_SCANCODE_END] = K_END;
	codes[SDL_SCANCODE_INSERT] = K_INSERT;
	codes[SDL_SCANCODE_DELETE] = K_DELETE;
	codes[SDL_SCANCODE_KP_1] = K_KP_LEFT_DOWN;
	codes[SDL_SCANCODE_KP_2] = K_KP_DOWN;
	codes[SDL_SCANCODE_KP_3] = K_KP_RIGHT_DOWN;
	codes[SDL_SCANCODE_KP_4] = K_KP_LEFT;
	codes[SDL_SCANCODE_KP_5] = K_KP_CENTER;
	codes[SDL_SCANCODE_KP_6] = K_KP_RIGHT;
	codes[SDL_SCANCODE_KP_7] = K_KP_LEFT_UP;
	codes[SDL_SCANCODE_KP_8] = K_KP_UP;
	codes[SDL_SCANCODE_KP_9] = K_KP_RIGHT_UP;
	codes[SDL_SCANCODE_LCTRL] = K_CTRL;
	codes[SDL_SCANCODE_RCTRL] = K_CTRL;
	codes[SDL_SCANCODE_LALT] = K_ALT;
	codes[SDL_SCANCODE_RALT] = K_ALT;
	codes[SDL_SCANCODE_LSHIFT] = K_SHIFT;
	codes[SDL_SCANCODE_RSHIFT] = K_SHIFT;
	return codes;
}

constexpr std::array<key_code_t, KEY_CODES_SIZE> s_key_codes = BuildKeyCodes();

key_code_t GetKeyCode(const SDL_Scancode scancode) {
	return (scancode >= 0 && static_cast<size_t>(scancode) < KEY_CODES_SIZE) ? s_key_codes[scancode] : K_NONE;
}

// The character a key types on a US layout. Any modifier but shift and the
// lock keys (ctrl, alt, GUI, mode) suppresses it, so shortcuts type nothing.
char GetKeyCharacter(const SDL_Keycode sym, const uint16_t mod) {
	if (mod & ~(KMOD_SHIFT | KMOD_NUM | KMOD_CAPS | KMOD_SCROLL)) {
		return 0;
	}
	const bool caps = mod & KMOD_CAPS;
	if (!(mod & KMOD_SHIFT)) {
		if (sym >= 'a' && sym <= 'z') {
			return caps ? static_cast<char>(sym - 'a' + 'A') : static_cast<char>(sym);
		}
		if ((sym >= '0' && sym <= ';') || sym == ' ' || sym == '\'' || sym == '-' || sym == '.' || sym == '/' ||
			sym == '=' || sym == '\\') {
			return static_cast<char>(sym);
		}
		return 0;
	}
	if (sym >= 'a' && sym <= 'z') {
		return caps ? static_cast<char>(sym) : static_cast<char>(sym - 'a' + 'A');
	}
	switch (sym) {
		case '\'': return '"';
		case '-': return '_';
		case '/': return '?';
		case '0': return ')';
		case '1': return '!';
		case '2': return '@';
		case '3': return '#';
		case '4': return '$';
		case '5': return '%';
		case '6': return '^';
		case '7': return '&';
		case '8': return '*';
		case '9': return '(';
		case ';': return ':';
		case '=': return '+';
		default: return 0;
	}
}

key_modifier_t GetModifiers(const uint16_t mod) {
	key_modifier_t modifiers = KM_NONE;
	if (mod & KMOD_SHIFT) {
		modifiers |= KM_SHIFT;
	}
	if (mod & KMOD_CTRL) {
		modifiers |= KM_CTRL;
	}
	if (mod & KMOD_ALT) {
		modifiers |= KM_ALT;
	}
	return modifiers;
}

uint16_t ClampWindowSize(const Sint32 value) {
	return static_cast<uint16_t>(std::clamp<Sint32>(value, 0, UINT16_MAX));
}

// Runs whenever SDL queues an event, on whichever thread queues it: it keeps
// only what Iterate handles. Typed text comes from the key events.
int SDLCALL EventFilter(void*, SDL_Event* event) {
	switch (event->type) {
		case SDL_QUIT:
		case SDL_WINDOWEVENT:
		case SDL_KEYDOWN:
		case SDL_KEYUP:
		case SDL_MOUSEMOTION:
		case SDL_MOUSEBUTTONDOWN:
		case SDL_MOUSEBUTTONUP:
		case SDL_MOUSEWHEEL:
			return 1;
		default:
			return 0;
	}
}

}  // namespace

void SDL2::Start() {
	Log("Initializing SDL2");
	// Without the event system nothing arrives and Iterate has nothing to do,
	// which is no reason to stop the program.
	SDL_Init(SDL_INIT_EVENTS);
	SDL_SetEventFilter(EventFilter, nullptr);
}

void SDL2::Stop() {
	Log("Deinitializing SDL2");
	SDL_Quit();
}

void SDL2::Iterate() {
	Event event;
	Event motion;
	SDL_Event sdl_event;
	while (SDL_PollEvent(&sdl_event)) {
		switch (sdl_event.type) {
			case SDL_QUIT:
				if (g_engine) {
					g_engine->ShutDown();
				}
				break;
			case SDL_WINDOWEVENT:
				if (sdl_event.window.event == SDL_WINDOWEVENT_RESIZED && g_engine && g_engine->GetGraphics()) {
					g_engine->GetGraphics()->ResizeWindow(
						ClampWindowSize(sdl_event.window.data1), ClampWindowSize(sdl_event.window.data2));
				}
				break;
			case SDL_MOUSEMOTION:
				m_last_mouse_x = sdl_event.motion.x;
				m_last_mouse_y = sdl_event.motion.y;
				motion.SetType(EV_MOUSE_MOVE);
				motion.data.mouse.x = sdl_event.motion.x;
				motion.data.mouse.y = sdl_event.motion.y;
				break;
			default:
				if (Translate(sdl_event, event)) {
					ProcessEvent(event);
				}
		}
	}
	if (motion.type != EV_NONE) {
		ProcessEvent(motion);
	}
}

bool SDL2::Translate(const SDL_Event& sdl_event, Event& event) {
	// Nothing of the previous event may show through in this one.
	event = Event();
	switch (sdl_event.type) {
		case SDL_KEYDOWN:
		case SDL_KEYUP: {
			// The state at the time of the key, not at the time of this pass:
			// shift released later in the same pass must not change the letter.
			const uint16_t mod = sdl_event.key.keysym.mod;
			const key_code_t code = GetKeyCode(sdl_event.key.keysym.scancode);
			const char key = GetKeyCharacter(sdl_event.key.keysym.sym, mod);
			if (code == K_NONE && key == 0) {
				return false;
			}
			event.SetType(sdl_event.type == SDL_KEYDOWN ? EV_KEY_DOWN : EV_KEY_UP);
			auto& data = event.data.key;
			data.is_printable = key != 0;
			data.code = code;
			data.key = key;
			data.modifiers = GetModifiers(mod);
			return true;
		}
		case SDL_MOUSEBUTTONDOWN:
		case SDL_MOUSEBUTTONUP: {
			const auto& button = sdl_event.button;
			if (button.type == SDL_MOUSEBUTTONDOWN) {
				// A release does not move the wheel's position: it stays where
				// the pointer last moved or pressed.
				m_last_mouse_x = button.x;
				m_last_mouse_y = button.y;
			}
			event.SetType(button.type == SDL_MOUSEBUTTONDOWN ? EV_MOUSE_DOWN : EV_MOUSE_UP);
			auto& data = event.data.mouse;
			data.button = MapButton(button.button);
			data.x = button.x;
			data.y = button.y;
			return true;
		}
		case SDL_MOUSEWHEEL: {
			event.SetType(EV_MOUSE_SCROLL);
			auto& data = event.data.mouse;
			data.x = m_last_mouse_x;
			data.y = m_last_mouse_y;
			data.scroll_y = sdl_event.wheel.y;
			return true;
		}
		default:
			return false;
	}
}

uint8_t SDL2::MapButton(const uint8_t sdl_button) const {
	switch (sdl_button) {
		case SDL_BUTTON_LEFT: return MB_LEFT;
		case SDL_BUTTON_MIDDLE: return MB_MIDDLE;
		case SDL_BUTTON_RIGHT: return MB_RIGHT;
		default:
			Log("unsupported mouse button " + std::to_string(sdl_button));
			return MB_NONE;
	}
}

std::string SDL2::GetClipboardText() {
	std::string result;
	char* text = SDL_GetClipboardText();
	if (text) {
		result = text;
		SDL_free(text);
	}
	return result;
}

}  // namespace sdl2
}  // namespace input
