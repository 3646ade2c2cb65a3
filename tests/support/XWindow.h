#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace test {

struct Pixel {
	uint8_t r, g, b;
};

// What a window showed, rows from the top.
struct Screenshot {
	uint32_t width = 0;
	uint32_t height = 0;
	std::vector<Pixel> pixels;

	// std::out_of_range outside the picture (an empty one: the window is
	// gone), so a test reads nothing past its end.
	const Pixel& At(uint32_t x, uint32_t y) const;
	bool operator==(const Screenshot& other) const;
};

// The top-level window of another process on the test's X display
// (DISPLAY): key and mouse events are sent to it as the X server would
// deliver them, and what it shows is read back from the server. A program
// under test is driven by its real input path this way.
class XWindow {
public:
	// Waits for a mapped top-level window of the process with this id;
	// throws std::runtime_error without a display or when none appears in
	// time.
	static std::unique_ptr<XWindow> Find(int pid, std::chrono::milliseconds timeout);
	~XWindow();

	// A key given by its X keysym name ("Escape", "Return", "Down", "a"),
	// pressed and released while the modifier keys named (such as
	// "Control_L") are held.
	void Key(const std::string& name, const std::vector<std::string>& modifiers = {});
	// Printable ASCII text, key by key, with shift held for the characters
	// that need it on the server's keyboard map (capitals, "_", ":").
	void Type(const std::string& text);
	// Positions in the window's own pixels.
	void Move(int x, int y);
	void Click(int x, int y);

	// Asks the server for a new size of the window, as a user dragging its
	// border would, with its top left corner moved to the display's, so that
	// the whole window stays on the display and can be captured; the
	// program hears of it as a resize of its window.
	void Resize(int width, int height);

	// Puts the window above the others on the display and gives it the
	// keyboard: what it draws next is what a capture reads, and the program
	// takes the keys sent to it.
	void Raise();

	Screenshot Capture() const;
	// Captures until one satisfies the condition and returns it; throws
	// std::runtime_error when none does within the timeout. An empty capture
	// (the window is unmapped or gone) is not given to the condition.
	Screenshot WaitFor(const std::function<bool(const Screenshot&)>& condition, std::chrono::milliseconds timeout,
		const std::string& what) const;

private:
	struct Connection;
	XWindow(std::unique_ptr<Connection> connection, unsigned long window);
	void SendKey(unsigned int keycode, bool press, unsigned int state);
	void SendButton(bool press);
	// The time stamp of the next key event sent.
	unsigned long NextTime();

	std::unique_ptr<Connection> m_connection;
	unsigned long m_window;
	int m_x = 0;
	int m_y = 0;
	unsigned long m_time = 0;
};

}  // namespace test
