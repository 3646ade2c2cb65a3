// What the whole-program tests read of a program's window, on the X display
// they share with each other's programs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>

#include "support/PlainWindow.h"
#include "support/XWindow.h"

namespace {

using namespace std::chrono_literals;
using test::PlainWindow;

// A window of another program laid over the program's, as another test's
// program maps one in the middle of the display or a program in full
// screen covers all of it, stays out of what the program's captures read.
TEST(WindowCaptureTest, AWindowOverTheProgramsStaysOutOfItsCaptures) {
	constexpr uint32_t kWidth = 64, kHeight = 48;
	PlainWindow program(kWidth, kHeight, PlainWindow::Colour::WHITE, true);
	const auto window = test::XWindow::Find(getpid(), 10s);
	// The program draws frame after frame, before and while the other
	// window covers it.
	program.Draw();
	const PlainWindow other(kWidth, kHeight, PlainWindow::Colour::BLACK, false);
	program.Draw();
	const auto shot = window->Capture();
	ASSERT_EQ(shot.width, kWidth);
	ASSERT_EQ(shot.height, kHeight);
	size_t black = 0;
	for (const auto& pixel : shot.pixels) {
		black += pixel.r == 0 && pixel.g == 0 && pixel.b == 0;
	}
	EXPECT_EQ(black, 0u) << "of " << shot.pixels.size() << " pixels";
}

}  // namespace
