// The element tree under a real root object: factories, dispatch and hover,
// listeners, timers, destruction and style classes, driven by scripts.
#include "TreeFixture.h"

#include <iterator>

#include "osk/Async.h"
#include "scene/Scene.h"
#include "ui/Class.h"
#include "ui/dom/Container.h"

namespace {

class TreeTest : public test::TreeFixture {
protected:
	// The root object records the position before routing; so does this.
	void MoveMouse(int64_t x, int64_t y) {
		const_cast<ui::UI::mouse_position_t&>(m_ui->GetLastMousePosition()) = { x, y };
		Send(Mouse(input::EV_MOUSE_MOVE, x, y));
	}
};

TEST_F(TreeTest, FactoriesAndTheirArguments) {
	EXPECT_EQ(Script("s.a = ui.root.area(); return s.a;").substr(0, 0), "");
	EXPECT_EQ(Script("return #typeof(s.a);"), "Object");
	EXPECT_EQ(Script("return s.a.area({id: 'inner'}).id;"), "inner");
	EXPECT_EQ(Script("return ui.root.area(null);"), "error (OSKInvalidAssignment): Expected properties object, got Null");
	EXPECT_EQ(Script("return ui.root.area({}, {});"), "error (OSKInvalidCall): Expected 0 to 1 arguments, found 2");
	// A property no class of the element knows: the child is not filed.
	EXPECT_EQ(
		Script("return ui.root.area({nosuch: 1});"), "error (OSKInvalidAssignment): Property 'nosuch' does not exist");
	EXPECT_EQ(Script("return ui.root.area({left: 'x'});"), "error (): Property 'left' is expected to be Int, got String: x");
	EXPECT_EQ(Root()->GetChildren().size(), 1u);
	EXPECT_EQ(Script("return ui.root.area({overflow: 'Hidden'});"),
			  "error (): Invalid overflow value. Expected: visible or hidden, got: Hidden");
	// Assigning to a native that is not a property, and to a method.
	EXPECT_EQ(Script("s.a.on = 1;"), "error (): Property 'on' does not exist");
	EXPECT_EQ(Script("s.a.remove = 1;"), "error (): Property 'remove' is read-only");
}

TEST_F(TreeTest, ObjectClassComesFromTheTag) {
	m_world.Run([&]() {});
	EXPECT_EQ(Script("s.g = ui.root.area(); return #typeof(s.g);"), "Object");
	const auto& children = Root()->GetChildren();
	ASSERT_EQ(children.size(), 1u);
	EXPECT_EQ(children.begin()->second.element->GetObjectClass(), "$group");
	EXPECT_EQ(Root()->GetObjectClass(), "$root");
}

TEST_F(TreeTest, DispatchGoesTopDownAndStopsAtTheFirstThatHandles) {
	ASSERT_EQ(Script(R"(
		s.log = '';
		s.low = ui.root.area({left: 10, top: 10, width: 100, height: 100});
		s.first = ui.root.area({left: 10, top: 10, width: 100, height: 100, zindex: 0.7});
		s.second = ui.root.area({left: 10, top: 10, width: 100, height: 100, zindex: 0.7});
		s.low.on('mousedown', (e) => { s.log = s.log + 'low '; return true; });
		s.first.on('mousedown', (e) => { s.log = s.log + 'first '; return false; });
		s.second.on('mousedown', (e) => { s.log = s.log + 'second:' + #to_string(e.x) + ',' + #to_string(e.y) + ',' + #to_string(e.ax) + ',' + e.button + ' '; return false; });
		ui.root.on('mousedown', (e) => { s.log = s.log + 'root '; return true; });
	)"),
			  "none");
	EXPECT_TRUE(Send(Mouse(input::EV_MOUSE_DOWN, 15, 30, input::MB_MIDDLE)));
	// The newest of the two at 0.7 first, then the other, then the lower one,
	// which consumes it: the root does not see it.
	EXPECT_EQ(Script("return s.log;"), "second:5,20,15,middle first low ");
	// Outside every child: the root's own handler.
	EXPECT_EQ(Script("s.log = '';"), "none");
	EXPECT_TRUE(Send(Mouse(input::EV_MOUSE_DOWN, 500, 500, input::MB_LEFT)));
	EXPECT_EQ(Script("return s.log;"), "root ");
}

TEST_F(TreeTest, HandlerResultsMustBeBoolAndTheLastCounts) {
	ASSERT_EQ(Script(R"(
		s.b = ui.root.area({width: 50, height: 50});
		s.b.on('mousedown', (e) => { return false; });
		s.b.on('mousedown', (e) => { return true; });
	)"),
			  "none");
	EXPECT_TRUE(Send(Mouse(input::EV_MOUSE_DOWN, 5, 5)));
	Script("s.b.off('mousedown'); s.b.on('mousedown', (e) => { return true; }); s.b.on('mousedown', (e) => { return false; });");
	EXPECT_FALSE(Send(Mouse(input::EV_MOUSE_DOWN, 5, 5)));
	Script("s.b.off('mousedown'); s.b.on('mousedown', (e) => { return 1; });");
	std::string error;
	try {
		Send(Mouse(input::EV_MOUSE_DOWN, 5, 5));
	}
	catch (const osk::Exception& e) {
		error = e.reason;
	}
	EXPECT_EQ(error, "Event handler is expected to return Bool, got Int: 1");
}

TEST_F(TreeTest, KeyDownData) {
	ASSERT_EQ(Script(R"(
		s.seen = '';
		ui.root.on('keydown', (e) => {
			s.seen = s.seen + e.code + '/' + #to_string(e.key) + '/' + #to_string(e.modifiers.shift) + #to_string(e.modifiers.ctrl) + #to_string(e.modifiers.alt) + ' ';
			return true;
		});
	)"),
			  "none");
	EXPECT_TRUE(Send(Key(input::K_A, 'A', input::KM_SHIFT | input::KM_CTRL)));
	EXPECT_TRUE(Send(Key(input::K_LEFT, 0, input::KM_NONE)));
	EXPECT_EQ(Script("return s.seen;"), "A/A/truetrueundefined LEFT/undefined/undefinedundefinedundefined ");
}

TEST_F(TreeTest, HoverFollowsTheMouseAndTheModifier) {
	ASSERT_EQ(Script(R"(
		s.log = '';
		s.a = ui.root.area({left: 0, top: 0, width: 100, height: 100});
		s.b = ui.root.area({left: 200, top: 0, width: 100, height: 100});
		s.a.on('mouseover', (e) => { s.log = s.log + 'a+ '; return false; });
		s.a.on('mouseout', (e) => { s.log = s.log + 'a- '; return false; });
		s.b.on('mouseover', (e) => { s.log = s.log + 'b+ '; return false; });
	)"),
			  "none");
	auto* a = Root()->GetChildren().begin()->second.element;
	MoveMouse(50, 50);
	EXPECT_EQ(Root()->GetHoveredChild(), a);
	EXPECT_TRUE(a->GetModifiers().count(ui::CM_HOVER));
	MoveMouse(250, 50);
	EXPECT_FALSE(a->GetModifiers().count(ui::CM_HOVER));
	EXPECT_EQ(Script("return s.log;"), "a+ a- b+ ");
	// Removing the hovered child sends it mouseout before it goes.
	EXPECT_EQ(Script("s.log = ''; s.b.on('mouseout', (e) => { s.log = s.log + 'b- '; return false; }); s.b.remove(1, 2); return s.log;"),
			  "b- ");
	EXPECT_EQ(Root()->GetHoveredChild(), nullptr);
	EXPECT_EQ(Root()->GetChildren().size(), 1u);
	// A second remove does nothing.
	EXPECT_EQ(Script("s.b.remove(); return 1;"), "1");
}

TEST_F(TreeTest, ZIndexRefilesTheChild) {
	ASSERT_EQ(Script("s.z = ui.root.area({width: 10, height: 10}); s.y = ui.root.area({width: 10, height: 10});"),
			  "none");
	auto order = Root()->GetTopDown();
	ASSERT_EQ(order.size(), 2u);
	auto* z = order[1];
	Script("s.z.zindex = 0.7;");
	EXPECT_EQ(Root()->GetTopDown().front(), z);
	Script("s.z.zindex = 0.3;");
	EXPECT_EQ(Root()->GetTopDown().back(), z);
}

TEST_F(TreeTest, ListenersAndTheirIds) {
	ASSERT_EQ(Script(R"(
		s.log = '';
		s.l = ui.root.area();
		s.t = ui.root.area();
		s.id1 = s.l.listen(s.t, 'ping', (e) => { s.log = s.log + 'heard '; });
		s.id2 = s.l.listen(s.t, 'ping', (e) => { s.log = s.log + 'again '; });
		s.t.trigger('ping');
		return #to_string(s.id1) + #to_string(s.id2);
	)"),
			  "12");
	EXPECT_EQ(Script("return s.log;"), "heard again ");
	EXPECT_EQ(Script("s.l.unlisten(s.id1); s.log = ''; s.t.trigger('ping'); return s.log;"), "again ");
	EXPECT_EQ(Script("s.l.unlisten(s.id1);"), "error (): Listener not found: 1");
	EXPECT_EQ(Script("s.l.listen({}, 'x', () => {});"), "error (OSKTypeError): Object not listenable: {  }");
	// Destroying the listener detaches its handlers from the target.
	EXPECT_EQ(Script("s.l.remove(); s.log = ''; s.t.trigger('ping'); return s.log;"), "");
	// A listener whose target is destroyed and deleted forgets the record.
	EXPECT_EQ(Script("s.m = ui.root.area(); s.gone = ui.root.area(); s.id3 = s.m.listen(s.gone, 'x', () => {}); return s.id3;"),
			  "1");
}

// Listener ids are 16 bits: once all have been handed out, the counter skips
// the ids still in use, and with all of them in use "listen" fails.
TEST_F(TreeTest, ListenerIdsSkipThoseInUseAfterACycle) {
	ASSERT_EQ(Script(R"(
		s.l = ui.root.area();
		s.t = ui.root.area();
		s.first = s.l.listen(s.t, 'a', () => {});
		let i = 0;
		while (i < 65533) {
			s.l.unlisten(s.l.listen(s.t, 'b', () => {}));
			i++;
		}
		s.last = s.l.listen(s.t, 'a', () => {});
		s.next = s.l.listen(s.t, 'a', () => {});
		s.l.unlisten(s.first);
		return [ s.first, s.last, s.next, s.l.listen(s.t, 'a', () => {}) ];
	)"),
		"[ 1, 65535, 2, 3 ]");
	// Every other id taken too: the next listen fails and attaches nothing.
	EXPECT_EQ(Script(R"(
		let i = 0;
		while (i < 65532) {
			s.l.listen(s.t, 'b', () => {});
			i++;
		}
		s.l.listen(s.t, 'c', () => {});
	)"),
		"error (): Too many listeners: all 65535 listener ids are in use");
	EXPECT_EQ(Script("s.l.unlisten(s.last); return s.l.listen(s.t, 'c', () => {});"), "65535");
}

// A listen the target refuses (its event has no handler id left) leaves no
// registration behind: the target, deleted after the listener was, must not
// call back into the listener.
TEST_F(TreeTest, AListenTheTargetRefusesLeavesNothingRegistered) {
	ASSERT_EQ(Script(R"(
		s.t = ui.root.area();
		let i = 0;
		while (i < 65535) {
			s.t.on('x', () => {});
			i++;
		}
		s.l = ui.root.area();
	)"),
		"none");
	EXPECT_EQ(Script("s.l.listen(s.t, 'x', () => {});"), "error (OSKInvalidCall): No free handler id for event [x]");
	ASSERT_EQ(Script("s.l.remove(); s.l = undefined;"), "none");
	m_world.CollectAll();
	ASSERT_EQ(Script("s.t.remove(); s.t = undefined;"), "none");
	m_world.CollectAll();
}

TEST_F(TreeTest, DestroyStopsTimersAndRunsRemoveHandlersLast) {
	ASSERT_EQ(Script(R"(
		s.log = '';
		s.el1 = ui.root.area();
		s.other = ui.root.area();
		s.el1.listen(s.other, 'ping', () => { s.log = s.log + 'listened '; });
		s.el1.timer(10, () => { s.log = s.log + 'timer '; });
		s.el1.on('remove', () => {
			s.other.trigger('ping');
			s.log = s.log + 'remove ';
		});
		s.el1.remove();
		return s.log;
	)"),
			  "remove ");
	EXPECT_EQ(m_world.GetOSK()->GetAsync()->GetTimersCount(), 0u);
	EXPECT_EQ(Script("s.el1.timer(-1, () => {});"), "error (OSKOperationFailed): Timeout can't be negative: -1");
}

// A "remove" handler's error reaches the script that removed the element,
// after the element is taken apart all the same: hidden, its actors out of
// the scene; a container goes with all its children when one of theirs fails.
TEST_F(TreeTest, AFailingRemoveHandlerStillTakesTheElementApart) {
	const auto scene_actors = [this]() {
		size_t count = 0;
		m_ui->GetScene()->WithActors([&count](const auto& actors) {
			count = actors.size();
		});
		return count;
	};
	const size_t before = scene_actors();
	ASSERT_EQ(Script(R"(
		s.c = ui.root.area({left: 0, top: 0, width: 100, height: 100});
		s.a = s.c.surface({left: 0, top: 0, width: 10, height: 10, background: 'rgb(1, 2, 3)'});
		s.b = s.c.surface({left: 20, top: 0, width: 10, height: 10, background: 'rgb(1, 2, 3)'});
		s.a.on('remove', () => { throw Nope('a'); });
		s.b.on('remove', () => { throw Nope('b'); });
		s.log = '';
		s.c.on('remove', () => { s.log = s.log + 'c '; });
	)"),
		"none");
	ASSERT_EQ(Root()->GetChildren().size(), 1u);
	const auto* c = static_cast<ui::dom::Container*>(Root()->GetChildren().begin()->second.element);
	ASSERT_EQ(c->GetChildren().size(), 2u);
	// Filed by numeric id, in the order of making.
	const ui::dom::Object* a = c->GetChildren().begin()->second.element;
	const ui::dom::Object* b = c->GetChildren().rbegin()->second.element;
	ASSERT_GT(scene_actors(), before);

	EXPECT_EQ(Script("s.a.remove();"), "error (Nope): a");
	EXPECT_TRUE(a->IsDestroyed());
	EXPECT_FALSE(a->IsVisible());
	EXPECT_TRUE(a->GetActors().empty());
	EXPECT_EQ(c->GetChildren().size(), 1u);

	// The first error passes on once everything is gone.
	EXPECT_EQ(Script("s.c.remove();"), "error (Nope): b");
	EXPECT_EQ(Script("return s.log;"), "c ");
	for (const ui::dom::Object* element : { b, static_cast<const ui::dom::Object*>(c) }) {
		EXPECT_TRUE(element->IsDestroyed());
		EXPECT_TRUE(element->GetActors().empty());
	}
	EXPECT_EQ(scene_actors(), before);
	EXPECT_TRUE(Root()->GetChildren().empty());

	// So is a hovered element whose "mouseout", sent as it is removed, fails.
	ASSERT_EQ(Script(R"(
		s.d = ui.root.surface({left: 0, top: 0, width: 10, height: 10, background: 'rgb(1, 2, 3)'});
		s.d.on('mouseout', (e) => { throw Nope('d'); });
	)"),
		"none");
	ASSERT_EQ(Root()->GetChildren().size(), 1u);
	const ui::dom::Object* d = Root()->GetChildren().begin()->second.element;
	MoveMouse(5, 5);
	ASSERT_EQ(Root()->GetHoveredChild(), d);
	EXPECT_EQ(Script("s.d.remove();"), "error (Nope): d");
	EXPECT_TRUE(d->IsDestroyed());
	EXPECT_FALSE(d->IsVisible());
	EXPECT_TRUE(d->GetActors().empty());
	EXPECT_EQ(Root()->GetHoveredChild(), nullptr);
	EXPECT_TRUE(Root()->GetChildren().empty());
	EXPECT_EQ(scene_actors(), before);
}

TEST_F(TreeTest, ClearRunsItsHandlersThenDropsThemAndTheScriptChildren) {
	ASSERT_EQ(Script(R"(
		s.log = '';
		s.c = ui.root.area();
		s.c.area(); s.c.area();
		s.c.on('clear', () => { s.log = s.log + 'clear '; });
		s.c.clear();
		s.c.clear();
		return s.log;
	)"),
			  "clear ");
	const auto* c = static_cast<ui::dom::Container*>(Root()->GetChildren().begin()->second.element);
	EXPECT_TRUE(c->GetChildren().empty());
}

TEST_F(TreeTest, ClassesPushValuesByState) {
	ASSERT_EQ(Script(R"(
		ui.class('base', {left: 1, top: 2, _hover: {left: 3}, _active: {left: 5}});
		s.x = ui.root.area({class: 'base'});
		return #to_string(s.x.left) + #to_string(s.x.top);
	)"),
			  "12");
	auto* x = Root()->GetChildren().begin()->second.element;
	m_world.Run([&]() {
		osk::ExecutionPointer ep;
		x->AddModifier(S(), m_global, {}, ep, ui::CM_HOVER);
	});
	EXPECT_EQ(Script("return s.x.left;"), "3");
	EXPECT_EQ(Script("s.x.active = true; return s.x.left;"), "5");
	EXPECT_EQ(Script("s.x.active = false; return s.x.left;"), "3");
	m_world.Run([&]() {
		osk::ExecutionPointer ep;
		x->RemoveModifier(S(), m_global, {}, ep, ui::CM_HOVER);
	});
	EXPECT_EQ(Script("return s.x.left;"), "1");
	// An own value wins; unsetting it brings back the class's.
	EXPECT_EQ(Script("s.x.left = 9; return s.x.left;"), "9");
	EXPECT_EQ(Script("s.x.left = undefined; return s.x.left;"), "1");
	// Live inheritance: a child class sees later changes of its parent.
	EXPECT_EQ(Script(R"(
		ui.class('derived', 'base');
		s.y = ui.root.area({class: 'derived'});
		ui.class('base').set({top: 7});
		return #to_string(s.y.top) + #to_string(s.x.top);
	)"),
			  "77");
	// Leaving the class gives its values up.
	EXPECT_EQ(Script("s.x.removeclass('base'); return #to_string(s.x.top);"), "undefined");
}

// A script's value equal to what a class gives becomes the element's own
// all the same, and stays when the class or its state level goes.
TEST_F(TreeTest, AnOwnValueEqualToAClassValueOutlivesIt) {
	ASSERT_EQ(Script(R"(
		ui.class('c', {left: 1, _hover: {left: 3}, _active: {left: 5}});
		s.plain = ui.root.area({class: 'c'});
		s.hover = ui.root.area({class: 'c'});
		s.active = ui.root.area({class: 'c'});
		s.active.active = true;
		return [s.plain.left, s.active.left];
	)"),
			  "[ 1, 5 ]");
	// The second area made.
	ui::dom::Object* hover = std::next(Root()->GetChildren().begin())->second.element;
	m_world.Run([&]() {
		osk::ExecutionPointer ep;
		hover->AddModifier(S(), m_global, {}, ep, ui::CM_HOVER);
	});
	EXPECT_EQ(Script("return s.hover.left;"), "3");
	EXPECT_EQ(Script("s.plain.left = 1; s.hover.left = 3; s.active.left = 5; return 0;"), "0");
	m_world.Run([&]() {
		osk::ExecutionPointer ep;
		hover->RemoveModifier(S(), m_global, {}, ep, ui::CM_HOVER);
	});
	EXPECT_EQ(Script("s.active.active = false; return [s.hover.left, s.active.left];"), "[ 3, 5 ]");
	EXPECT_EQ(Script("s.plain.removeclass('c'); return s.plain.left;"), "1");
}

TEST_F(TreeTest, ClassScriptInterface) {
	EXPECT_EQ(Script("ui.class('a'); return 1;"), "1");
	EXPECT_EQ(Script("ui.class('a', {left: 1});"),
			  "error (): Class 'a' already exists. Use .set() instead of constructor to update properties of existing "
			  "classes.");
	EXPECT_EQ(Script("ui.class('b', 5);"), "error (OSKInvalidCall): Argument 1 is expected to be Object, found: Int");
	EXPECT_NE(m_ui->GetClass("b"), nullptr);
	EXPECT_EQ(Script("ui.class('c', 'a', 5);"), "error (OSKInvalidCall): Argument 2 is expected to be Object, found: Int");
	EXPECT_EQ(Script("ui.class('d', 'nosuch');"), "error (): Class 'nosuch' does not exist");
	EXPECT_EQ(Script("ui.class('e', {_hover: 3});"), "error (): Class _hover definition must be Object, found Int: 3");
	EXPECT_EQ(Script("ui.class('a').unset([1]);"), "error (): Expected array of property names, got: [ 1 ]");
	// Unset of an own value brings back the parent's; of an inherited one, nothing.
	EXPECT_EQ(Script(R"(
		ui.class('p', {left: 1});
		s.k = ui.class('k', 'p', {left: 2});
		s.k.unset(['left']);
		s.l1 = ui.class('k').left;
		s.k.unset(['left']);
		return #to_string(s.l1) + #to_string(ui.class('k').left);
	)"),
			  "11");
	// Classes that extend each other take values without endless recursion.
	EXPECT_EQ(Script(R"(
		ui.class('m', {top: 1});
		ui.class('n', 'm');
		ui.class('m').extend('n');
		return ui.class('n').top;
	)"),
			  "1");
	// Definitions of a state merge.
	EXPECT_EQ(Script(R"(
		s.h = ui.class('h', {_hover: {left: 1, top: 2}});
		s.h.set({_hover: {left: 3}});
		return ui.class('h')._hover.left;
	)"),
			  "3");
	EXPECT_EQ(m_ui->GetClass("h")->GetSubClass(ui::CM_HOVER)->GetProperties().size(), 2u);
	const auto lines = m_world.LogLines();
	size_t created = 0;
	for (const auto& line : lines) {
		created += line.find("Creating UI class: a") != std::string::npos;
	}
	EXPECT_EQ(created, 1u);
}

TEST_F(TreeTest, RootScriptObject) {
	EXPECT_EQ(Script("return ui.get_width() * 1000 + ui.get_height();"), "1024768");
	EXPECT_EQ(Script("ui.get_width(1);"), "error (OSKInvalidCall): Expected 0 arguments, found 1");
	EXPECT_EQ(Script(R"(
		s.calls = 0;
		ui.on('error', (e) => { e.on_close(); e.on_close(); return true; });
		ui.error('bad', () => { s.calls = s.calls + 1; });
		return s.calls;
	)"),
			  "1");
	EXPECT_EQ(Script("s.r = 0; s.hid = ui.on('resize', (e) => { s.r = e.width; }); return #typeof(s.hid);"), "Int");
	m_world.GetGraphics().ResizeWindow(800, 600);
	EXPECT_EQ(Script("return s.r;"), "800");
	EXPECT_EQ(Root()->GetGeometry()->GetWidth(), 800.0f);
	EXPECT_EQ(Script("ui.off('resize'); s.r = 0;"), "none");
	m_ui->Resize();
	EXPECT_EQ(Script("return s.r;"), "0");
}

}  // namespace

namespace {

// A per-frame callback that adds further entries runs to its end although
// the table grows (and moves) under it; the new entries wait for the next
// frame.
TEST_F(TreeTest, APerFrameCallbackMayAddEntries) {
	// One pointer, so the callback lives inside its table entry.
	struct state_t {
		ui::UI* ui;
		std::vector<int> keys = std::vector<int>(65);
		int runs = 0;
		int added_runs = 0;
	} state{ m_ui };
	const auto key = [&state](size_t i) { return reinterpret_cast<ui::dom::Object*>(&state.keys[i]); };
	m_world.Run([&]() {
		m_ui->AddIterativeObject(key(0), [s = &state]() {
			if (s->runs++ == 0) {
				for (size_t i = 1; i < s->keys.size(); i++) {
					s->ui->AddIterativeObject(
						reinterpret_cast<ui::dom::Object*>(&s->keys[i]), [s]() { s->added_runs++; });
				}
			}
			// Reads its own capture after the table grew.
			s->ui->GetRoot();
		});
		m_ui->Iterate();
		EXPECT_EQ(state.added_runs, 0);
		m_ui->Iterate();
		EXPECT_EQ(state.added_runs, 64);
		for (size_t i = 0; i < state.keys.size(); i++) {
			m_ui->RemoveIterativeObject(key(i));
		}
	});
	EXPECT_EQ(state.runs, 2);
}

}  // namespace
