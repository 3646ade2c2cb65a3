// Handlers that destroy, move or clear what the native code is working on
// while it calls them: layout inside a scroll view, hover, list items and
// dispatch. Each case checks what the tree holds afterwards, since a read of
// freed memory inside the standard library is invisible to the sanitizers.
#include "ElementFixture.h"

#include "ui/dom/Container.h"
#include "ui/dom/Listview.h"
#include "ui/dom/Scrollbar.h"
#include "ui/dom/Scrollview.h"
#include "ui/dom/Text.h"

namespace {

class ReentryTest : public test::ElementFixture {
protected:
	ReentryTest() { Script("ui.class('bars', {width: 10});"); }
	// The root object records the position before routing; so does this.
	void MoveMouse(int64_t x, int64_t y) {
		const_cast<ui::UI::mouse_position_t&>(m_ui->GetLastMousePosition()) = { x, y };
		Send(Mouse(input::EV_MOUSE_MOVE, x, y));
	}
	// A scroll view whose content m spans the width, so a vertical bar that
	// appears narrows it; n is what overflows.
	void ViewWithContent() {
		ASSERT_EQ(Script(R"(
			s.resizes = 0;
			s.sv = ui.root.scrollview({left: 0, top: 0, width: 200, height: 100, vscroll_class: 'bars'});
			s.m = s.sv.area({left: 0, right: 0, top: 0, height: 10});
			s.n = s.sv.area({left: 0, top: 20, width: 50, height: 10});
			s.t = s.sv.text({left: 0, top: 40, text: 'a', font: ':12'});
		)"),
			"none");
	}
};

// The content overflows, the inner container narrows and m hears "resize";
// its handler changes the content again (which walks up through the inner
// container, which is laying m out) and removes what the layout is busy with.
TEST_F(ReentryTest, LayoutGoesOnOnlyWithWhatAResizeHandlerLeft) {
	const std::pair<const char*, const char*> cases[] = {
		{ "view", "s.n.height = 50; s.sv.remove();" },
		{ "sibling", "s.n.height = 50; s.n.remove();" },
		{ "text", "s.t.text = 'a longer text'; s.t.remove();" },
	};
	for (const auto& [name, handler] : cases) {
		SCOPED_TRACE(name);
		ViewWithContent();
		ASSERT_EQ(Script(std::string("s.m.on('resize', (e) => { s.resizes = s.resizes + 1; ") + handler +
						 " return true; });"),
			"none");
		auto* view = Element<ui::dom::Scrollview>("s.sv");
		auto* inner = view->GetInner();
		ASSERT_EQ(Script("s.n.height = 300;"), "none");
		// One change of m's size, one "resize".
		EXPECT_EQ(Script("return s.resizes;"), "1");
		if (std::string(name) == "view") {
			EXPECT_TRUE(view->IsDestroyed());
			EXPECT_TRUE(Root()->GetChildren().empty());
			continue;
		}
		EXPECT_FALSE(view->IsDestroyed());
		auto* gone = Element(std::string(name) == "text" ? "s.t" : "s.n");
		EXPECT_TRUE(gone->IsDestroyed());
		EXPECT_EQ(inner->GetChildren().count(gone->GetNumericId()), 0u);
		// What stays is laid out inside the view: m spans the inner
		// container, which spans the view less the bar it still needs.
		const auto& m = Element("s.m")->GetGeometry()->GetArea();
		const auto& area = inner->GetGeometry()->GetArea();
		EXPECT_EQ(m.left, area.left);
		EXPECT_EQ(m.right, area.right);
		EXPECT_EQ(area.width, view->GetVScroll()->IsVisible() ? 190.0f : 200.0f);
		ASSERT_EQ(Script("s.sv.remove();"), "none");
	}
}

// The hovered child, when set, is a filed one: a mouseout handler of the
// child the mouse leaves that removes the child it enters leaves nothing
// hovered, also once the collector has freed the removed one.
TEST_F(ReentryTest, TheHoveredChildIsAFiledChild) {
	ASSERT_EQ(Script(R"(
		s.log = '';
		s.p = ui.root.area({left: 0, top: 0, width: 200, height: 100});
		s.a = s.p.area({left: 0, top: 0, width: 100, height: 100});
		s.b = s.p.area({left: 100, top: 0, width: 100, height: 100});
		s.a.on('mouseout', (e) => { s.b.remove(); s.b = null; s.log = s.log + 'a- '; return false; });
		s.b.on('mouseover', (e) => { s.log = s.log + 'b+ '; return false; });
	)"),
		"none");
	auto* p = Element<ui::dom::Container>("s.p");
	auto* a = Element("s.a");
	MoveMouse(50, 50);
	EXPECT_EQ(p->GetHoveredChild(), a);
	MoveMouse(150, 50);
	EXPECT_EQ(p->GetHoveredChild(), nullptr);
	EXPECT_EQ(p->GetChildren().size(), 1u);
	m_world.CollectAll();
	MoveMouse(160, 50);
	MoveMouse(50, 50);
	EXPECT_EQ(p->GetHoveredChild(), a);
	EXPECT_EQ(Script("return s.log;"), "a- ");
}

// Every item's "resize" clears the list while the list places its items.
TEST_F(ReentryTest, AListClearedWhileItPlacesItsItems) {
	ASSERT_EQ(Script(R"(
		s.lv = ui.root.listview({width: 200, height: 100, itemsize: 20, vscroll_class: 'bars'});
		s.cleared = 0;
		for (let i = 0; i < 4; i++) {
			s.lv.area({left: 0, right: 0}).on('resize', (e) => { s.cleared = s.cleared + 1; s.lv.clear(); return true; });
		}
	)"),
		"none");
	auto* list = Element<ui::dom::Listview>("s.lv");
	ASSERT_EQ(list->GetItems().size(), 4u);
	ASSERT_EQ(Script("s.lv.itemsize = 30;"), "none");
	EXPECT_TRUE(list->GetItems().empty());
	EXPECT_TRUE(list->GetInner()->GetChildren().empty());
	EXPECT_EQ(Script("return s.cleared;"), "1");
	// The list goes on working.
	ASSERT_EQ(Script("s.lv.area(); s.lv.area(); s.lv.itemsize = 25;"), "none");
	std::vector<float> tops;
	for (const auto& it : list->GetItems()) {
		tops.push_back(it.second->GetGeometry()->GetTop());
		EXPECT_EQ(it.second->GetGeometry()->GetHeight(), 25.0f);
	}
	EXPECT_EQ(tops, (std::vector<float>{ 0, 25 }));
}

// A removed element ignores "show": it would draw into its parent's cache,
// which went with it, and a removed input would join the focus order.
TEST_F(ReentryTest, ARemovedElementStaysHidden) {
	ASSERT_EQ(Script(R"(
		s.c = ui.root.area({left: 0, top: 0, width: 50, height: 50});
		s.i = ui.root.input({left: 0, top: 60, width: 50, height: 20});
		s.c.remove();
		s.i.remove();
		s.c.show();
		s.i.show();
	)"),
		"none");
	EXPECT_FALSE(Element("s.c")->IsVisible());
	EXPECT_FALSE(Element("s.i")->IsVisible());
	EXPECT_EQ(m_ui->GetFocused(), nullptr);
}

// A removed container takes no children, also when its own "remove"
// handlers or an evicted item's handlers ask for them while it goes: a child
// filed there would draw into the container's freed render cache.
TEST_F(ReentryTest, ARemovedContainerTakesNoChildren) {
	ASSERT_EQ(Script(R"(
		s.c = ui.root.area();
		s.c.remove();
		s.made = s.c.area({left: 1});
		s.p = ui.root.area();
		s.p.on('remove', (e) => { s.late = s.p.area(); });
		s.p.remove();
		s.lv = ui.root.listview({width: 100, height: 50, itemsize: 10, max_items: 1});
		s.lv.area().on('remove', (e) => { s.lv.remove(); });
		s.evicting = s.lv.area();
	)"),
		"none");
	EXPECT_EQ(Script("return #typeof(s.made);"), "Undefined");
	EXPECT_EQ(Script("return #typeof(s.evicting);"), "Undefined");
	EXPECT_EQ(Script("return #typeof(s.late);"), "Undefined");
	auto* p = Element<ui::dom::Container>("s.p");
	EXPECT_TRUE(p->GetChildren().empty());
	auto* list = Element<ui::dom::Listview>("s.lv");
	EXPECT_TRUE(list->IsDestroyed());
	EXPECT_TRUE(list->GetItems().empty());
	EXPECT_TRUE(list->GetInner()->GetChildren().empty());
	EXPECT_TRUE(Root()->GetChildren().empty());
	// While the whole tree is taken down, a "remove" handler that builds in
	// a part that has not gone yet builds nothing either.
	ASSERT_EQ(Script(R"(
		s.x = ui.root.area();
		s.y = ui.root.area();
		s.x.on('remove', (e) => { s.built = s.y.surface({width: 5, height: 5}); });
	)"),
		"none");
	m_world.Run([&]() {
		osk::ExecutionPointer ep;
		m_ui->Destroy(S(), m_global, {}, ep);
	});
	EXPECT_EQ(Script("return #typeof(s.built);"), "Undefined");
}

// A removed element that a script keeps forgets its parent, which the
// collector may free: its methods then reach nothing that went.
TEST_F(ReentryTest, ARemovedElementForgetsItsParent) {
	ASSERT_EQ(Script("s.p = ui.root.area(); s.c = s.p.area(); s.p.remove(); s.p = null;"), "none");
	auto* c = Element("s.c");
	EXPECT_EQ(c->GetParent(), nullptr);
	m_world.CollectAll();
	EXPECT_EQ(Script("s.c.remove(); s.c.show(); s.c.left = 5; return 1;"), "1");
	EXPECT_TRUE(c->IsDestroyed());
}

}  // namespace
