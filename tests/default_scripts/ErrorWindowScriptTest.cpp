// The error window of the default interface on a real element tree in a
// 1024 x 768 root, with the installation's fonts: every line of a message is
// there, whole, in the window, and the window stays on the screen.
#include "InterfaceScriptFixture.h"

#include <string>
#include <vector>

#include "ui/dom/Window.h"

namespace {

constexpr float SCREEN_WIDTH = 1024.0f;
constexpr float SCREEN_HEIGHT = 768.0f;

// A text as a script literal.
std::string Quoted(const std::string& text) {
	std::string quoted = "'";
	for (const char c : text) {
		if (c == '\n') {
			quoted += "\\n";
		} else if (c == '\t') {
			quoted += "\\t";
		} else {
			if (c == '\'' || c == '\\') {
				quoted += '\\';
			}
			quoted += c;
		}
	}
	return quoted + "'";
}

std::string Repeat(const std::string& piece, size_t count) {
	std::string text;
	for (size_t i = 0; i < count; i++) {
		text += piece;
	}
	return text;
}

// The lines of a message as the window should show them: cut at line
// feeds, each tab four blanks.
std::vector<std::string> SourceLines(const std::string& message) {
	std::vector<std::string> lines;
	std::string line;
	for (const char c : message) {
		if (c == '\n') {
			lines.push_back(line);
			line.clear();
		} else if (c == '\t') {
			line += "    ";
		} else {
			line += c;
		}
	}
	if (!line.empty() || lines.empty()) {
		lines.push_back(line);
	}
	return lines;
}

class ErrorWindowTest : public test::InterfaceScriptFixture {
protected:
	ErrorWindowTest()
		: InterfaceScriptFixture("error-test.trv.js") {
		EXPECT_EQ(Run(R"(
			let sheet = #include('styles/popup');
			sheet(ui);
			let m = {};
			m.ui = ui;
			m.root = ui.root;
			m.utils = {};
			let part = #include('parts/error');
			part(m);
			s.closed = 0;
		)"),
			"none");
	}

	// The message raised as the application raises a game's error; the
	// window it opened.
	ui::dom::Window* Show(const std::string& message) {
		EXPECT_EQ(Run("ui.trigger('error_popup', { text: " + Quoted(message) + ", on_close: () => { s.closed = s.closed + 1; } });"),
			"none");
		ui::dom::Window* window = nullptr;
		for (const auto& it : Root()->GetChildren()) {
			if (auto* found = dynamic_cast<ui::dom::Window*>(it.second.element)) {
				window = found;
			}
		}
		return window;
	}

