#pragma once

#include <cstdint>

#include "input/Input.h"

union SDL_Event;

namespace input {
namespace sdl2 {

// The input module on SDL2: owns SDL's event system (it starts first and
// quits SDL as a whole last), turns keyboard and mouse events into input
// events, and answers the window's quit and resize itself.
class SDL2 : public Input {
	TORVIN_CLASS(Input, "SDL2")

public:
	void Start() override;
	void Stop() override;
	// Offers every queued event, then at most one mouse move: the last
	// position of this pass.
	void Iterate() override;

	std::string GetClipboardText() override;

private:
	int32_t m_last_mouse_x = 0;
	int32_t m_last_mouse_y = 0;

	// Fills the event from a key or mouse event; false when nothing is to be
	// offered.
	bool Translate(const SDL_Event& sdl_event, Event& event);
	uint8_t MapButton(uint8_t sdl_button) const;
};

}  // namespace sdl2
}  // namespace input
