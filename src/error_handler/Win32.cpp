#include "error_handler/Win32.h"

#include <cstdlib>

#include "platform/MessageBox.h"
#include "util/LogHelper.h"

namespace error_handler {

void Win32::HandleError(const std::runtime_error& error) {
	util::LogHelper::Println(error.what());
	platform::ShowErrorMessageBox("Application error", error.what());
	// exit rather than abort, so handlers registered for a normal exit run.
	std::exit(1);
}

}  // namespace error_handler
