#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "error_handler/Stdout.h"
#include "error_handler/Win32.h"
#include "platform/MessageBox.h"
#include "support/ChildOutput.h"

namespace {

TEST(ErrorHandlerTest, ClassPaths) {
	error_handler::Win32 win32;
	error_handler::Stdout stdout_handler;
	EXPECT_EQ(win32.GetNamespace(), "ErrorHandler::Win32::");
	EXPECT_EQ(win32.GetClassName(), "Win32");
	EXPECT_EQ(stdout_handler.GetNamespace(), "ErrorHandler::Stdout::");
	EXPECT_EQ(stdout_handler.GetClassName(), "Stdout");
}

// The handler of the program ends it: the text exactly, a line end, exit code
// 1, and no message box (forbidden here even under a display, where a box
// would hang the child).
TEST(ErrorHandlerTest, Win32PrintsTheTextAndExitsWithOne) {
	setenv("TORVIN_NO_MESSAGE_BOX", "1", 1);
	for (const std::string text : { "Something went wrong", "", "two\nlines" }) {
		test::ChildOutput out;
		EXPECT_EXIT(
			{
				out.Redirect();
				error_handler::Win32().HandleError(std::runtime_error(text));
			},
			::testing::ExitedWithCode(1), "");
		EXPECT_EQ(out.Read(), text + "\n");
	}
}

TEST(ErrorHandlerTest, StdoutPrintsWithPrefixAndRaisesTheSameText) {
	test::ChildOutput out;
	EXPECT_EXIT(
		{
			out.Redirect();
			try {
				error_handler::Stdout().HandleError(std::runtime_error("disk full"));
			}
			catch (const std::runtime_error& e) {
				std::exit(std::string(e.what()) == "disk full" ? 3 : 4);
			}
			std::exit(5);
		},
		::testing::ExitedWithCode(3), "");
	EXPECT_EQ(out.Read(), "FATAL ERROR: disk full\n");
}

TEST(ErrorHandlerTest, MessageBoxIsSkippedWhenSuppressedOrWithoutDisplay) {
	setenv("TORVIN_NO_MESSAGE_BOX", "1", 1);
	EXPECT_FALSE(platform::ShowErrorMessageBox("Application error", "text"));
	// Without the variable but also without any display, nothing is shown
	// either (and nothing waits).
	EXPECT_EXIT(
		{
			unsetenv("TORVIN_NO_MESSAGE_BOX");
			unsetenv("DISPLAY");
			unsetenv("WAYLAND_DISPLAY");
			std::exit(platform::ShowErrorMessageBox("Application error", "text") ? 1 : 0);
		},
		::testing::ExitedWithCode(0), "");
}

}  // namespace
