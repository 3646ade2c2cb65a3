// Scrollbars, scroll views and list views on a test clock: steps of the
// arrows and the wheel, slider drags, bars shown by content size, autoscroll,
// middle-button drags, list items with eviction, and the exact errors.
#include "ElementFixture.h"

#include "ui/dom/Button.h"
#include "ui/dom/Listview.h"
#include "ui/dom/Scrollbar.h"
#include "ui/dom/Scrollview.h"
#include "util/Timer.h"

namespace {

int64_t s_scroll_now = 1000;

class ScrollTest : public test::ElementFixture {
protected:
	ScrollTest() {
		util::Timer::SetClock([]() { return s_scroll_now; });
		Script("s.log = '';");
	}
	~ScrollTest() override { util::Timer::SetClock(nullptr); }
	std::string Log() { return Script("let l = s.log; s.log = ''; return l;"); }
	void Advance(int64_t ms) {
		s_scroll_now += ms;
		Frame();
	}
	ui::dom::Scrollbar* Bar() {
		Script(R"(
			s.b = ui.root.scrollbar({left: 0, top: 0, width: 20, height: 240, fromto_size: 20, slider_size: 40});
			s.b.on('change', (e) => { s.log = s.log + #to_string(#round(e.value)) + ' '; return true; });
		)");
		return Element<ui::dom::Scrollbar>("s.b");
	}
	static float SliderTop(ui::dom::Scrollbar* bar) { return bar->GetSlider()->GetGeometry()->GetArea().top; }
};

TEST_F(ScrollTest, ScrollbarValuesAndErrors) {
	auto* bar = Bar();
	ASSERT_NE(bar, nullptr);
	// Scripts read 50 while the slider sits at the start of the track.
	EXPECT_EQ(Script("return s.b.value;"), "50.0");
	EXPECT_EQ(bar->GetValue(), 0.0f);
	EXPECT_EQ(SliderTop(bar), 20.0f);
	// A script's value moves the slider without "change"; past max it
	// stands at the end while the property keeps what was given.
	ASSERT_EQ(Script("s.b.value = 500.0;"), "none");
	EXPECT_EQ(SliderTop(bar), 180.0f);
	EXPECT_EQ(Script("return s.b.value;"), "500.0");
	ASSERT_EQ(Script("s.b.value = undefined;"), "none");
	EXPECT_EQ(bar->GetValue(), 50.0f);
	EXPECT_EQ(SliderTop(bar), 100.0f);
	EXPECT_EQ(Log(), "");
	EXPECT_EQ(Script("s.b.min = 100.0;"),
			  "error (OSKTypeError): Scrollbar min value ( 100.000000 ) must be smaller than it's max value ( "
			  "100.000000 )");
	EXPECT_EQ(Script("s.b.max = 0.0;"),
			  "error (OSKTypeError): Scrollbar max value ( 0.000000 ) must be larger than it's min value ( 0.000000 )");
	EXPECT_EQ(Script("return s.b.min;"), "0.0");
	EXPECT_EQ(Script("s.b.scroll_type = 'diagonal';"),
			  "error (OSKTypeError): Unknown scroll_type: diagonal. Available: vertical horizontal");
	// A min above the value pushes it, with "change".
	ASSERT_EQ(Script("s.b.min = 60.0;"), "none");
	EXPECT_EQ(Log(), "60 ");
	EXPECT_EQ(bar->GetValue(), 60.0f);
}

TEST_F(ScrollTest, ScrollbarArrowsWheelAndDrag) {
	auto* bar = Bar();
	// The held arrow: a step at once, one more every 10 ms.
	Route(Mouse(input::EV_MOUSE_MOVE, 10, 230));
	Route(Mouse(input::EV_MOUSE_DOWN, 10, 230, input::MB_LEFT));
	EXPECT_EQ(Log(), "2 ");
	Advance(30);
	EXPECT_EQ(Log(), "4 6 8 ");
	// The wheel is swallowed while the arrow repeats.
	input::Event wheel = Mouse(input::EV_MOUSE_SCROLL, 10, 100);
	wheel.data.mouse.scroll_y = -1;
	EXPECT_TRUE(Route(wheel));
	Route(Mouse(input::EV_MOUSE_UP, 10, 230, input::MB_LEFT));
	Advance(30);
	EXPECT_EQ(Log(), "");
	EXPECT_FLOAT_EQ(bar->GetValue(), 8.0f);

	// One notch towards the user moves to the end in 20 steps of 10 ms.
	ASSERT_EQ(Script("s.b.value = 0.0;"), "none");
	EXPECT_TRUE(Route(wheel));
	int changes = 0;
	for (int i = 0; i < 25; i++) {
		Advance(10);
		changes += !Log().empty();
	}
	EXPECT_EQ(changes, 20);
	EXPECT_NEAR(bar->GetValue(), 100.0f, 0.01f);
	// Away from the user at the start: nothing moves. (The property still
	// reads 0, so it is unset first to make the assignment a change.)
	ASSERT_EQ(Script("s.b.value = undefined; s.b.value = 0.0;"), "none");
	wheel.data.mouse.scroll_y = 1;
	EXPECT_TRUE(Route(wheel));
	Advance(100);
	EXPECT_EQ(Log(), "");

	// Dragging the slider: the track is 200 - 40 pixels for the range.
	Route(Mouse(input::EV_MOUSE_MOVE, 10, 30));
	Route(Mouse(input::EV_MOUSE_DOWN, 10, 30, input::MB_LEFT));
	Route(Mouse(input::EV_MOUSE_MOVE, 10, 110));
	EXPECT_EQ(Log(), "50 ");
	EXPECT_EQ(SliderTop(bar), 100.0f);
	// No wheel while dragging.
	wheel.data.mouse.scroll_y = -1;
	EXPECT_TRUE(Route(wheel));
	Route(Mouse(input::EV_MOUSE_MOVE, 10, 500));
	Route(Mouse(input::EV_MOUSE_UP, 10, 500, input::MB_LEFT));
	Advance(300);
	EXPECT_EQ(Log(), "100 ");
	Route(Mouse(input::EV_MOUSE_MOVE, 10, 30));
	EXPECT_EQ(Log(), "");
}

TEST_F(ScrollTest, ScrollviewBarsFollowTheContent) {
	ASSERT_EQ(Script(R"(
		ui.class('bars', {width: 10, height: 10});
		s.v = ui.root.scrollview({left: 0, top: 0, width: 200, height: 100, padding: 5, vscroll_class: 'bars',
			hscroll_class: 'bars'});
		s.v.area({left: 0, top: 0, width: 50, height: 50});
	)"),
			  "none");
	auto* view = Element<ui::dom::Scrollview>("s.v");
	auto* inner = view->GetInner()->GetGeometry();
	EXPECT_FALSE(view->GetVScroll()->IsVisible());
	EXPECT_FALSE(view->GetHScroll()->IsVisible());
	EXPECT_EQ(inner->GetArea().left, 5.0f);
	EXPECT_EQ(inner->GetArea().top, 5.0f);
	// Taller than the view: the vertical bar, with 2 x 5 + 300 - 100.
	ASSERT_EQ(Script("s.c = s.v.area({left: 0, top: 0, width: 50, height: 300});"), "none");
	EXPECT_TRUE(view->GetVScroll()->IsVisible());
	EXPECT_FALSE(view->GetHScroll()->IsVisible());
	EXPECT_EQ(view->GetVScroll()->GetMax(), 210.0f);
	// The wheel over a child scrolls the view; the bar's value changes raise
	// no script "change" (the view takes them), neither does the drag below.
	m_world.Run([&]() {
		osk::ExecutionPointer ep;
		auto* bar = view->GetVScroll()->Wrap(S(), m_global, {}, ep);
		m_world.Keep(bar);
		m_context->CreateVariable("vbar", bar, {}, ep);
	});
	ASSERT_EQ(Script("vbar.on('change', (e) => { s.log = 'change'; return true; }); s.c.on('mousescroll', (e) => { s.log = 'child'; return true; });"), "none");
	input::Event wheel = Mouse(input::EV_MOUSE_SCROLL, 20, 20);
	wheel.data.mouse.scroll_y = -1;
	Route(Mouse(input::EV_MOUSE_MOVE, 20, 20));
	EXPECT_TRUE(Route(wheel));
	Advance(300);
	EXPECT_FLOAT_EQ(view->GetVScroll()->GetValue(), 210.0f);
	EXPECT_EQ(inner->GetArea().top, -205.0f);
	EXPECT_EQ(Log(), "");
	// Less content pulls the value down to the new max.
	ASSERT_EQ(Script(R"(s.d = s.v.area({left: 0, top: 0, width: 50, height: 150}); s.c.remove();
		s.d.on('mousedown', (e) => { s.log = 'press'; return true; });)"), "none");
	EXPECT_EQ(view->GetVScroll()->GetMax(), 60.0f);
	EXPECT_EQ(inner->GetArea().top, -55.0f);
	// Middle drag: the child does not see the press; the content follows.
	Route(Mouse(input::EV_MOUSE_DOWN, 20, 50, input::MB_MIDDLE));
	Route(Mouse(input::EV_MOUSE_MOVE, 20, 80));
	EXPECT_EQ(view->GetVScroll()->GetValue(), 30.0f);
	EXPECT_TRUE(Route(Mouse(input::EV_MOUSE_UP, 20, 80, input::MB_LEFT)));
	Route(Mouse(input::EV_MOUSE_MOVE, 20, 20));
	EXPECT_EQ(view->GetVScroll()->GetValue(), 30.0f);
	EXPECT_EQ(Log(), "");
	// Without has_vscroll there is no bar at all.
	ASSERT_EQ(Script("s.v.has_vscroll = false;"), "none");
	EXPECT_FALSE(view->GetVScroll()->IsVisible());
	EXPECT_EQ(inner->GetArea().top, 5.0f);
}

TEST_F(ScrollTest, AutoscrollFollowsTheEnd) {
	ASSERT_EQ(Script(R"(
		ui.class('bars', {width: 10});
		s.v = ui.root.listview({left: 0, top: 0, width: 200, height: 100, itemsize: 20, autoscroll: true,
			vscroll_class: 'bars'});
		for (let i = 0; i < 5; i++) { s.v.area(); }
	)"),
			  "none");
	auto* view = Element<ui::dom::Listview>("s.v");
	EXPECT_FALSE(view->GetVScroll()->IsVisible());
	// The first overflow jumps to the end, and the end is kept.
	ASSERT_EQ(Script("s.v.area();"), "none");
	EXPECT_TRUE(view->GetVScroll()->IsVisible());
	EXPECT_EQ(view->GetVScroll()->GetValue(), 20.0f);
	ASSERT_EQ(Script("s.v.area();"), "none");
	EXPECT_EQ(view->GetVScroll()->GetValue(), 40.0f);
	// Scrolled elsewhere, the place stays.
	m_world.Run([&]() {
		osk::ExecutionPointer ep;
		view->GetVScroll()->SetValue(S(), m_global, {}, ep, 10.0f, true);
	});
	ASSERT_EQ(Script("s.v.area();"), "none");
	EXPECT_EQ(view->GetVScroll()->GetValue(), 10.0f);
	EXPECT_EQ(view->GetVScroll()->GetMax(), 60.0f);
}

TEST_F(ScrollTest, ListItemsEvictionAndGaps) {
	ASSERT_EQ(Script("s.l = ui.root.listview({width: 200, height: 100, itemsize: 20, max_items: 3}); s.a = s.l.area(); s.b = s.l.area(); s.c = s.l.area();"),
			  "none");
	auto* list = Element<ui::dom::Listview>("s.l");
	const auto tops = [list]() {
		std::vector<float> result;
		for (const auto& it : list->GetItems()) {
			result.push_back(it.second->GetGeometry()->GetTop());
			EXPECT_EQ(it.second->GetGeometry()->GetHeight(), 20.0f);
		}
		return result;
	};
	EXPECT_EQ(tops(), (std::vector<float>{ 0, 20, 40 }));
	auto* first = Element("s.a");
	ASSERT_EQ(Script("s.d = s.l.area();"), "none");
	EXPECT_TRUE(first->IsDestroyed());
	EXPECT_EQ(tops(), (std::vector<float>{ 0, 20, 40 }));
	// A gap closes.
	ASSERT_EQ(Script("s.c.remove();"), "none");
	EXPECT_EQ(tops(), (std::vector<float>{ 0, 20 }));
	// A child whose properties fail is no item.
	EXPECT_EQ(Script("s.l.area({nosuch: 1});"), "error (OSKInvalidAssignment): Property 'nosuch' does not exist");
	EXPECT_EQ(list->GetItems().size(), 2u);
	ASSERT_EQ(Script("s.l.area();"), "none");
	EXPECT_EQ(tops(), (std::vector<float>{ 0, 20, 40 }));
	ASSERT_EQ(Script("s.l.max_items = 10; s.l.area(); s.l.area(); s.l.max_items = 2;"), "none");
	EXPECT_EQ(list->GetItems().size(), 2u);
	EXPECT_EQ(tops(), (std::vector<float>{ 0, 20 }));
	ASSERT_EQ(Script("s.l.scroll_type = 'horizontal';"), "none");
	std::vector<float> lefts;
	for (const auto& it : list->GetItems()) {
		lefts.push_back(it.second->GetGeometry()->GetLeft());
	}
	EXPECT_EQ(lefts, (std::vector<float>{ 0, 20 }));
	EXPECT_EQ(Script("s.l.itemsize = -1;"), "error (OSKInvalidAssignment): Item size can't be negative");
	EXPECT_EQ(Script("s.l.scroll_type = 'x';"),
			  "error (OSKTypeError): Unknown scroll_type: x. Available: vertical horizontal");
}

// An item that an item's "remove" handler adds while the list is cleared
// takes the first slot once the clear is done.
TEST_F(ScrollTest, AnItemAddedDuringAClearTakesTheFirstSlot) {
	ASSERT_EQ(Script(R"(
		s.l = ui.root.listview({width: 200, height: 100, itemsize: 20});
		s.l.area().on('remove', () => { s.l.area(); });
		s.l.area(); s.l.area();
		s.l.clear();
	)"),
		"none");
	auto* list = Element<ui::dom::Listview>("s.l");
	ASSERT_EQ(list->GetItems().size(), 1u);
	EXPECT_EQ(list->GetItems().begin()->second->GetGeometry()->GetTop(), 0.0f);
	ASSERT_EQ(Script("s.l.area();"), "none");
	std::vector<float> tops;
	for (const auto& it : list->GetItems()) {
		tops.push_back(it.second->GetGeometry()->GetTop());
	}
	EXPECT_EQ(tops, (std::vector<float>{ 0, 20 }));
}

// Evictions and a clear move or remove many items at once; the scroll range
// and each item's place on the screen end as if each item had moved alone.
TEST_F(ScrollTest, ListScrollRangeAfterEvictionsAndClear) {
	ASSERT_EQ(Script(R"(
		ui.class('bars', {width: 10});
		s.v = ui.root.listview({left: 0, top: 0, width: 200, height: 100, itemsize: 20, autoscroll: true,
			max_items: 8, vscroll_class: 'bars'});
		for (let i = 0; i < 12; i++) { s.v.area(); }
	)"),
		"none");
	auto* view = Element<ui::dom::Listview>("s.v");
	ASSERT_EQ(view->GetItems().size(), 8u);
	EXPECT_TRUE(view->GetVScroll()->IsVisible());
	EXPECT_EQ(view->GetVScroll()->GetMax(), 60.0f);
	EXPECT_EQ(view->GetVScroll()->GetValue(), 60.0f);
	// Items sit one below the other on the screen, scrolled to the end.
	std::vector<float> tops;
	for (const auto& it : view->GetItems()) {
		tops.push_back(it.second->GetGeometry()->GetArea().top);
	}
	EXPECT_EQ(tops, (std::vector<float>{ -60, -40, -20, 0, 20, 40, 60, 80 }));
	ASSERT_EQ(Script("s.v.clear();"), "none");
	EXPECT_TRUE(view->GetItems().empty());
	EXPECT_FALSE(view->GetVScroll()->IsVisible());
	ASSERT_EQ(Script("for (let i = 0; i < 6; i++) { s.v.area(); }"), "none");
	EXPECT_TRUE(view->GetVScroll()->IsVisible());
	EXPECT_EQ(view->GetVScroll()->GetMax(), 20.0f);
}

}  // namespace
