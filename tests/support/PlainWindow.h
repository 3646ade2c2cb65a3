// A window of one colour on the test's X display, with a connection of its
// own, as another program's window is: for what the display does with
// windows of several programs.
#pragma once

#include <cstdint>
#include <memory>

namespace test {

class PlainWindow {
public:
	enum class Colour { WHITE, BLACK };

	// Mapped at the display's top left corner, above the windows already
	// there. Marked as this process's window, as SDL marks a program's,
	// when `of_this_process` is set, so that XWindow::Find finds it.
	// Throws std::runtime_error without a display.
	PlainWindow(uint32_t width, uint32_t height, Colour colour, bool of_this_process);
	~PlainWindow();

	// Paints the whole window again, as a program draws its next frame,
	// and returns once the server has done so.
	void Draw();

private:
	struct Connection;
	std::unique_ptr<Connection> m_connection;
};

}  // namespace test
