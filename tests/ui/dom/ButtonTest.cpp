// Buttons driven by injected events: the press state machine, ENTER and
// ESCAPE, the click sound, native handlers and button groups.
#include "ElementFixture.h"

#include "osk/value/String.h"
#include "ui/ClassModifier.h"
#include "ui/dom/Button.h"
#include "ui/dom/Container.h"
#include "ui/dom/Sound.h"
#include "ui/dom/Text.h"

namespace {

class ButtonTest : public test::ElementFixture {
protected:
	ButtonTest() {
		Script(R"(
			s.log = '';
			s.b = ui.root.button({left: 10, top: 10, width: 100, height: 30, text: 'Go', sound: 'ok.wav'});
			s.b.on('click', (e) => { s.log = s.log + 'click:' + e.button + ' '; return true; });
		)");
		m_button = Element<ui::dom::Button>("s.b");
	}
	std::string Log() { return Script("let l = s.log; s.log = ''; return l;"); }
	bool IsActive() const { return m_button->GetModifiers().count(ui::CM_ACTIVE) > 0; }
	size_t Sounds() const { return m_button->GetSound()->GetSoundActors().size(); }

	ui::dom::Button* m_button = nullptr;
};

TEST_F(ButtonTest, PressAndRelease) {
	ASSERT_NE(m_button, nullptr);
	EXPECT_EQ(m_button->GetObjectClass(), "$button");
	EXPECT_EQ(m_button->GetLabel()->GetText(), "Go");
	EXPECT_TRUE(Send(Mouse(input::EV_MOUSE_DOWN, 20, 20, input::MB_LEFT)));
	EXPECT_TRUE(IsActive());
	EXPECT_TRUE(Send(Mouse(input::EV_MOUSE_UP, 20, 20, input::MB_LEFT)));
	EXPECT_FALSE(IsActive());
	EXPECT_EQ(Log(), "click:left ");
	EXPECT_EQ(Sounds(), 1u);
	// Press, move out, release: the mouseout ends the press.
	EXPECT_TRUE(Send(Mouse(input::EV_MOUSE_DOWN, 20, 20, input::MB_LEFT)));
	EXPECT_TRUE(Send(Mouse(input::EV_MOUSE_OUT, 300, 300)));
	EXPECT_FALSE(IsActive());
	Send(Mouse(input::EV_MOUSE_UP, 20, 20, input::MB_LEFT));
	EXPECT_EQ(Log(), "");
	// A right press released with the left button clicks with the left.
	Send(Mouse(input::EV_MOUSE_DOWN, 20, 20, input::MB_RIGHT));
	Send(Mouse(input::EV_MOUSE_UP, 20, 20, input::MB_LEFT));
	EXPECT_EQ(Log(), "click:left ");
	Send(Mouse(input::EV_MOUSE_DOWN, 20, 20, input::MB_MIDDLE));
	Send(Mouse(input::EV_MOUSE_UP, 20, 20, input::MB_RIGHT));
	EXPECT_EQ(Log(), "click:right ");
	// A release without a press does not click.
	Send(Mouse(input::EV_MOUSE_UP, 20, 20, input::MB_LEFT));
	EXPECT_EQ(Log(), "");
	// "active" keeps the pressed look after the release.
	ASSERT_EQ(Script("s.b.active = true;"), "none");
	Send(Mouse(input::EV_MOUSE_DOWN, 20, 20, input::MB_LEFT));
	Send(Mouse(input::EV_MOUSE_UP, 20, 20, input::MB_LEFT));
	EXPECT_TRUE(IsActive());
}

TEST_F(ButtonTest, EnterAndEscape) {
	const auto enter = Key(input::K_ENTER, 0, input::KM_NONE);
	const auto escape = Key(input::K_ESCAPE, 0, input::KM_NONE);
	EXPECT_FALSE(Send(enter));
	EXPECT_EQ(Log(), "");
	ASSERT_EQ(Script("s.b.is_ok = true;"), "none");
	// Wherever the pointer is, and without the sound.
	EXPECT_TRUE(Send(enter));
	EXPECT_EQ(Log(), "click:left ");
	EXPECT_EQ(Sounds(), 0u);
	EXPECT_FALSE(Send(escape));
	ASSERT_EQ(Script("s.b.is_cancel = true;"), "none");
	EXPECT_TRUE(Send(escape));
	EXPECT_TRUE(Send(enter));
	EXPECT_EQ(Log(), "click:left click:left ");
	// With a modifier held, neither.
	for (const auto modifier : { input::KM_SHIFT, input::KM_CTRL, input::KM_ALT }) {
		Send(Key(input::K_ENTER, 0, modifier));
		Send(Key(input::K_ESCAPE, 0, modifier));
	}
	EXPECT_EQ(Log(), "");
	ASSERT_EQ(Script("s.b.is_ok = undefined;"), "none");
	Send(enter);
	EXPECT_EQ(Log(), "");
}

TEST_F(ButtonTest, NativeHandlersTakeEventsOver) {
	int downs = 0;
	m_button->on_mousedown = [&downs](const input::Event&) {
		downs++;
		return true;
	};
	Send(Mouse(input::EV_MOUSE_DOWN, 20, 20, input::MB_LEFT));
	// The pressed look still comes on, but no press is recorded.
	EXPECT_TRUE(IsActive());
	Send(Mouse(input::EV_MOUSE_UP, 20, 20, input::MB_LEFT));
	EXPECT_EQ(downs, 1);
	EXPECT_EQ(Log(), "");
	m_button->on_mousedown = nullptr;
	int clicks = 0;
	m_button->on_click = [&clicks](const input::Event&) {
		clicks++;
		return true;
	};
	Send(Mouse(input::EV_MOUSE_DOWN, 20, 20, input::MB_LEFT));
	Send(Mouse(input::EV_MOUSE_UP, 20, 20, input::MB_LEFT));
	EXPECT_EQ(clicks, 1);
	EXPECT_EQ(Log(), "");
	EXPECT_EQ(Sounds(), 0u);
}

TEST_F(ButtonTest, GroupsSelectOneAndReportBeforeTheClick) {
	ASSERT_EQ(Script(R"(
		s.row = ui.root.area({left: 0, top: 100, width: 300, height: 30});
		let make = (name, left) => {
			let b = s.row.button({left: left, top: 0, width: 50, height: 30, group: 'g'});
			b.on('on', (e) => { s.log = s.log + name + ':on' + #to_string(#sizeof(#keys(e))) + ' '; return true; });
			b.on('off', (e) => { s.log = s.log + name + ':off '; return true; });
			b.on('click', (e) => { s.log = s.log + name + ':click '; return true; });
			return b;
		};
		s.a = make('a', 0);
		s.c = make('c', 100);
		s.d = make('d', 200);
	)"),
			  "none");
	// Handlers came after joining, so the first "on" went unheard; "a" is
	// the selected one.
	auto* a = Element<ui::dom::Button>("s.a");
	auto* c = Element<ui::dom::Button>("s.c");
	EXPECT_TRUE(a->IsSelected());
	EXPECT_FALSE(c->IsSelected());
	Send(Mouse(input::EV_MOUSE_DOWN, 120, 110, input::MB_LEFT));
	Send(Mouse(input::EV_MOUSE_UP, 120, 110, input::MB_LEFT));
	EXPECT_EQ(Log(), "a:off c:on0 c:click ");
	// Released, the selected one keeps its pressed look.
	EXPECT_TRUE(c->GetModifiers().count(ui::CM_ACTIVE));
	EXPECT_FALSE(a->GetModifiers().count(ui::CM_ACTIVE));
	// Selecting the selected one does nothing but click.
	Send(Mouse(input::EV_MOUSE_DOWN, 120, 110, input::MB_LEFT));
	Send(Mouse(input::EV_MOUSE_UP, 120, 110, input::MB_LEFT));
	EXPECT_EQ(Log(), "c:click ");
	// The same group name again neither leaves nor rejoins.
	ASSERT_EQ(Script("s.c.group = 'g';"), "none");
	EXPECT_EQ(Log(), "");
	// Removing the selected one selects another member.
	ASSERT_EQ(Script("s.c.group = undefined;"), "none");
	EXPECT_EQ(Log(), "c:off a:on0 ");
	ASSERT_EQ(Script("s.a.group = 'h';"), "none");
	EXPECT_EQ(Log(), "a:off d:on0 a:on0 ");
	// A removed button leaves its group; the last member leaves without
	// "off".
	ASSERT_EQ(Script("s.d.remove();"), "none");
	EXPECT_EQ(Log(), "");
	EXPECT_EQ(Element<ui::dom::Container>("s.row")->GetSelectedInGroup("g"), nullptr);
	ASSERT_EQ(Script("s.a.group = undefined;"), "none");
	EXPECT_EQ(Log(), "");
}

// A group whose container goes, or is cleared, raises no "on" in a member
// that goes with it: handlers would reach elements already gone.
TEST_F(ButtonTest, GroupsGoingWithTheirContainerSelectNone) {
	for (const std::string removal : { "s.row.remove();", "s.row.clear(); s.row.remove();" }) {
		SCOPED_TRACE(removal);
		ASSERT_EQ(Script(R"(
			s.log = '';
			s.row = ui.root.area({left: 0, top: 100, width: 300, height: 30});
			s.page = s.row.panel({left: 0, top: 0, width: 10, height: 10});
			let make = (name, left) => {
				let b = s.row.button({left: left, top: 0, width: 50, height: 30, group: 'g'});
				b.on('on', (e) => { s.page.show(); s.log = s.log + name + ':on '; return true; });
				b.on('off', (e) => { s.log = s.log + name + ':off '; return true; });
				return b;
			};
			s.a = make('a', 50);
			s.c = make('c', 100);
		)"),
			"none");
		ASSERT_EQ(Script(removal), "none");
		EXPECT_EQ(Log(), "");
	}
}

// A clear that takes the selected member leaves the group with parts the
// container embeds: one of them is selected, as any removal hands the
// selection on.
TEST_F(ButtonTest, AGroupLeftWithEmbeddedMembersByAClearKeepsASelection) {
	ASSERT_EQ(Script(R"(
		s.row = ui.root.area({left: 0, top: 100, width: 300, height: 30});
		s.a = s.row.button({left: 0, top: 0, width: 50, height: 30, group: 'g'});
	)"),
		"none");
	auto* row = Element<ui::dom::Container>("s.row");
	ui::dom::Button* part = nullptr;
	m_world.Run([&]() {
		osk::ExecutionPointer ep;
		part = new ui::dom::Button(
			S(), m_global, {}, ep, m_ui, row, { { "group", new osk::value::String(S(), "g") } });
		row->AddChild(S(), m_global, {}, ep, part, true, true);
	});
	ASSERT_FALSE(part->IsSelected());
	ASSERT_EQ(Script("s.row.clear();"), "none");
	EXPECT_TRUE(part->IsSelected());
	EXPECT_TRUE(part->GetModifiers().count(ui::CM_ACTIVE) > 0);
	EXPECT_EQ(row->GetSelectedInGroup("g"), part);
}

// A member that stays through a clear but leaves its group while selected
// is deselected as at any other time ("off", and it no longer looks
// selected); the selection passes on when the clear is done.
TEST_F(ButtonTest, AMemberLeavingItsGroupDuringAClearIsDeselected) {
	const struct {
		const char* leave;
		const char* log;
		bool selected;  // in the group it moved to
	} cases[] = {
		{ "s.a.group = undefined;", "a:off c:on ", false },
		{ "s.a.group = 'h';", "a:off a:on c:on ", true },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.leave);
		// The members are made while the clear takes the row's children, so
		// they stay.
		ASSERT_EQ(Script(R"(
			s.row = ui.root.area({left: 0, top: 100, width: 300, height: 30});
			s.row.area().on('remove', () => {
				let make = (name, left) => {
					let b = s.row.button({left: left, top: 0, width: 50, height: 30, group: 'g'});
					b.on('on', (e) => { s.log = s.log + name + ':on '; return true; });
					b.on('off', (e) => { s.log = s.log + name + ':off '; return true; });
					return b;
				};
				s.a = make('a', 0);
				s.c = make('c', 100);
				s.log = '';
				)" + std::string(c.leave) + R"(
			});
		)"),
			"none");
		ASSERT_EQ(Script("s.row.clear();"), "none");
		EXPECT_EQ(Log(), c.log);
		auto* a = Element<ui::dom::Button>("s.a");
		auto* c_button = Element<ui::dom::Button>("s.c");
		EXPECT_EQ(a->IsSelected(), c.selected);
		EXPECT_EQ(a->GetModifiers().count(ui::CM_ACTIVE) > 0, c.selected);
		EXPECT_TRUE(c_button->IsSelected());
		EXPECT_EQ(Element<ui::dom::Container>("s.row")->GetSelectedInGroup("g"), c_button);
		ASSERT_EQ(Script("s.row.remove();"), "none");
	}
}

// A clear that a child's handler fails still ends: the rule of removals at
// once does not stay on, and a later removal of the selected member hands
// the selection on.
TEST_F(ButtonTest, GroupsHandTheSelectionOnAfterAFailedClear) {
	ASSERT_EQ(Script(R"(
		s.log = '';
		s.row = ui.root.area({left: 0, top: 100, width: 300, height: 30});
		s.row.area().area().on('remove', () => { throw Nope('no'); });
	)"),
		"none");
	ASSERT_EQ(Script("s.row.clear();"), "error (Nope): no");
	ASSERT_EQ(Script(R"(
		let make = (name, left) => {
			let b = s.row.button({left: left, top: 0, width: 50, height: 30, group: 'g'});
			b.on('on', (e) => { s.log = s.log + name + ':on '; return true; });
			return b;
		};
		s.a = make('a', 0);
		s.c = make('c', 100);
		s.a.remove();
	)"),
		"none");
	EXPECT_EQ(Log(), "c:on ");
}

// A selected member whose "off" handler, or the next member's "on"
// handler, fails while it is removed still goes: it is destroyed, its sound
// leaves the UI's per-frame callbacks (a collected button's would be called
// next frame), the next member is selected and the first error passes on.
TEST_F(ButtonTest, AGroupHandlerFailingDuringARemovalStillRemoves) {
	const struct {
		const char* fails;
		const char* error;
		const char* log;
	} cases[] = {
		{ "a_off: true, c_on: false", "error (Nope): a:off", "c:on " },
		{ "a_off: false, c_on: true", "error (Nope): c:on", "a:off " },
		{ "a_off: true, c_on: true", "error (Nope): a:off", "" },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.fails);
		ASSERT_EQ(Script(std::string("s.log = ''; s.fails = { a_on: false, c_off: false, ") + c.fails + R"( };
			s.row = ui.root.area({left: 0, top: 100, width: 300, height: 30});
			let make = (name, left) => {
				let b = s.row.button({left: left, top: 0, width: 50, height: 30, group: 'g', sound: 'ok.wav'});
				let report = (what) => {
					if (s.fails[name + '_' + what]) { throw Nope(name + ':' + what); }
					s.log = s.log + name + ':' + what + ' ';
					return true;
				};
				b.on('on', (e) => { return report('on'); });
				b.on('off', (e) => { return report('off'); });
				return b;
			};
			s.a = make('a', 0);
			s.c = make('c', 100);
		)"),
			"none");
		auto* a = Element<ui::dom::Button>("s.a");
		auto* c_button = Element<ui::dom::Button>("s.c");
		ASSERT_TRUE(a->IsSelected());
		EXPECT_EQ(Script("s.a.remove();"), c.error);
		EXPECT_EQ(Log(), c.log);
		EXPECT_TRUE(a->IsDestroyed());
		EXPECT_FALSE(a->IsVisible());
		EXPECT_TRUE(a->GetSound()->IsDestroyed());
		EXPECT_TRUE(c_button->IsSelected());
		EXPECT_EQ(Element<ui::dom::Container>("s.row")->GetSelectedInGroup("g"), c_button);
		// Nothing but the script keeps the removed button: it goes, and the
		// next frame must not reach it.
		ASSERT_EQ(Script("s.a = undefined;"), "none");
		while (S()->Collect()) {
		}
		Frame();
		ASSERT_EQ(Script("s.row.remove();"), "none");
	}

	// A click whose "off" handler fails still selects the clicked member.
	ASSERT_EQ(Script(R"(
		s.log = '';
		s.row = ui.root.area({left: 0, top: 100, width: 300, height: 30});
		s.a = s.row.button({left: 0, top: 0, width: 50, height: 30, group: 'g'});
		s.c = s.row.button({left: 100, top: 0, width: 50, height: 30, group: 'g'});
		s.a.on('off', (e) => { throw Nope('a:off'); });
		s.c.on('on', (e) => { s.log = s.log + 'c:on '; return true; });
	)"),
		"none");
	Send(Mouse(input::EV_MOUSE_DOWN, 120, 110, input::MB_LEFT));
	EXPECT_THROW(Send(Mouse(input::EV_MOUSE_UP, 120, 110, input::MB_LEFT)), osk::Exception);
	EXPECT_EQ(Log(), "c:on ");
	EXPECT_TRUE(Element<ui::dom::Button>("s.c")->IsSelected());
	EXPECT_FALSE(Element<ui::dom::Button>("s.a")->IsSelected());
}

}  // namespace
