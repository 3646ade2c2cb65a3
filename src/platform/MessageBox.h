#pragma once

#include <string>

namespace platform {

// Shows a modal error box with a single OK button and returns once it is
// closed. Skipped, returning false, without a display or when the
// environment sets TORVIN_NO_MESSAGE_BOX=1 (as every test does).
bool ShowErrorMessageBox(const std::string& title, const std::string& text);

}  // namespace platform
