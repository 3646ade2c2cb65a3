#include "platform/MessageBox.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

bool IsSet(const char* name) {
	const char* value = std::getenv(name);
	return value && *value;
}

}  // namespace

bool ShowErrorMessageBox(const std::string& title, const std::string& text) {
	const char* suppress = std::getenv("TORVIN_NO_MESSAGE_BOX");
	if (suppress && std::strcmp(suppress, "1") == 0) {
		return false;
	}
	// Without a display the box could not appear; asking for one anyway
	// might start a dialog program that waits for nobody.
	if (!IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY")) {
		return false;
	}
	return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr) == 0;
}

}  // namespace platform
