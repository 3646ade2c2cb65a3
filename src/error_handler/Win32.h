#pragma once

#include "error_handler/ErrorHandler.h"

namespace error_handler {

// The handler of the program: prints the error's text, shows it in a message
// box where there is a display, and ends the process with exit code 1.
class Win32 : public ErrorHandler {
	TORVIN_CLASS(ErrorHandler, "Win32")

public:
	[[noreturn]] void HandleError(const std::runtime_error& error) override;
};

}  // namespace error_handler
