// Windows under the root element: header and body geometry, the forwarded
// header properties, the body's factories, and the blocker that swallows the
// mouse for everything beneath.
#include "ElementFixture.h"

#include "scene/actor/Text.h"
#include "ui/dom/Surface.h"
#include "ui/dom/Text.h"
#include "ui/dom/Window.h"

namespace {

// Creates windows by script, keeps them in s.w, and reads the native header, body, title and
// blocker behind them through Element. Script gives "none" for a run without a result, otherwise
// the value or error as text. Mouse tests pair the result of Send with s.log, because an event
// counts as handled whether the blocker or a script handler took it.
class WindowTest : public test::ElementFixture {};

TEST_F(WindowTest, HeaderAndBodyGeometry) {
	ASSERT_EQ(Script("s.w = ui.root.window({width: 200, height: 100});"), "none");
	auto* window = Element<ui::dom::Window>("s.w");
	ASSERT_NE(window, nullptr);
	EXPECT_EQ(window->GetObjectClass(), "$window");
	// Centred in the 1024 x 768 root.
	const auto& area = window->GetGeometry()->GetArea();
	// (1024 - 200) / 2 = 412 across and (768 - 100) / 2 = 334 down.
	EXPECT_EQ(area.left, 412.0f);
	EXPECT_EQ(area.top, 334.0f);
	// Without "header_height" the header is one pixel high, though scripts
	// read the default.
	EXPECT_EQ(Script("return s.w.header_height;"), "20");
	EXPECT_EQ(window->GetHeader()->GetGeometry()->GetArea().height, 1.0f);
	// The body starts at the window's own top, so the one-pixel header lies over its first row.
	EXPECT_EQ(window->GetBody()->GetGeometry()->GetArea().top, 334.0f);

	ASSERT_EQ(Script("s.w.header_height = 23;"), "none");
	// These references stay bound to the live areas, so the checks after later scripts read the
	// new values without fetching them again.
	const auto& header = window->GetHeader()->GetGeometry()->GetArea();
	const auto& body = window->GetBody()->GetGeometry()->GetArea();
	EXPECT_EQ(header.top, 334.0f);
	// The header is one pixel higher than asked and overlaps the body: it spans 334 to 358, while
	// the body runs from 334 + 23 = 357 to the window's bottom at 434.
	EXPECT_EQ(header.height, 24.0f);
	EXPECT_EQ(header.left, 412.0f);
	EXPECT_EQ(header.width, 200.0f);
	EXPECT_EQ(body.top, 357.0f);
	EXPECT_EQ(body.bottom, 434.0f);
	EXPECT_EQ(body.width, 200.0f);

	ASSERT_EQ(Script("s.w.header_padding = 3;"), "none");
	// Padding insets the header on its sides and top: 412 + 3, 334 + 3 and 612 - 3.
	EXPECT_EQ(header.left, 415.0f);
	EXPECT_EQ(header.top, 337.0f);
	EXPECT_EQ(header.right, 609.0f);
	// Undefined takes both values back to the state before they were set, not to the 20 that
	// scripts read.
	ASSERT_EQ(Script("s.w.header_padding = undefined; s.w.header_height = undefined;"), "none");
	EXPECT_EQ(header.left, 412.0f);
	EXPECT_EQ(header.height, 1.0f);
	EXPECT_EQ(body.top, 334.0f);
}

TEST_F(WindowTest, ClassValuesAndForwardedHeader) {
	ASSERT_EQ(Script(R"(
		ui.class('popup', {header_height: 23, header_font: 'arialnb.ttf:19', header_transform: 'uppercase'});
		s.w = ui.root.window({class: 'popup', width: 300, height: 200, title: 'Load game', header_background: 'red'});
	)"),
			  "none");
	auto* window = Element<ui::dom::Window>("s.w");
	EXPECT_EQ(window->GetHeader()->GetGeometry()->GetArea().height, 24.0f);
	EXPECT_EQ(window->GetBody()->GetGeometry()->GetArea().top, window->GetGeometry()->GetArea().top + 23.0f);
	auto* title = window->GetTitle();
	// The transform changes only the text shown; the script property further down still reads as
	// it was given.
	EXPECT_EQ(title->GetText(), "LOAD GAME");
	EXPECT_EQ(title->GetActor()->GetFont(), fonts.GetFontByName("arialnb.ttf", 19));
	// The title sits in the middle of the header.
	const auto& header = window->GetHeader()->GetGeometry()->GetArea();
	const auto& text = title->GetGeometry()->GetArea();
	EXPECT_NEAR((text.left + text.right) / 2, (header.left + header.right) / 2, 0.5f);
	EXPECT_NEAR((text.top + text.bottom) / 2, (header.top + header.bottom) / 2, 0.5f);
	EXPECT_EQ(Script("return s.w.title;"), "Load game");
	EXPECT_NE(window->GetHeader()->GetBackgroundSurface()->GetTexture(), nullptr);
	// The first 28 characters are exactly the error class, so the wording of the message is left
	// open.
	EXPECT_EQ(Script("s.w.header_font = 'x';").substr(0, 28), "error (OSKInvalidAssignment)");
}

TEST_F(WindowTest, FactoriesCreateInTheBody) {
	ASSERT_EQ(Script("s.w = ui.root.window({width: 200, height: 100, header_height: 20}); s.t = s.w.text({text: 'x'}); s.w.panel();"),
			  "none");
	auto* window = Element<ui::dom::Window>("s.w");
	// The script calls text on the window, yet the new element's parent is the body.
	EXPECT_EQ(Element("s.t")->GetParent(), window->GetBody());
	EXPECT_EQ(window->GetBody()->GetChildren().size(), 2u);
	// Only the root has "window"; a window's own children are all embedded.
	EXPECT_EQ(Script("return #typeof(s.w.window);"), "Undefined");
	EXPECT_EQ(Script("return #typeof(s.w.area);"), "Undefined");
	EXPECT_EQ(Script("return #typeof(ui.root.area().window);"), "Undefined");
	ASSERT_EQ(Script("s.w.clear();"), "none");
	// Clearing the window leaves the text and the panel in its body.
	EXPECT_EQ(window->GetBody()->GetChildren().size(), 2u);
}

TEST_F(WindowTest, TheBlockerSwallowsTheMouse) {
	ASSERT_EQ(Script(R"(
		s.log = '';
		s.under = ui.root.area({left: 0, top: 0, width: 100, height: 100});
		s.under.on('mousedown', (e) => { s.log = s.log + 'down '; return true; });
		s.under.on('mousescroll', (e) => { s.log = s.log + 'scroll '; return true; });
		s.w = ui.root.window({width: 200, height: 100, blocker: 'rgba(0, 0, 0, 120)'});
	)"),
			  "none");
	auto* blocker = Element<ui::dom::Window>("s.w")->GetBlocker();
	EXPECT_TRUE(blocker->IsVisible());
	const auto& screen = blocker->GetGeometry()->GetArea();
	EXPECT_EQ(screen.left, 0.0f);
	EXPECT_EQ(screen.right, 1023.0f);
	EXPECT_EQ(screen.bottom, 767.0f);
	// The point 50, 50 lies outside the centred window but over s.under, so only the blocker can
	// keep the press from it.
	EXPECT_TRUE(Send(Mouse(input::EV_MOUSE_DOWN, 50, 50, input::MB_LEFT)));
	EXPECT_TRUE(Send(Mouse(input::EV_MOUSE_MOVE, 50, 50)));
	EXPECT_TRUE(Send(Mouse(input::EV_MOUSE_UP, 50, 50, input::MB_LEFT)));
	EXPECT_TRUE(Send(Mouse(input::EV_MOUSE_SCROLL, 50, 50)));
	// Scrolling is the one event here that gets past the blocker to s.under.
	EXPECT_EQ(Script("return s.log;"), "scroll ");
	// A bad blocker value fails before anything changes.
	EXPECT_EQ(Script("s.w.blocker = 'nosuch.pcx';"), "error (OSKLoaderError): Could not load texture: nosuch.pcx");
	ASSERT_EQ(Script("s.w.blocker = undefined;"), "none");
	EXPECT_FALSE(blocker->IsVisible());
	// The result is true as before, but now from the handler of s.under; the added "down " in the
	// log tells the two apart.
	EXPECT_TRUE(Send(Mouse(input::EV_MOUSE_DOWN, 50, 50, input::MB_LEFT)));
	EXPECT_EQ(Script("return s.log;"), "scroll down ");
	// Without any blocker the window only covers its own area.
	ASSERT_EQ(Script("s.w.remove(); s.w = ui.root.window({width: 200, height: 100}); s.log = '';"), "none");
	// The window covers 412 to 612 by 334 to 434, so this press misses it.
	EXPECT_TRUE(Send(Mouse(input::EV_MOUSE_DOWN, 50, 50, input::MB_LEFT)));
	EXPECT_EQ(Script("return s.log;"), "down ");
}

}  // namespace
