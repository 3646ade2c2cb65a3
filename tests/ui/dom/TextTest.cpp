// Text elements on the synthetic installation's fonts and the built-in one:
// the font string, case transforms, colours and the size measured from the
// rendered string.
#include "ElementFixture.h"

#include "scene/actor/Text.h"
#include "types/Color.h"
#include "types/Font.h"
#include "ui/dom/Text.h"

namespace {

// Drives one text element through scripts and compares what the script sees with what the element,
// its actor and the fonts report. The constructor makes the element and keeps it in the script's
// "s.t", so every test starts from the same text without a font. Script gives "none" on success
// and the error as text otherwise, so accepted and refused assignments are both compared as
// strings. Expected sizes are asked of the font itself, so they hold whatever its metrics are.
class TextTest : public test::ElementFixture {
protected:
	TextTest() {
		Script("s.t = ui.root.text({left: 10, top: 20});");
		m_text = Element<ui::dom::Text>("s.t");
	}
	float Width() const { return m_text->GetGeometry()->GetWidth(); }
	float Height() const { return m_text->GetGeometry()->GetHeight(); }

	ui::dom::Text* m_text = nullptr;
};

TEST_F(TextTest, FontStrings) {
	ASSERT_NE(m_text, nullptr);
	EXPECT_EQ(m_text->GetActor()->GetFont(), nullptr);
	// No colon, a third part or nothing after the colon gives this error; "name::" gets past it
	// and fails on its size instead.
	const std::string form = "error (OSKInvalidAssignment): Property 'font' is expected to be font string ('<fontname>:<size>' ), got: ";
	const std::string size = "error (OSKInvalidAssignment): Invalid font size: ";
	const std::pair<std::string, std::string> cases[] = {
		{ "arialnb.ttf", form + "arialnb.ttf" },
		{ "name:12:x", form + "name:12:x" },
		{ "name:", form + "name:" },
		{ "name::", size + "name::" },
		{ ":0", size + ":0" },
		{ ":256", size + ":256" },
		{ ":-5", size + ":-5" },
		// Read in 32 bits: a larger magnitude is the largest value, not its
		// low bits (2^32 + 1 would be 1).
		{ "name:4294967297", size + "name:4294967297" },
		{ ":-4294967297", size + ":-4294967297" },
		{ ":18446744073709551617", size + ":18446744073709551617" },
		{ "nosuch.ttf:12",
			"error (OSKLoaderError): could not resolve resource (path does not exist or is not a file: nosuch.ttf)" },
		{ "../arialnb.ttf:12",
			"error (OSKLoaderError): could not resolve resource (path does not exist or is not a file: ../arialnb.ttf)" },
	};
	// A real font is set first, so that a refused value which cleared the font would be noticed;
	// starting from null would hide it.
	ASSERT_EQ(Script("s.t.font = 'arialnb.ttf:21';"), "none");
	auto* font = fonts.GetFontByName("arialnb.ttf", 21);
	EXPECT_EQ(m_text->GetActor()->GetFont(), font);
	// Each refused value must leave the earlier font in place, compared by pointer.
	for (const auto& [value, expected] : cases) {
		EXPECT_EQ(Script("s.t.font = '" + value + "';"), expected) << value;
		EXPECT_EQ(m_text->GetActor()->GetFont(), font) << value;
	}
	// Trailing letters end the number; an empty name is the built-in font.
	ASSERT_EQ(Script("s.t.font = ':21px';"), "none");
	EXPECT_EQ(m_text->GetActor()->GetFont(), fonts.GetBuiltinFont(21));
	ASSERT_EQ(Script("s.t.font = undefined;"), "none");
	EXPECT_EQ(m_text->GetActor()->GetFont(), nullptr);
}

TEST_F(TextTest, SizeIsMeasuredFromTheText) {
	ASSERT_EQ(Script("s.t.text = 'Hello';"), "none");
	// Without a font a text measures nothing.
	EXPECT_EQ(Width(), 0.0f);
	EXPECT_EQ(Height(), 0.0f);
	// The text was set before the font, so the font's arrival alone must trigger the measuring.
	ASSERT_EQ(Script("s.t.font = ':24';"), "none");
	auto* builtin = fonts.GetBuiltinFont(24);
	const auto width = static_cast<float>(builtin->GetTextWidth("Hello"));
	const auto height = static_cast<float>(builtin->GetTextHeight("Hello"));
	// Keeps the equalities below from passing merely because everything measured 0.
	EXPECT_GT(width, 20.0f);
	EXPECT_GT(height, 10.0f);
	EXPECT_EQ(Width(), width);
	EXPECT_EQ(Height(), height);
	// The corner stays at the constructor's 10, 20, and the measured size is added to it: right is
	// 10 + width, bottom 20 + height.
	const auto& area = m_text->GetGeometry()->GetArea();
	EXPECT_EQ(area.left, 10.0f);
	EXPECT_EQ(area.right, 10.0f + width);
	EXPECT_EQ(area.bottom, 20.0f + height);
	ASSERT_EQ(Script("s.t.text = 'Hello, world';"), "none");
	EXPECT_GT(Width(), width);
	ASSERT_EQ(Script("s.t.font = ':12';"), "none");
	EXPECT_EQ(Width(), static_cast<float>(fonts.GetBuiltinFont(12)->GetTextWidth("Hello, world")));
}

// Scripts read the measured size, which follows the text, the font and the
// transform at once, and cannot write it.
TEST_F(TextTest, ScriptsReadTheMeasuredSize) {
	const auto size = [&]() { return Script("return [s.t.width, s.t.height];"); };
	EXPECT_EQ(size(), "[ 0, 0 ]");
	ASSERT_EQ(Script("s.t.font = 'arialnb.ttf:18'; s.t.text = 'Hello';"), "none");
	auto* font = fonts.GetFontByName("arialnb.ttf", 18);
	// Builds the text a script array prints as, from the font's own measurements of the string
	// expected to be rendered.
	const auto expect = [&](const char* text) {
		return "[ " + std::to_string(font->GetTextWidth(text)) + ", " + std::to_string(font->GetTextHeight(text)) +
			" ]";
	};
	EXPECT_EQ(size(), expect("Hello"));
	ASSERT_EQ(Script("s.t.transform = 'uppercase';"), "none");
	EXPECT_EQ(size(), expect("HELLO"));
	ASSERT_EQ(Script("s.t.text = '';"), "none");
	// Compared with the font's answer for an empty string, not with "[ 0, 0 ]", since a font is
	// still set.
	EXPECT_EQ(size(), expect(""));
	// Measured as soon as the factory returns, from its class's font.
	ASSERT_EQ(Script("ui.class('t-font', { font: ':16' }); s.u = ui.root.text({ class: 't-font', text: 'abc' });"),
		"none");
	EXPECT_EQ(Script("return s.u.width;"), std::to_string(fonts.GetBuiltinFont(16)->GetTextWidth("abc")));
	EXPECT_EQ(Script("s.t.width = 5;"), "error (): Property 'width' is read-only");
	EXPECT_EQ(Script("s.t.height = undefined;"), "error (): Property 'height' is read-only");
	EXPECT_EQ(size(), expect(""));
}

TEST_F(TextTest, TransformSequences) {
	// The steps build on each other. A transform rewrites the stored text: after 'lowercase',
	// 'none' still shows "hello", and only newly assigned text such as "World" keeps its case.
	const std::pair<std::string, std::string> steps[] = {
		{ "s.t.transform = 'uppercase'; s.t.text = 'Hello';", "HELLO" },
		{ "s.t.transform = 'lowercase';", "hello" },
		{ "s.t.transform = 'none';", "hello" },
		{ "s.t.text = 'World';", "World" },
		{ "s.t.transform = 'uppercase';", "WORLD" },
		{ "s.t.transform = undefined;", "WORLD" },
		{ "s.t.text = 'Again';", "Again" },
	};
	for (const auto& [script, shown] : steps) {
		ASSERT_EQ(Script(script), "none") << script;
		EXPECT_EQ(m_text->GetText(), shown) << script;
		EXPECT_EQ(m_text->GetActor()->GetText(), shown) << script;
	}
	EXPECT_EQ(Script("s.t.transform = 'Upper';"),
			  "error (): Unknown transform, expected: none, uppercase or lowercase, got: Upper");
	EXPECT_EQ(m_text->GetText(), "Again");
}

TEST_F(TextTest, Colours) {
	auto* actor = m_text->GetActor();
	EXPECT_EQ(actor->GetColor(), types::Color(1.0f, 1.0f, 1.0f, 0.0f));
	ASSERT_EQ(Script("s.t.color = 'rgb(109, 126, 178)';"), "none");
	// The cast picks the constructor taking byte components over the one taking floats from 0 to
	// 1.
	EXPECT_EQ(actor->GetColor(), types::Color(static_cast<unsigned char>(109), 126, 178));
	ASSERT_EQ(Script("s.t.color = 'white';"), "none");
	EXPECT_EQ(actor->GetColor(), types::Color(1.0f, 1.0f, 1.0f, 1.0f));
	EXPECT_EQ(Script("s.t.color = 5;"), "error (): Property 'color' is expected to be String or Color, got Int: 5");
	EXPECT_EQ(Script("s.t.color = {r: 1.0};"),
			  "error (): Property 'color' is expected to be String or Color, got Object: { r: 1.0 }");
	// Only the first 48 characters are compared, which leaves out the rest of the message after
	// "Exp".
	EXPECT_EQ(Script("s.t.color = 'nosuch';").substr(0, 48), "error (): Property has invalid color format. Exp");
	// The three refused values above left the last good colour, white, in place.
	EXPECT_EQ(actor->GetColor(), types::Color(1.0f, 1.0f, 1.0f, 1.0f));
	ASSERT_EQ(Script("s.t.color = undefined;"), "none");
	// Unsetting gives all zeros, not the 1, 1, 1, 0 the actor began with.
	EXPECT_EQ(actor->GetColor(), types::Color(0.0f, 0.0f, 0.0f, 0.0f));
}

}  // namespace
