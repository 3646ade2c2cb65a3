/*
 * Opens its own X connection, creates one window filled by its background pixel and repaints it by
 * clearing. Each public step ends with XSync, so its requests have been processed by the server
 * when it returns.
 */
#include "support/PlainWindow.h"

#include <stdexcept>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

namespace test {

struct PlainWindow::Connection {
	Display* display = nullptr;
	Window window = 0;
	// Closing the connection also makes the server destroy the window, so it needs no separate
	// call.
	~Connection() {
		if (display) {
			XCloseDisplay(display);
		}
	}
};

PlainWindow::PlainWindow(uint32_t width, uint32_t height, Colour colour, bool of_this_process)
	: m_connection(std::make_unique<Connection>()) {
	Display* display = XOpenDisplay(nullptr);
	if (!display) {
		throw std::runtime_error("no X display (DISPLAY is not set or cannot be opened)");
	}
	// Stored at once, so the connection is closed by its owner if anything later throws.
	m_connection->display = display;
	const int screen = DefaultScreen(display);
	XSetWindowAttributes attributes;
	// Placed where asked, whatever window manager there is.
	attributes.override_redirect = True;
	attributes.background_pixel = colour == Colour::WHITE ? WhitePixel(display, screen) : BlackPixel(display, screen);
	m_connection->window = XCreateWindow(display, RootWindow(display, screen), 0, 0, width, height, 0,
		CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
	if (of_this_process) {
		// Xlib takes properties of format 32 as an array of long, even where long has 64 bits, so
		// a pid_t must not be passed directly.
		const long pid = getpid();
		XChangeProperty(display, m_connection->window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
			PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
	}
	XMapRaised(display, m_connection->window);
	XSync(display, False);
}

// Defined here, where Connection is complete, as unique_ptr needs to delete it.
PlainWindow::~PlainWindow() = default;

void PlainWindow::Draw() {
	XClearWindow(m_connection->display, m_connection->window);
	XSync(m_connection->display, False);
}

}  // namespace test