	// The texts the window holds in its body, in the order they were made.
	static std::vector<ui::dom::Text*> Lines(ui::dom::Window* window) {
		std::vector<ui::dom::Text*> texts;
		for (const auto& child : window->GetBody()->GetChildren()) {
			if (auto* text = dynamic_cast<ui::dom::Text*>(child.second.element)) {
				texts.push_back(text);
			}
		}
		return texts;
	}
};

// Each message's lines are there in order, a line too wide for the screen
// broken into pieces that together are the line; each piece lies inside the
// window, below the one before it, and the window on the screen.
TEST_F(ErrorWindowTest, EveryLineWholeInsideTheWindow) {
	const std::string words = Repeat("The base could not take the pop it was given. ", 30);
	const std::string path = "/tmp/data/TORVIN_data" + Repeat("/some_directory", 12) + "/add_base_pop.trv.js";
	const struct {
		const char* what;
		std::string message;
		bool grows;
	} cases[] = {
		{ "one short line", "Failure 1", false },
		{ "no text", "", false },
		{ "a script error with its trace",
			"Script error: Unhandled exception (GameError): Unknown pop type: WORKER\n\tat " + path +
				":26: throw GameError('Unknown pop type: ' + type);\n\tat /tmp/data/game/bases.trv.js:12: pops.add(e);",
			true },
		{ "words wider than the screen", words, true },
		{ "one word wider than the screen", Repeat("x", 400), true },
		{ "empty lines kept", "first\n\nthird", false },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		auto* window = Show(c.message);
		ASSERT_NE(window, nullptr);
		const auto& box = window->GetGeometry()->GetArea();
		EXPECT_GE(box.left, 0.0f);
		EXPECT_GE(box.top, 0.0f);
		EXPECT_LE(box.right, SCREEN_WIDTH);
		EXPECT_LE(box.bottom, SCREEN_HEIGHT);
		EXPECT_GE(box.width, 440.0f);
		EXPECT_GE(box.height, 120.0f);
		EXPECT_EQ(box.width > 440.0f, c.grows);

		const auto texts = Lines(window);
		const auto expected = SourceLines(c.message);
		ASSERT_GE(texts.size(), expected.size());
		size_t next = 0;
		float below = box.top + 23.0f;
		for (const auto& line : expected) {
			// The pieces of this line and no other.
			std::string joined;
			do {
				ASSERT_LT(next, texts.size()) << line;
				const auto& area = texts[next]->GetGeometry()->GetArea();
				EXPECT_GE(area.left, box.left + 2.0f) << texts[next]->GetText();
				EXPECT_LE(area.right, box.right - 2.0f) << texts[next]->GetText();
				EXPECT_GE(area.top, below) << texts[next]->GetText();
				// Clear of the footer with the OK button.
				EXPECT_LE(area.bottom, box.bottom - 26.0f) << texts[next]->GetText();
				below = area.bottom;
				joined += texts[next++]->GetText();
			} while (joined.size() < line.size());
			EXPECT_EQ(joined, line);
		}
		EXPECT_EQ(next, texts.size());

		// Closed by its key before the next case.
		EXPECT_TRUE(Key(input::K_ENTER));
	}
	EXPECT_EQ(Run("return s.closed;"), std::to_string(std::size(cases)));
}

// Words stay whole where there are blanks, and a path breaks after a slash.
TEST_F(ErrorWindowTest, LinesBreakBetweenWordsAndAfterSlashes) {
	const std::string words = Repeat("pop number ", 150);
	const std::string path = Repeat("/some_directory", 30);
	for (const auto& [message, end] : { std::pair<std::string, char>{ words, ' ' }, { path, '/' } }) {
		auto* window = Show(message);
		ASSERT_NE(window, nullptr);
		const auto texts = Lines(window);
		ASSERT_GT(texts.size(), 2u);
		for (size_t i = 0; i + 1 < texts.size(); i++) {
			EXPECT_EQ(texts[i]->GetText().back(), end) << texts[i]->GetText();
		}
		EXPECT_TRUE(Key(input::K_ENTER));
	}
}

// More rows than the screen holds: the window fills the screen's height,
// the first rows shown and the last one counting the message's lines from
// the first it hides, also one shown in part.
TEST_F(ErrorWindowTest, LinesPastTheScreenAreCounted) {
	std::string message;
	for (int i = 1; i <= 200; i++) {
		message += "\tat line " + std::to_string(i) + "\n";
	}
	auto* window = Show(message);
	ASSERT_NE(window, nullptr);
	const auto& box = window->GetGeometry()->GetArea();
	EXPECT_GE(box.top, 0.0f);
	EXPECT_LE(box.bottom, SCREEN_HEIGHT);
	EXPECT_GT(box.height, SCREEN_HEIGHT / 2);
	const auto texts = Lines(window);
	ASSERT_GT(texts.size(), 10u);
	ASSERT_LT(texts.size(), 200u);
	for (size_t i = 0; i + 1 < texts.size(); i++) {
		EXPECT_EQ(texts[i]->GetText(), "    at line " + std::to_string(i + 1));
	}
	EXPECT_EQ(texts.back()->GetText(), "... and " + std::to_string(200 - texts.size() + 1) + " more lines");
	EXPECT_LE(texts.back()->GetGeometry()->GetArea().bottom, box.bottom - 26.0f);
	EXPECT_TRUE(Key(input::K_ENTER));

	const std::string words = Repeat("The base could not take the pop it was given. ", 400);
	window = Show("first\n" + words + "\nlast");
	ASSERT_NE(window, nullptr);
	const auto rows = Lines(window);
	ASSERT_EQ(rows.size(), texts.size());
	EXPECT_EQ(rows.front()->GetText(), "first");
	std::string shown;
	for (size_t i = 1; i + 1 < rows.size(); i++) {
		shown += rows[i]->GetText();
	}
	EXPECT_EQ(words.compare(0, shown.size(), shown), 0) << shown;
	EXPECT_LT(shown.size(), words.size());
	EXPECT_EQ(rows.back()->GetText(), "... and 2 more lines");
}

}  // namespace
