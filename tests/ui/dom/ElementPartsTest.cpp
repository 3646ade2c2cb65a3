// Drawable and area details, embedded parts and property forwarding.
#include "TreeFixture.h"

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "osk/value/Int.h"
#include "osk/value/String.h"
#include "ui/dom/Container.h"
#include "ui/dom/Group.h"

namespace {

using G = ui::geometry::Geometry;

// Tests build their elements by script and store them in "s", so a later Script call or a C++
// check can reach the same element.
class ElementPartsTest : public test::TreeFixture {};

// "center" gives 15, and a side named beside it takes bits away in either order: "left center" is
// 13, which is 15 without 2, and "center top" is 7, which is 15 without 8. Two sides add up, so
// "right bottom" is 8 + 2 = 10. Matching is case-sensitive. The double space in "left  top" makes
// an empty word, which is refused, while a wholly empty text gives 0.
TEST_F(ElementPartsTest, AlignmentWords) {
	const struct {
		const char* text;
		int bits;  // -1: refused
		const char* error;
	} cases[] = {
		{ "center", 15, "" },
		{ "left center", 13, "" },
		{ "center top", 7, "" },
		{ "center left", 13, "" },
		{ "right bottom", 10, "" },
		{ "", 0, "" },
		{ "Left", -1, "Invalid align value: Left" },
		{ "left  top", -1, "Invalid align value: " },
	};
	for (const auto& c : cases) {
		std::string error;
		// A throw leaves this -1 in place, which is what the refused rows expect; without a throw
		// the error text stays empty instead.
		int bits = -1;
		m_world.Run([&]() {
			osk::ExecutionPointer ep;
			try {
				bits = ui::dom::Drawable::ParseAlign(c.text, m_global, {}, ep);
			}
			catch (const osk::Exception& e) {
				error = e.reason;
			}
		});
		EXPECT_EQ(bits, c.bits) << c.text;
		EXPECT_EQ(error, c.error) << c.text;
	}
	// Through the property, the empty text becomes left and top.
	EXPECT_EQ(Script("s.a = ui.root.area({align: ''}); return 1;"), "1");
	EXPECT_EQ(Root()->GetTopDown().front()->GetGeometry()->GetAlign(), G::ALIGN_LEFT | G::ALIGN_TOP);
	EXPECT_EQ(Script("s.a.align = 'nowhere';"), "error (): Invalid align value: nowhere");
}

TEST_F(ElementPartsTest, ActiveStateAndMouseData) {
	ASSERT_EQ(Script(R"(
		s.a = ui.root.area({left: 100, top: 30, width: 50, height: 50});
		s.a.active = true;
		s.a.active = true;
		s.seen = '';
		s.a.on('mousescroll', (e) => { s.seen = #to_string(e.x) + ',' + #to_string(e.y) + ',' + #to_string(e.scroll_y) + ',' + #to_string(e.button); return true; });
	)"),
			  "none");
	auto* a = Root()->GetTopDown().front();
	EXPECT_EQ(a->GetModifiers(), (ui::class_modifiers_t{ ui::CM_ACTIVE }));
	Script("s.a.active = undefined;");
	EXPECT_TRUE(a->GetModifiers().empty());
	// The area starts at 100, 30, so the point 105, 40 reaches the handler as 5, 10. A scroll
	// event carries no button, hence "undefined" at the end of the text.
	auto event = Mouse(input::EV_MOUSE_SCROLL, 105, 40);
	event.data.mouse.scroll_y = 2;
	EXPECT_TRUE(Send(event));
	EXPECT_EQ(Script("return s.seen;"), "5,10,2,undefined");
	// A mouseout is relevant outside the area, a mousemove is not.
	EXPECT_TRUE(a->IsEventRelevant(Mouse(input::EV_MOUSE_OUT, 500, 500)));
	EXPECT_FALSE(a->IsEventRelevant(Mouse(input::EV_MOUSE_MOVE, 500, 500)));
	EXPECT_TRUE(a->IsEventRelevant(Mouse(input::EV_MOUSE_MOVE, 120, 40)));
	Script("s.a.hide();");
	// The same point was relevant one line earlier; being hidden alone rules it out.
	EXPECT_FALSE(a->IsEventRelevant(Mouse(input::EV_MOUSE_MOVE, 120, 40)));
}

// With left and right both set, the width follows the parent: the 800-pixel window below gives
// 799. The height is fixed at 20, so it stays the same in the logged "799x20".
TEST_F(ElementPartsTest, SizeFromTheParentRaisesResize) {
	ASSERT_EQ(Script(R"(
		s.log = '';
		s.a = ui.root.area({left: 0, right: 0, top: 0, height: 20});
		s.a.on('resize', (e) => { s.log = s.log + #to_string(e.width) + 'x' + #to_string(e.height) + ' '; });
		return s.a.width;
	)"),
			  "1023");
	m_world.GetGraphics().ResizeWindow(800, 600);
	EXPECT_EQ(Script("return s.log + #to_string(s.a.width);"), "799x20 799");
	// A change of its own properties updates the size but raises nothing.
	EXPECT_EQ(Script("s.a.height = 30; return s.log + #to_string(s.a.height);"), "799x20 30");
}


// A "resize" handler that removes or adds children of the parent while the
// parent lays them out: every child that stays follows the parent, and one
// that went gets no further resize.
TEST_F(ElementPartsTest, ResizeHandlersChangingTheSiblingsLeaveEveryOneLaidOut) {
	// The children are laid out in the order a, b, c, d. When b removes a, a has already had its
	// resize and is in the set; when a removes c, c is never reached and is missing from it.
	// Removing the parent ends the walk after a.
	const struct {
		const char* change;
		const char* handler;
		std::vector<std::string> staying;
		std::set<std::string> resized;
	} cases[] = {
		{ "removes itself", "s.a.on('resize', (e) => { s.a.remove(); });", { "b", "c", "d" }, { "a", "b", "c", "d" } },
		{ "removes an earlier sibling", "s.b.on('resize', (e) => { s.a.remove(); });", { "b", "c", "d" },
		  { "a", "b", "c", "d" } },
		{ "removes a later sibling", "s.a.on('resize', (e) => { s.c.remove(); });", { "a", "b", "d" },
		  { "a", "b", "d" } },
		{ "removes the parent", "s.a.on('resize', (e) => { s.p.remove(); });", {}, { "a" } },
		{ "adds a sibling",
		  "s.a.on('resize', (e) => { if (!#is_defined(s.e)) { s.e = s.p.area({left: 0, right: 0, top: 0, height: 10}); } });",
		  { "a", "b", "c", "d", "e" }, { "a", "b", "c", "d" } },
	};
	// Who got "resize", in no particular order.
	const auto resized = [this](const std::string& change) {
		std::set<std::string> names;
		// Clearing the log, making the change and reading the log happen in one script, so this
		// counts only handlers that run during the assignment itself.
		std::istringstream log(Script("s.resized = ''; " + change + " return s.resized;"));
		for (std::string name; log >> name;) {
			names.insert(name);
		}
		return names;
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.change);
		ASSERT_EQ(Script(std::string(R"(
			s.e = undefined;
			s.p = ui.root.area({left: 0, top: 0, width: 300, height: 100});
			let make = (name) => {
				let child = s.p.area({left: 0, right: 0, top: 0, height: 10});
				child.on('resize', (e) => { s.resized = s.resized + name + ' '; });
				return child;
			};
			s.a = make('a');
			s.b = make('b');
			s.c = make('c');
			s.d = make('d');
		)") + c.handler),
			"none");
		EXPECT_EQ(resized("s.p.width = 200;"), c.resized);
		for (const auto& name : c.staying) {
			EXPECT_EQ(Script("return s." + name + ".width;"), "200") << name;
		}
		// The parent's next walk meets the same children.
		std::set<std::string> staying(c.staying.begin(), c.staying.end());
		// The added sibling is made with s.p.area and not with make, so it has no logging handler;
		// its width is checked but it can't show up in the log.
		staying.erase("e");
		EXPECT_EQ(resized("s.p.width = 250;"), staying);
		for (const auto& name : c.staying) {
			EXPECT_EQ(Script("return s." + name + ".width;"), "250") << name;
		}
		// In the row that removed the parent from a handler this is a second removal, which must
		// also pass without an error.
		ASSERT_EQ(Script("s.p.remove();"), "none");
	}
}

// A composite element: a container with one embedded part whose "label"
// it forwards under the name "caption".
class Composite : public ui::dom::Container {
public:
	// The part has to exist and be embedded before a property can be forwarded to it. The
	// container itself has no "caption" until the last call, which maps that name to the part's
	// "id".
	Composite(gc::Space* space, osk::context::Context* ctx, osk::ExecutionPointer& ep, ui::UI* ui,
			  ui::dom::Container* parent, const properties_t& properties)
		: ui::dom::Container(space, ctx, {}, ep, ui, parent, properties, "composite", false) {
		part = new ui::dom::Group(space, ctx, {}, ep, ui, this, {});
		Embed(part, true);
		ForwardPropertyRenamed(space, ctx, {}, ep, "caption", "id", part);
	}
	ui::dom::Group* part;
};

TEST_F(ElementPartsTest, ForwardedPropertiesReachTheirTarget) {
	Composite* composite = nullptr;
	osk::value::String* hello = nullptr;
	m_world.Run([&]() {
		osk::ExecutionPointer ep;
		hello = new osk::value::String(S(), "hello");
		m_world.Keep(hello);
		composite = new Composite(S(), m_global, ep, m_ui, Root(), { { "caption", hello } });
		Root()->AddChild(S(), m_global, {}, ep, composite, true, false);
		auto* wrapped = composite->Wrap(S(), m_global, {}, ep);
		m_world.Keep(wrapped);
		m_context->CreateVariable("c", wrapped, {}, ep);
	});
	// Given at construction: the part got it as soon as it was forwarded.
	EXPECT_EQ(composite->part->GetId(), "hello");
	EXPECT_EQ(composite->GetChildren().size(), 1u);
	EXPECT_TRUE(composite->GetChildren().begin()->second.is_embedded);
	EXPECT_EQ(Script("c.caption = 'bye'; return c.caption;"), "bye");
	EXPECT_EQ(composite->part->GetId(), "bye");
	// The part's own rules apply.
	EXPECT_EQ(Script("c.caption = 5;"), "error (): Property 'id' is expected to be String, got Int: 5");
	// A class value for the forwarded name reaches the part too.
	EXPECT_EQ(Script("ui.class('named', {caption: 'from-class'}); c.caption = undefined; c.class = 'named'; return 1;"),
			  "1");
	EXPECT_EQ(composite->part->GetId(), "from-class");
	// "clear" keeps the embedded part.
	Script("c.clear();");
	EXPECT_EQ(composite->GetChildren().size(), 1u);
}

TEST_F(ElementPartsTest, AddChildHiddenAndPopupSlot) {
	ui::dom::Group* group = nullptr;
	ui::dom::Group* other = nullptr;
	std::vector<std::string> closed;
	m_world.Run([&]() {
		osk::ExecutionPointer ep;
		group = new ui::dom::Group(S(), m_global, {}, ep, m_ui, Root(), {});
		m_world.Keep(group);
		Root()->AddChild(S(), m_global, {}, ep, group, false, false);
	});
	EXPECT_FALSE(group->IsVisible());
	EXPECT_TRUE(group->IsInitialised());
	m_world.Run([&]() {
		osk::ExecutionPointer ep;
		// The last argument true takes the group out of the tree without destroying it, so it can
		// be shown as a popup next; the call with false further down destroys its element.
		Root()->RemoveChild(S(), m_global, {}, ep, group, true);
		other = new ui::dom::Group(S(), m_global, {}, ep, m_ui, Root(), {});
		m_world.Keep(other);
		group->ShowAsPopup(S(), m_global, {}, ep, [&]() { closed.push_back("group"); });
	});
	EXPECT_EQ(m_ui->GetPopup(), group);
	EXPECT_EQ(Root()->GetChildren().count(group->GetNumericId()), 1u);
	m_world.Run([&]() {
		osk::ExecutionPointer ep;
		// There is one popup slot: showing the second element runs the first one's callback and
		// takes it out of the root's children, but leaves it undestroyed.
		other->ShowAsPopup(S(), m_global, {}, ep, [&]() { closed.push_back("other"); });
	});
	EXPECT_EQ(closed, (std::vector<std::string>{ "group" }));
	EXPECT_EQ(Root()->GetChildren().count(group->GetNumericId()), 0u);
	EXPECT_FALSE(group->IsDestroyed());
	// Destroying the popup element empties the slot.
	m_world.Run([&]() {
		osk::ExecutionPointer ep;
		Root()->RemoveChild(S(), m_global, {}, ep, other, false);
	});
	EXPECT_EQ(m_ui->GetPopup(), nullptr);
	EXPECT_EQ(closed, (std::vector<std::string>{ "group", "other" }));
	m_world.Run([&]() {
		osk::ExecutionPointer ep;
		// The group is no longer a child of the root, so the test destroys it by itself.
		group->Destroy(S(), m_global, {}, ep);
	});
}

}  // namespace
