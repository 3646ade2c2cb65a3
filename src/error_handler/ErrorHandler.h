#pragma once

#include <stdexcept>

#include "common/Module.h"

namespace error_handler {

// Turns a runtime error that reached the top of the engine into the end of
// the program. It sits on the MAIN thread but does no work there.
class ErrorHandler : public common::Module {
	TORVIN_CLASS(common::Module, "ErrorHandler")

public:
	// Never returns normally: it either ends the process or raises the error
	// again.
	virtual void HandleError(const std::runtime_error& error) = 0;
};

}  // namespace error_handler
