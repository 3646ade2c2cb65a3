// Choice lists and selects driven by scripts and injected events: item
// layout, values, one "select" per new pick, the keyboard without wrap, the
// drop-down in the popup slot, and every error text.
#include "ElementFixture.h"

#include <string>
#include <thread>

#include "osk/value/String.h"
#include "ui/ClassModifier.h"
#include "ui/dom/Button.h"
#include "ui/dom/ChoiceList.h"
#include "ui/dom/Select.h"
#include "ui/dom/Text.h"

namespace {

class ChoiceTest : public test::ElementFixture {
protected:
	ChoiceTest() { Script("s.log = ''; ui.class('item', {height: 19});"); }
	std::string Log() { return Script("let l = s.log; s.log = ''; return l;"); }
	static std::string Selected(ui::dom::ChoiceList* list) {
		std::string result;
		for (const auto& value : list->GetValues()) {
			if (list->GetChoice(value)->element->GetModifiers().count(ui::CM_SELECTED)) {
				result += value;
			}
		}
		return result;
	}
	static std::vector<float> Tops(ui::dom::ChoiceList* list) {
		std::vector<float> tops;
		for (const auto& value : list->GetValues()) {
			tops.push_back(list->GetChoice(value)->element->GetGeometry()->GetTop());
		}
		return tops;
	}
	void Press(int64_t x, int64_t y) {
		Route(Mouse(input::EV_MOUSE_MOVE, x, y));
		Route(Mouse(input::EV_MOUSE_DOWN, x, y, input::MB_LEFT));
		Route(Mouse(input::EV_MOUSE_UP, x, y, input::MB_LEFT));
	}
};

TEST_F(ChoiceTest, ListItemsAndValues) {
	ASSERT_EQ(Script(R"(
		s.l = ui.root.choicelist({left: 100, top: 100, width: 200, height: 100, itemclass: 'item', itemheight: 19,
			itempadding: 1, items: [['a', 'A'], ['b', 'B'], ['c', 'C']]});
		s.l.on('select', (e) => { s.log = s.log + 'select:' + e.value + ' '; return true; });
		return s.l.value;
	)"),
			  "a");
	auto* list = Element<ui::dom::ChoiceList>("s.l");
	EXPECT_EQ(list->GetObjectClass(), "$choicelist");
	EXPECT_EQ(Tops(list), (std::vector<float>{ 1, 21, 41 }));
	EXPECT_EQ(Selected(list), "a");
	EXPECT_EQ(list->GetChoice("b")->element->GetGeometry()->GetArea().height, 19.0f);
	EXPECT_EQ(Log(), "");
	ASSERT_EQ(Script("s.l.itempadding = 2;"), "none");
	EXPECT_EQ(Tops(list), (std::vector<float>{ 2, 23, 44 }));
	EXPECT_EQ(Script("return s.l.itempadding;"), "2");
	const auto& b = list->GetChoice("b")->element->GetGeometry()->GetArea();
	EXPECT_EQ(b.left, 102.0f);
	EXPECT_EQ(b.right, 298.0f);

	// Values: no event; an unknown one falls back to the first item.
	ASSERT_EQ(Script("s.l.value = 'b';"), "none");
	EXPECT_EQ(Selected(list), "b");
	ASSERT_EQ(Script("s.l.value = 'zzz';"), "none");
	EXPECT_EQ(Selected(list), "a");
	EXPECT_EQ(Script("return s.l.value;"), "a");
	EXPECT_EQ(Log(), "");

	// A press on another item picks it once.
	Press(150, 100 + 44 + 5);
	EXPECT_EQ(Log(), "select:c ");
	EXPECT_EQ(Selected(list), "c");
	Press(150, 100 + 44 + 5);
	EXPECT_EQ(Log(), "");

	// New items: "clear" and the script handlers go, the stored value stays.
	ASSERT_EQ(Script("s.l.on('clear', (e) => { s.log = s.log + 'clear '; return true; }); "
					 "s.l.items = [['x', 'X'], ['c', 'C2']];"),
			  "none");
	EXPECT_EQ(Log(), "clear ");
	EXPECT_EQ(Selected(list), "c");
	Press(150, 100 + 2 + 5);
	EXPECT_EQ(Log(), "");
	EXPECT_EQ(Selected(list), "x");
	// Emptied: the value keeps its text; the next items start at the first.
	ASSERT_EQ(Script("s.l.items = []; s.l.value = 'c';"), "none");
	EXPECT_EQ(list->GetCurrent(), nullptr);
	ASSERT_EQ(Script("s.l.items = [['p', 'P'], ['q', 'Q']];"), "none");
	EXPECT_EQ(Selected(list), "p");
	// A style object beats the item class and the label.
	ASSERT_EQ(Script("s.l.items = [['a', 'A', {text: 'Other', height: 30}]];"), "none");
	EXPECT_EQ(list->GetChoice("a")->label, "A");
	EXPECT_EQ(list->GetChoice("a")->element->GetLabel()->GetText(), "Other");
	EXPECT_EQ(list->GetChoice("a")->element->GetGeometry()->GetArea().height, 30.0f);
}

// A new item class, height or padding reaches every item; taking one away
// is setting its default. The same value again assigns nothing.
TEST_F(ChoiceTest, ItemClassHeightAndPaddingReachEveryItem) {
	ASSERT_EQ(Script(R"(
		ui.class('tall', {height: 30});
		s.l = ui.root.choicelist({width: 200, height: 200, itemclass: 'item', itemheight: 19, itempadding: 1,
			items: [['a', 'A'], ['b', 'B'], ['c', 'C']]});
	)"),
		"none");
	auto* list = Element<ui::dom::ChoiceList>("s.l");
	// The classes show in the items' heights: 19 for "item", 30 for "tall".
	const auto heights = [list]() {
		std::vector<float> result;
		for (const auto& value : list->GetValues()) {
			result.push_back(list->GetChoice(value)->element->GetGeometry()->GetArea().height);
		}
		return result;
	};
	ASSERT_EQ(Script("s.l.itemclass = 'tall'; s.l.itemheight = 30;"), "none");
	EXPECT_EQ(heights(), (std::vector<float>{ 30, 30, 30 }));
	EXPECT_EQ(Tops(list), (std::vector<float>{ 1, 32, 63 }));
	// An item's own class, set since, stays while the list's is unchanged.
	m_world.Run([&]() {
		osk::ExecutionPointer ep;
		list->GetChoice("b")->element->WrapSet(
			"class", new osk::value::String(S(), "item"), S(), m_context, osk::si_t(), ep);
	});
	ASSERT_EQ(Script("s.l.itemclass = 'tall'; s.l.itemheight = 30;"), "none");
	EXPECT_EQ(heights(), (std::vector<float>{ 30, 19, 30 }));
	ASSERT_EQ(Script("s.l.itemclass = undefined; s.l.itemheight = undefined; s.l.itempadding = undefined;"), "none");
	EXPECT_EQ(Tops(list), (std::vector<float>{ 0, 0, 0 }));
	EXPECT_EQ(list->GetChoice("b")->element->GetGeometry()->GetArea().left, 0.0f);
	// The removed class was the empty one, so the old one is new again.
	ASSERT_EQ(Script("s.l.itemclass = 'tall';"), "none");
	EXPECT_EQ(heights(), (std::vector<float>{ 30, 30, 30 }));
}

TEST_F(ChoiceTest, ListKeyboardWithoutWrap) {
	ASSERT_EQ(Script(R"(
		s.l = ui.root.choicelist({width: 100, height: 100, itemclass: 'item', itemheight: 19,
			items: [['a', 'A'], ['b', 'B'], ['c', 'C']]});
		s.l.on('select', (e) => { s.log = s.log + e.value + ' '; return true; });
	)"),
			  "none");
	auto* list = Element<ui::dom::ChoiceList>("s.l");
	const auto key = [](input::key_code_t code) { return Key(code, 0, input::KM_NONE); };
	// Off: key presses pass through.
	EXPECT_FALSE(Send(key(input::K_DOWN)));
	EXPECT_EQ(Log(), "");
	ASSERT_EQ(Script("s.l.keyboard = true;"), "none");
	EXPECT_TRUE(Send(key(input::K_UP)));
	EXPECT_TRUE(Send(key(input::K_DOWN)));
	EXPECT_TRUE(Send(key(input::K_KP_DOWN)));
	EXPECT_TRUE(Send(key(input::K_DOWN)));
	EXPECT_EQ(Log(), "b c ");
	EXPECT_TRUE(Send(key(input::K_KP_UP)));
	// Other keys change nothing but are handled.
	EXPECT_TRUE(Send(key(input::K_LEFT)));
	EXPECT_EQ(Log(), "b ");
	EXPECT_EQ(Selected(list), "b");
}

TEST_F(ChoiceTest, ListErrors) {
	ASSERT_EQ(Script("s.l = ui.root.choicelist();"), "none");
	const std::string pairs =
		"error (OSKTypeError): Choicelist items are expected to be pairs of two strings (value and label) (and "
		"optional style object), got: ";
	const std::pair<std::string, std::string> cases[] = {
		{ "[['a', 'A'], ['a', 'B']]", "error (OSKTypeError): Choicelist duplicate value: a" },
		{ "['a']", "error (OSKTypeError): Choicelist items are expected to be value-label pairs, got String: a" },
		{ "[['a']]", pairs + "[ a ]" },
		{ "[['a', 'A', 'x', 'y']]", pairs + "[ a, A, x, y ]" },
		{ "[['a', 1]]", pairs + "[ a, 1 ]" },
		{ "[['a', 'A', 'x']]",
			"error (OSKTypeError): Choicelist items are expected to have style object as third element, got: x" },
		{ "[['a', 'A', {nosuch: 1}]]", "error (): Property 'nosuch' does not exist" },
	};
	auto* list = Element<ui::dom::ChoiceList>("s.l");
	for (const auto& [items, expected] : cases) {
		EXPECT_EQ(Script("s.l.items = " + items + ";"), expected) << items;
		// A refused entry leaves no button behind: the children are the items.
		EXPECT_EQ(list->GetChildren().size(), list->GetValues().size()) << items;
	}
	// The entries before the faulty one stay, none of them current.
	ASSERT_EQ(Script("s.l.items = [['a', 'A'], ['b', 'B'], 5];").substr(0, 20), "error (OSKTypeError)");
	EXPECT_EQ(list->GetValues(), (std::vector<std::string>{ "a", "b" }));
	EXPECT_EQ(list->GetCurrent(), nullptr);
	// A first entry refused for its style outlives no later items array.
	for (const std::string style : { "'x'", "{nosuch: 1}" }) {
		ASSERT_EQ(Script("s.l.items = [['z', 'Z', " + style + "]];").substr(0, 6), "error ") << style;
		ASSERT_EQ(Script("s.l.items = [['c', 'C']];"), "none");
		EXPECT_EQ(list->GetChildren().size(), 1u) << style;
		EXPECT_EQ(list->GetChildren().begin()->second.element, list->GetChoice("c")->element) << style;
		ASSERT_EQ(Script("s.l.items = [];"), "none");
	}
}

// The list's item colour reaches the items it has now: not those of an
// items array replaced since, nor an entry refused after its button took the
// colour, which are freed by then.
TEST_F(ChoiceTest, TheItemColourReachesTheItemsThereAre) {
	ASSERT_EQ(Script("s.l = ui.root.choicelist({width: 200, height: 100, itemclass: 'item', itemheight: 19, "
					 "itemcolor: 'rgb(1, 2, 3)', items: [['a', 'A'], ['b', 'B']]});"),
		"none");
	auto* list = Element<ui::dom::ChoiceList>("s.l");
	ASSERT_EQ(Script("s.l.items = [['c', 'C'], ['d', 'D', {nosuch: 1}]];").substr(0, 6), "error ");
	m_world.CollectAll();
	ASSERT_EQ(Script("s.l.itemcolor = 'rgb(4, 5, 6)';"), "none");
	EXPECT_EQ(list->GetValues(), (std::vector<std::string>{ "c" }));
	const auto* color = list->GetChoice("c")->element->GetCurrentValue("color");
	ASSERT_NE(color, nullptr);
	EXPECT_EQ(color->ToString(), list->GetCurrentValue("itemcolor")->ToString());
	ASSERT_EQ(Script("s.l.items = [];"), "none");
	m_world.CollectAll();
	EXPECT_EQ(Script("s.l.itemcolor = 'rgb(7, 8, 9)';"), "none");
	EXPECT_TRUE(list->GetChildren().empty());
}

// Setting, re-placing or re-classing the items re-lays the list once, not
// once for each item (each time looking at all of them), and the items
// replaced leave the list's layout at once, not when they are freed, so the
// next items do not walk them.
TEST_F(ChoiceTest, TheItemsReLayTheListOnceAndLeaveItsLayoutWhenReplaced) {
	ASSERT_EQ(Script("ui.class('other', {height: 25}); "
					 "s.l = ui.root.choicelist({width: 200, height: 100, itemclass: 'item', itemheight: 19});"),
		"none");
	auto* list = Element<ui::dom::ChoiceList>("s.l");
	auto* layout = list->GetGeometry();
	const size_t parts = layout->GetChildren().size();
	int relaid = 0;
	const auto id = layout->AddHandler(ui::geometry::Geometry::GH_ON_CHILD_UPDATE, [&relaid]() { relaid++; });
	const struct {
		const char* script;
		size_t items;
	} cases[] = {
		{ "s.l.items = [['a', 'A'], ['b', 'B'], ['c', 'C'], ['d', 'D'], ['e', 'E']];", 5 },
		{ "s.l.itempadding = 3;", 5 },
		{ "s.l.itemheight = 25;", 5 },
		{ "s.l.itemclass = 'other';", 5 },
		{ "s.l.items = [['f', 'F'], ['g', 'G']];", 2 },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.script);
		relaid = 0;
		ASSERT_EQ(Script(c.script), "none");
		EXPECT_EQ(relaid, 1);
		EXPECT_EQ(layout->GetChildren().size(), parts + c.items);
	}
	EXPECT_EQ(Tops(list), (std::vector<float>{ 3, 31 }));
	EXPECT_EQ(list->GetChoice("g")->element->GetGeometry()->GetArea().height, 25.0f);
	ASSERT_EQ(Script("s.l.items = [];"), "none");
	EXPECT_EQ(layout->GetChildren().size(), parts);
	layout->RemoveHandler(id);
}

