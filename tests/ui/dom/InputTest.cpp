// Text inputs driven by injected events through the root object, on a test
// clock: focus, typing, BACKSPACE, filtered pastes, ENTER and the blinking
// cursor.
#include "ElementFixture.h"

#include <cmath>
#include <string>

#include "scene/actor/Text.h"
#include "types/Font.h"

#include "ui/dom/Input.h"
#include "ui/dom/Text.h"
#include "util/Timer.h"

namespace {

int64_t s_now = 1000;

class InputTest : public test::ElementFixture {
protected:
	InputTest() {
		util::Timer::SetClock([]() { return s_now; });
		Script(R"(
			s.log = '';
			s.i = ui.root.input({left: 10, top: 10, width: 200, height: 20, font: ':12'});
			s.i.on('change', (e) => { s.log = s.log + 'change:' + e.value + ' '; return true; });
			s.i.on('input', (e) => { s.log = s.log + 'input:' + e.value + ' '; return true; });
			s.i.on('keydown', (e) => { s.log = s.log + 'key:' + e.code + ' '; return true; });
			s.i.on('mousedown', (e) => { s.log = s.log + 'down '; return true; });
		)");
		m_input = Element<ui::dom::Input>("s.i");
	}
	~InputTest() override { util::Timer::SetClock(nullptr); }

	std::string Log() { return Script("let l = s.log; s.log = ''; return l;"); }
	const std::string& Shown() const { return m_input->GetLabel()->GetText(); }
	void Type(char c) { Route(Key(input::K_A, c, input::KM_NONE)); }
	void Advance(int64_t ms) {
		s_now += ms;
		Frame();
	}

