#include "support/XWindow.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/Xutil.h>
#include <X11/extensions/composite.h>
#include <X11/extensions/compositeproto.h>
#include <X11/keysym.h>
// Xlib's interface for extensions defines these for C.
#undef min
#undef max

namespace test {

bool Screenshot::operator==(const Screenshot& other) const {
	static_assert(sizeof(Pixel) == 3, "pixels are compared as bytes");
	return width == other.width && height == other.height &&
		(pixels.empty() || std::memcmp(pixels.data(), other.pixels.data(), pixels.size() * sizeof(Pixel)) == 0);
}

const Pixel& Screenshot::At(uint32_t x, uint32_t y) const {
	if (x >= width || y >= height) {
		throw std::out_of_range("no pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") in a screenshot of " +
			std::to_string(width) + "x" + std::to_string(height));
	}
	return pixels[static_cast<size_t>(y) * width + x];
}

struct XWindow::Connection {
	Display* display = nullptr;
	~Connection() {
		if (display) {
			XCloseDisplay(display);
		}
	}
};

namespace {

bool HasPid(Display* display, Window window, Atom pid_atom, int pid) {
	Atom type = None;
	int format = 0;
	unsigned long count = 0, after = 0;
	unsigned char* data = nullptr;
	bool found = false;
	if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
			&data) == Success &&
		data) {
		found = format == 32 && count == 1 && static_cast<int>(*reinterpret_cast<unsigned long*>(data)) == pid;
		XFree(data);
	}
	return found;
}

Window FindWindowOf(Display* display, int pid) {
	const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
	Window root = 0, parent = 0;
	Window* children = nullptr;
	unsigned int count = 0;
	Window found = 0;
	if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
		for (unsigned int i = 0; i < count && !found; i++) {
			XWindowAttributes attributes;
			if (HasPid(display, children[i], pid_atom, pid) && XGetWindowAttributes(display, children[i], &attributes) &&
				attributes.map_state == IsViewable) {
				found = children[i];
			}
		}
		XFree(children);
	}
	return found;
}

unsigned int ModifierMask(KeySym keysym) {
	switch (keysym) {
		case XK_Shift_L:
		case XK_Shift_R:
			return ShiftMask;
		case XK_Control_L:
		case XK_Control_R:
			return ControlMask;
		case XK_Alt_L:
		case XK_Alt_R:
			return Mod1Mask;
		default:
			return 0;
	}
}

// How far a colour channel's mask lies from the lowest bit.
int Shift(unsigned long mask) {
	int shift = 0;
	while (mask && !(mask & 1)) {
		mask >>= 1;
		shift++;
	}
	return shift;
}

// Errors about a window that went away meanwhile end no test run.
int IgnoreErrors(Display*, XErrorEvent*) {
	return 0;
}

// Has the server keep the window's picture in storage of its own, as a
// compositing manager would: the tests share one display, and a window of
// another test's program over this one otherwise shows in what a capture
// reads (and this one, in full screen, in theirs). Without the extension
// captures read the screen as before. The requests are the extension's
// own, sent through Xlib's interface for extensions (whose macros name the
// connection `dpy`).
void KeepPictureApart(Display* dpy, Window window) {
	int opcode = 0, first_event = 0, first_error = 0;
	if (!XQueryExtension(dpy, COMPOSITE_NAME, &opcode, &first_event, &first_error)) {
		return;
	}
	LockDisplay(dpy);
	xCompositeQueryVersionReq* query = nullptr;
	GetReq(CompositeQueryVersion, query);
	query->reqType = static_cast<CARD8>(opcode);
	query->compositeReqType = X_CompositeQueryVersion;
	query->majorVersion = COMPOSITE_MAJOR;
	query->minorVersion = COMPOSITE_MINOR;
	xCompositeQueryVersionReply reply;
	if (_XReply(dpy, reinterpret_cast<xReply*>(&reply), 0, xTrue)) {
		xCompositeRedirectWindowReq* redirect = nullptr;
		GetReq(CompositeRedirectWindow, redirect);
		redirect->reqType = static_cast<CARD8>(opcode);
		redirect->compositeReqType = X_CompositeRedirectWindow;
		redirect->window = static_cast<CARD32>(window);
		redirect->update = CompositeRedirectAutomatic;
	}
	UnlockDisplay(dpy);
	SyncHandle();
	XSync(dpy, False);
}

}  // namespace