TEST_F(ChoiceTest, SelectOpensClosesAndPicks) {
	ASSERT_EQ(Script(R"(
		let make = (left) => {
			let sel = ui.root.select({left: left, top: 100, width: 100, height: 20, itemclass: 'item', itemheight: 20,
				items: [['a', 'A'], ['b', 'B']], value: 'b'});
			sel.on('select', (e) => { s.log = s.log + 'select:' + e.value + ' '; return true; });
			return sel;
		};
		s.x = make(100);
		s.y = make(400);
	)"),
			  "none");
	auto* x = Element<ui::dom::Select>("s.x");
	auto* y = Element<ui::dom::Select>("s.y");
	EXPECT_EQ(x->GetObjectClass(), "$select");
	EXPECT_EQ(x->GetDisplay()->GetLabel()->GetText(), "B");
	EXPECT_FALSE(x->IsOpen());
	EXPECT_FALSE(x->GetDisplay()->GetModifiers().count(ui::CM_HIGHLIGHT));
	EXPECT_EQ(Log(), "");

	// Open below the display, as the popup, then closed by a second press.
	Press(150, 110);
	EXPECT_TRUE(x->IsOpen());
	EXPECT_EQ(m_ui->GetPopup(), x->GetList());
	EXPECT_TRUE(x->GetDisplay()->GetModifiers().count(ui::CM_HIGHLIGHT));
	EXPECT_EQ(x->GetList()->GetGeometry()->GetArea().top, 120.0f);
	Press(150, 110);
	EXPECT_FALSE(x->IsOpen());
	EXPECT_EQ(m_ui->GetPopup(), nullptr);
	EXPECT_EQ(Log(), "");

	// A press on another item picks it; on the current one it only closes.
	Press(150, 110);
	Press(150, 125);
	EXPECT_FALSE(x->IsOpen());
	EXPECT_FALSE(x->GetDisplay()->GetModifiers().count(ui::CM_HIGHLIGHT));
	EXPECT_EQ(x->GetDisplay()->GetLabel()->GetText(), "A");
	EXPECT_EQ(Log(), "select:a ");
	Press(150, 110);
	Press(150, 125);
	EXPECT_FALSE(x->IsOpen());
	EXPECT_EQ(Log(), "");

	// Opening the second closes the first.
	Press(150, 110);
	Press(450, 110);
	EXPECT_FALSE(x->IsOpen());
	EXPECT_FALSE(x->GetDisplay()->GetModifiers().count(ui::CM_HIGHLIGHT));
	EXPECT_TRUE(y->IsOpen());

	// A value from a script closes the list and shows its label, silently.
	ASSERT_EQ(Script("s.y.value = 'a';"), "none");
	EXPECT_FALSE(y->IsOpen());
	EXPECT_EQ(y->GetDisplay()->GetLabel()->GetText(), "A");
	ASSERT_EQ(Script("s.y.value = 'zzz';"), "none");
	EXPECT_EQ(Log(), "");

	// Read-only: closed, no opening, no hover look.
	Press(150, 110);
	ASSERT_EQ(Script("s.x.readonly = true;"), "none");
	EXPECT_FALSE(x->IsOpen());
	Press(150, 110);
	EXPECT_FALSE(x->IsOpen());
	EXPECT_FALSE(x->GetDisplay()->IsHoverTracking());
	ASSERT_EQ(Script("s.x.readonly = false;"), "none");
	Press(150, 110);
	EXPECT_TRUE(x->IsOpen());
}

// Off the space's thread a pick waits for that thread, when the texts it was
// handed are long gone: it keeps its own.
TEST_F(ChoiceTest, APickWaitsForTheSpacesThread) {
	ASSERT_EQ(Script(R"(
		s.x = ui.root.select({left: 100, top: 100, width: 100, height: 20, itemclass: 'item', itemheight: 20,
			items: [['a', 'A'], ['b', 'B']], value: 'b'});
		s.x.on('select', (e) => { s.log = s.log + 'select:' + e.value + ' '; return true; });
	)"),
		"none");
	auto* x = Element<ui::dom::Select>("s.x");
	std::thread other([]() {});
	const auto other_id = other.get_id();
	other.join();
	S()->SetOwnerThread(other_id);
	x->GetList()->on_select(std::string(40, 'a').substr(0, 1), std::string(40, 'A').substr(0, 1), true);
	EXPECT_EQ(x->GetDisplay()->GetLabel()->GetText(), "B");
	S()->SetOwnerThread(std::this_thread::get_id());
	S()->ProcessPendingAccumulations();
	EXPECT_EQ(x->GetDisplay()->GetLabel()->GetText(), "A");
	EXPECT_EQ(Log(), "select:a ");
}

}  // namespace
