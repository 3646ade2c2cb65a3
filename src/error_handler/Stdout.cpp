/*
 * Prints the message prefixed, then throws it bare as a plain runtime_error, losing derived types.
 */
#include "error_handler/Stdout.h"

#include <string>

#include "util/LogHelper.h"

namespace error_handler {

void Stdout::HandleError(const std::runtime_error& error) {
	util::LogHelper::Println(std::string("FATAL ERROR: ") + error.what());
	throw std::runtime_error(error.what());
}

}  // namespace error_handler