std::unique_ptr<XWindow> XWindow::Find(int pid, std::chrono::milliseconds timeout) {
	auto connection = std::make_unique<Connection>();
	connection->display = XOpenDisplay(nullptr);
	if (!connection->display) {
		throw std::runtime_error("no X display (DISPLAY is not set or cannot be opened)");
	}
	XSetErrorHandler(IgnoreErrors);
	const auto deadline = std::chrono::steady_clock::now() + timeout;
	for (;;) {
		if (const Window window = FindWindowOf(connection->display, pid)) {
			KeepPictureApart(connection->display, window);
			return std::unique_ptr<XWindow>(new XWindow(std::move(connection), window));
		}
		if (std::chrono::steady_clock::now() > deadline) {
			throw std::runtime_error("no window of process " + std::to_string(pid) + " appeared");
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}
}

XWindow::XWindow(std::unique_ptr<Connection> connection, unsigned long window)
	: m_connection(std::move(connection))
	, m_window(window) {}

XWindow::~XWindow() = default;

unsigned long XWindow::NextTime() {
	// Keys apart in time, as a person's are: with one time stamp for every
	// key, SDL lost the release of shift between two capitals in a row, and
	// the key after them came shifted too. Pointer events keep the server's
	// current time; stamps this far behind the server's clock lost clicks.
	m_time += 20;
	return m_time;
}

void XWindow::SendKey(unsigned int keycode, bool press, unsigned int state) {
	Display* display = m_connection->display;
	XEvent event = {};
	event.xkey.type = press ? KeyPress : KeyRelease;
	event.xkey.display = display;
	event.xkey.window = m_window;
	event.xkey.root = DefaultRootWindow(display);
	event.xkey.subwindow = None;
	event.xkey.time = NextTime();
	event.xkey.x = m_x;
	event.xkey.y = m_y;
	event.xkey.state = state;
	event.xkey.keycode = keycode;
	event.xkey.same_screen = True;
	XSendEvent(display, m_window, True, press ? KeyPressMask : KeyReleaseMask, &event);
	XSync(display, False);
}

void XWindow::Key(const std::string& name, const std::vector<std::string>& modifiers) {
	Display* display = m_connection->display;
	const KeySym keysym = XStringToKeysym(name.c_str());
	if (keysym == NoSymbol) {
		throw std::runtime_error("unknown key " + name);
	}
	std::vector<std::pair<unsigned int, unsigned int>> held;
	unsigned int state = 0;
	for (const auto& modifier : modifiers) {
		const KeySym modifier_sym = XStringToKeysym(modifier.c_str());
		const unsigned int mask = ModifierMask(modifier_sym);
		if (modifier_sym == NoSymbol || !mask) {
			throw std::runtime_error("unknown modifier " + modifier);
		}
		const unsigned int keycode = XKeysymToKeycode(display, modifier_sym);
		SendKey(keycode, true, state);
		state |= mask;
		held.emplace_back(keycode, mask);
	}
	const unsigned int keycode = XKeysymToKeycode(display, keysym);
	SendKey(keycode, true, state);
	SendKey(keycode, false, state);
	for (auto it = held.rbegin(); it != held.rend(); ++it) {
		state &= ~it->second;
		SendKey(it->first, false, state | it->second);
	}
}

void XWindow::Type(const std::string& text) {
	Display* display = m_connection->display;
	for (const char c : text) {
		// Keysyms of printable ASCII are the characters' own codes.
		const KeySym keysym = static_cast<unsigned char>(c);
		const char* name = c >= 0x20 && c < 0x7f ? XKeysymToString(keysym) : nullptr;
		const KeyCode keycode = name ? XKeysymToKeycode(display, keysym) : 0;
		if (!keycode) {
			throw std::runtime_error(std::string("no key types ") + c);
		}
		int count = 0;
		KeySym* syms = XGetKeyboardMapping(display, keycode, 1, &count);
		const bool shifted = syms && count > 1 && syms[0] != keysym && syms[1] == keysym;
		if (syms) {
			XFree(syms);
		}
		if (shifted) {
			Key(name, { "Shift_L" });
		}
		else {
			Key(name);
		}
	}
}

void XWindow::Move(int x, int y) {
	Display* display = m_connection->display;
	m_x = x;
	m_y = y;
	XEvent event = {};
	event.xmotion.type = MotionNotify;
	event.xmotion.display = display;
	event.xmotion.window = m_window;
	event.xmotion.root = DefaultRootWindow(display);
	event.xmotion.time = CurrentTime;
	event.xmotion.x = x;
	event.xmotion.y = y;
	event.xmotion.same_screen = True;
	XSendEvent(display, m_window, True, PointerMotionMask, &event);
	XSync(display, False);
}

void XWindow::SendButton(bool press) {
	Display* display = m_connection->display;
	XEvent event = {};
	event.xbutton.type = press ? ButtonPress : ButtonRelease;
	event.xbutton.display = display;
	event.xbutton.window = m_window;
	event.xbutton.root = DefaultRootWindow(display);
	event.xbutton.time = CurrentTime;
	event.xbutton.x = m_x;
	event.xbutton.y = m_y;
	event.xbutton.button = Button1;
	event.xbutton.state = press ? 0 : Button1Mask;
	event.xbutton.same_screen = True;
	XSendEvent(display, m_window, True, press ? ButtonPressMask : ButtonReleaseMask, &event);
	XSync(display, False);
}

void XWindow::Click(int x, int y) {
	Move(x, y);
	SendButton(true);
	SendButton(false);
}

void XWindow::Resize(int width, int height) {
	XMoveResizeWindow(
		m_connection->display, m_window, 0, 0, static_cast<unsigned int>(width), static_cast<unsigned int>(height));
	XSync(m_connection->display, False);
}

void XWindow::Raise() {
	XRaiseWindow(m_connection->display, m_window);
	XSetInputFocus(m_connection->display, m_window, RevertToParent, CurrentTime);
	XSync(m_connection->display, False);
}

Screenshot XWindow::Capture() const {
	Display* display = m_connection->display;
	Screenshot shot;
	XWindowAttributes attributes;
	if (!XGetWindowAttributes(display, m_window, &attributes)) {
		return shot;
	}
	XImage* image = XGetImage(display, m_window, 0, 0, static_cast<unsigned int>(attributes.width),
		static_cast<unsigned int>(attributes.height), AllPlanes, ZPixmap);
	if (!image) {
		return shot;
	}
	shot.width = static_cast<uint32_t>(attributes.width);
	shot.height = static_cast<uint32_t>(attributes.height);
	shot.pixels.resize(static_cast<size_t>(shot.width) * shot.height);
	const int red = Shift(image->red_mask);
	const int green = Shift(image->green_mask);
	const int blue = Shift(image->blue_mask);
	Pixel* out = shot.pixels.data();
	if (image->bits_per_pixel == 32 && image->data) {
		// The usual true-colour image, read from its bytes: a call per pixel
		// made each screenshot of a polling test cost more than a frame of the
		// program it watched.
		const bool lsb_first = image->byte_order == LSBFirst;
		for (uint32_t y = 0; y < shot.height; y++) {
			const auto* in = reinterpret_cast<const unsigned char*>(image->data) +
				static_cast<size_t>(y) * static_cast<size_t>(image->bytes_per_line);
			for (uint32_t x = 0; x < shot.width; x++, in += 4, out++) {
				const uint32_t pixel = lsb_first
					? in[0] | (in[1] << 8) | (in[2] << 16) | (static_cast<uint32_t>(in[3]) << 24)
					: in[3] | (in[2] << 8) | (in[1] << 16) | (static_cast<uint32_t>(in[0]) << 24);
				*out = { static_cast<uint8_t>(pixel >> red), static_cast<uint8_t>(pixel >> green),
					static_cast<uint8_t>(pixel >> blue) };
			}
		}
	}
	else {
		for (uint32_t y = 0; y < shot.height; y++) {
			for (uint32_t x = 0; x < shot.width; x++, out++) {
				const unsigned long pixel = XGetPixel(image, static_cast<int>(x), static_cast<int>(y));
				*out = { static_cast<uint8_t>((pixel >> red) & 0xff), static_cast<uint8_t>((pixel >> green) & 0xff),
					static_cast<uint8_t>((pixel >> blue) & 0xff) };
			}
		}
	}
	XDestroyImage(image);
	return shot;
}

Screenshot XWindow::WaitFor(const std::function<bool(const Screenshot&)>& condition,
	std::chrono::milliseconds timeout, const std::string& what) const {
	const auto deadline = std::chrono::steady_clock::now() + timeout;
	// Soon after an event the window changes; a long wait need not look as
	// often, since each look copies the whole window.
	auto pause = std::chrono::milliseconds(20);
	for (;;) {
		Screenshot shot = Capture();
		// No picture (the window is unmapped or gone) satisfies nothing.
		if (!shot.pixels.empty() && condition(shot)) {
			return shot;
		}
		if (std::chrono::steady_clock::now() > deadline) {
			throw std::runtime_error("the window never showed " + what);
		}
		std::this_thread::sleep_for(pause);
		pause = std::min(pause * 2, std::chrono::milliseconds(160));
	}
}

}  // namespace test