	ui::dom::Input* m_input = nullptr;
};

TEST_F(InputTest, FocusAndTyping) {
	ASSERT_NE(m_input, nullptr);
	EXPECT_EQ(m_input->GetObjectClass(), "$Input");
	// Shown while nothing had the focus: the first focusable gets it.
	EXPECT_TRUE(m_input->IsFocused());
	EXPECT_EQ(Shown(), "_");
	ASSERT_EQ(Script("s.j = ui.root.input({left: 10, top: 50, width: 200, height: 20});"), "none");
	auto* other = Element<ui::dom::Input>("s.j");
	EXPECT_FALSE(other->IsFocused());
	EXPECT_EQ(other->GetLabel()->GetText(), " ");
	// A right press does not take the focus; a left one does, unseen by the
	// script handlers.
	Route(Mouse(input::EV_MOUSE_MOVE, 20, 55));
	Route(Mouse(input::EV_MOUSE_DOWN, 20, 55, input::MB_RIGHT));
	EXPECT_FALSE(other->IsFocused());
	Route(Mouse(input::EV_MOUSE_DOWN, 20, 55, input::MB_LEFT));
	EXPECT_TRUE(other->IsFocused());
	EXPECT_FALSE(m_input->IsFocused());
	EXPECT_EQ(Shown(), " ");
	Route(Mouse(input::EV_MOUSE_DOWN, 20, 15, input::MB_LEFT));
	EXPECT_TRUE(m_input->IsFocused());
	// On a focused input a left press reaches the handlers.
	Route(Mouse(input::EV_MOUSE_DOWN, 20, 15, input::MB_LEFT));
	EXPECT_EQ(Log(), "down ");

	Type('h');
	Type('i');
	EXPECT_EQ(Log(), "change:h change:hi ");
	EXPECT_EQ(Script("return s.i.value;"), "hi");
	EXPECT_EQ(Shown(), "hi_");
	Route(Key(input::K_BACKSPACE, 0, input::KM_NONE));
	Route(Key(input::K_BACKSPACE, 0, input::KM_NONE));
	Route(Key(input::K_BACKSPACE, 0, input::KM_NONE));
	EXPECT_EQ(Log(), "change:h change: ");
	// ENTER reports the text and keeps it; keys without a character reach
	// the handlers.
	Type('x');
	Route(Key(input::K_ENTER, 0, input::KM_NONE));
	Route(Key(input::K_LEFT, 0, input::KM_NONE));
	EXPECT_EQ(Log(), "change:x input:x key:LEFT ");
	EXPECT_EQ(Script("return s.i.value;"), "x");
	// The other input, without the focus, takes no keys.
	EXPECT_EQ(other->GetValue(), "");
	// A script assignment reports a change; the same text again does not.
	ASSERT_EQ(Script("s.i.value = 'abc'; s.i.value = 'abc';"), "none");
	EXPECT_EQ(Log(), "change:abc ");
	EXPECT_EQ(Shown(), "abc_");
}

// A "change" handler that removes the input ends the typing there: the
// removed field is not aligned again, its label is gone.
TEST_F(InputTest, AChangeHandlerMayRemoveTheInput) {
	ASSERT_TRUE(m_input->IsFocused());
	ASSERT_EQ(Script("s.i.on('change', (e) => { s.i.remove(); return true; });"), "none");
	Type('x');
	EXPECT_TRUE(m_input->IsDestroyed());
	EXPECT_EQ(Log(), "change:x ");
	EXPECT_EQ(m_ui->GetFocused(), nullptr);
	Type('y');
	EXPECT_EQ(Log(), "");
}

TEST_F(InputTest, PasteKeepsOnlyAllowedCharacters) {
	input.clipboard = "Ab c,d!e";
	Route(Key(input::K_INSERT, 0, input::KM_SHIFT));
	EXPECT_EQ(Log(), "change:Abcde ");
	// Without shift INSERT is an ordinary key.
	Route(Key(input::K_INSERT, 0, input::KM_NONE));
	EXPECT_EQ(Log(), "key:INSERT ");
	EXPECT_EQ(m_input->GetValue(), "Abcde");
}

TEST_F(InputTest, TheCursorBlinks) {
	EXPECT_EQ(Shown(), "_");
	Advance(249);
	EXPECT_EQ(Shown(), "_");
	Advance(1);
	EXPECT_EQ(Shown(), " ");
	Advance(250);
	EXPECT_EQ(Shown(), "_");
	// A slow frame catches up tick by tick: three toggles.
	Advance(750);
	EXPECT_EQ(Shown(), " ");
	// Hiding the focused input gives up the focus and stops the blinking.
	ASSERT_EQ(Script("s.i.hide();"), "none");
	EXPECT_FALSE(m_input->IsFocused());
	Advance(250);
	EXPECT_EQ(Shown(), " ");
	ASSERT_EQ(Script("s.i.show();"), "none");
	EXPECT_TRUE(m_input->IsFocused());
	EXPECT_EQ(Shown(), "_");
}

TEST_F(InputTest, ALongTextKeepsItsEndInView) {
	const auto& label = m_input->GetLabel()->GetGeometry()->GetArea();
	EXPECT_EQ(label.left, 14.0f);
	ASSERT_EQ(Script("s.i.value = 'a very long line of text that cannot fit into the field at all';"), "none");
	EXPECT_EQ(label.right, 206.0f);
	EXPECT_LT(label.left, 10.0f);
	ASSERT_EQ(Script("s.i.value = 'short';"), "none");
	EXPECT_EQ(label.left, 14.0f);
}

// Every glyph a field can show, the cursor's underscore among them, lies
// inside the field, at the sizes the interfaces use and with its font
// changed after the field was made; the text's area is left as measured.
TEST_F(InputTest, EveryCharacterShowsInsideTheField) {
	struct Case {
		const char* font;
		int height;
	};
	for (const auto& c : { Case{ ":12", 20 }, Case{ ":16", 20 }, Case{ ":22", 24 }, Case{ ":16", 17 } }) {
		const std::string sizes = std::string(c.font) + " in " + std::to_string(c.height);
		SCOPED_TRACE(sizes);
		ASSERT_EQ(Script(std::string("s.f = ui.root.input({left: 10, top: 41, width: 300, height: ") +
					  std::to_string(c.height) + ", font: ':30'}); s.f.value = 'path_to/the game|'; s.f.font = '" +
					  c.font + "';"),
			"none");
		auto* field = Element<ui::dom::Input>("s.f");
		const auto& area = field->GetGeometry()->GetArea();
		const auto* label = field->GetLabel();
		const auto* font = label->GetActor()->GetFont();
		ASSERT_NE(font, nullptr);
		EXPECT_EQ(label->GetGeometry()->GetArea().height, static_cast<float>(font->GetTextHeight(label->GetText().c_str())));
		// The text stands on the bottom of its area, on a whole pixel.
		const float baseline = std::round(label->GetGeometry()->GetArea().bottom);
		for (char ch = 32; ch < 127; ch++) {
			const auto& glyph = font->m_glyphs[static_cast<unsigned char>(ch)];
			if (!glyph.rows) {
				continue;
			}
			const float top = baseline - static_cast<float>(glyph.top);
			EXPECT_GE(top, area.top) << ch;
			EXPECT_LE(top + static_cast<float>(glyph.rows), area.bottom) << ch;
		}
		ASSERT_EQ(Script("s.f.remove();"), "none");
	}
}

}  // namespace
