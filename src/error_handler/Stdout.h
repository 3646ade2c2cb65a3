#pragma once

#include "error_handler/ErrorHandler.h"

namespace error_handler {

// Reports the error on standard output and raises it again for the caller.
class Stdout : public ErrorHandler {
	TORVIN_CLASS(ErrorHandler, "Stdout")

public:
	[[noreturn]] void HandleError(const std::runtime_error& error) override;
};

}  // namespace error_handler
