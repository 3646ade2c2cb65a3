// The console on a windowless engine: its history, which lines get actors and
// where they sit, the toggle key, resizes, and logging from other threads
// while it draws. What it looks like on screen is ConsoleDisplayTest.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/Mutex.h"
#include "console/Console.h"
#include "engine/Engine.h"
#include "input/Event.h"
#include "input/Input.h"
#include "loader/font/FreeType.h"
#include "loader/texture/SDL2.h"
#include "scene/Scene.h"
#include "scene/actor/Text.h"
#include "support/NullGraphics.h"

namespace {

using console::Console;

class TestInput : public input::Input {
public:
	std::string GetClipboardText() override { return ""; }
};

input::Event Key(input::key_code_t code, input::key_modifier_t modifiers = input::KM_NONE) {
	input::Event event;
	event.SetType(input::EV_KEY_DOWN);
	event.data.key.code = code;
	event.data.key.modifiers = modifiers;
	return event;
}

class ConsoleTest : public ::testing::Test {
protected:
	ConsoleTest()
		: m_engine(nullptr, nullptr, nullptr, &m_fonts, &m_textures, nullptr, nullptr, nullptr, &m_input, &m_graphics,
			  nullptr, nullptr, nullptr) {
		m_fonts.Start();
		m_console = std::make_unique<Console>();
		m_console->Start();
	}
	~ConsoleTest() override {
		m_console->Stop();
		m_console.reset();
		m_fonts.Stop();
	}

	void LogLines(size_t first, size_t last) {
		for (size_t i = first; i <= last; i++) {
			m_engine.Log("line " + std::to_string(i));
		}
	}
	bool Press(input::key_modifier_t modifiers = input::KM_NONE) {
		return m_input.ProcessEvent(Key(input::K_GRAVE, modifiers));
	}
	// The shown lines by text, with their heights.
	std::map<std::string, float> Shown() {
		std::map<std::string, float> shown;
		for (const auto& it : m_console->GetLineActors()) {
			shown[it.first->GetText()] = it.first->GetPositionY();
		}
		return shown;
	}
	size_t ActorCount() {
		size_t count = 0;
		m_console->GetScene()->WithActors([&count](scene::Scene::actors_t& actors) {
			count = actors.size();
		});
		return count;
	}
	// Line i of n shown, counted from the newest (0) up.
	float Y(size_t from_bottom) const {
		return m_console->GetMargin() - 1.0f + static_cast<float>(from_bottom) * m_console->GetLineHeight();
	}

	test::NullGraphics m_graphics{ 1024, 768 };
	TestInput m_input;
	loader::font::FreeType m_fonts;
	loader::texture::SDL2 m_textures;
	Engine m_engine;
	std::unique_ptr<Console> m_console;
};

TEST_F(ConsoleTest, LinesLoggedWhileHiddenShowNewestAtTheBottom) {
	LogLines(1, 10);
	EXPECT_EQ(m_console->GetHistory().size(), 10u);
	EXPECT_TRUE(m_console->GetLineActors().empty());
	EXPECT_TRUE(m_graphics.scenes.empty());

	EXPECT_TRUE(Press());
	ASSERT_TRUE(m_console->IsVisible());
	ASSERT_EQ(m_graphics.scenes.size(), 1u);
	EXPECT_EQ(m_graphics.scenes[0], m_console->GetScene());
	EXPECT_EQ(m_console->GetScene()->GetLocalName(), "Console");
	// (768 - 8) / 15 lines of 2/50 scene units; a margin of 4 pixels.
	EXPECT_EQ(m_console->GetVisibleLineCount(), 50u);
	EXPECT_FLOAT_EQ(m_console->GetLineHeight(), 0.04f);
	EXPECT_FLOAT_EQ(m_console->GetMargin(), 2.0f / 192.0f);

	const auto shown = Shown();
	ASSERT_EQ(shown.size(), 10u);
	for (size_t i = 1; i <= 10; i++) {
		EXPECT_NEAR(shown.at("line " + std::to_string(i)), Y(10 - i), 1e-5f) << i;
	}
	for (const auto& it : m_console->GetLineActors()) {
		EXPECT_EQ(it.first->GetRenderFlags(), 0x26u);
		EXPECT_FLOAT_EQ(it.first->GetPositionX(), -1.0f);
		EXPECT_FLOAT_EQ(it.first->GetPositionZ(), 0.1f);
		EXPECT_EQ(it.first->GetColor(), types::Color(0.5f, 1.0f, 0.6f, 1.0f));
	}

	// Hiding removes everything drawn; showing again gives the same picture.
	EXPECT_TRUE(Press());
	EXPECT_FALSE(m_console->IsVisible());
	EXPECT_TRUE(m_console->GetLineActors().empty());
	EXPECT_TRUE(m_graphics.scenes.empty());
	EXPECT_TRUE(Press());
	EXPECT_EQ(Shown(), shown);
}

TEST_F(ConsoleTest, OnlyTheNewestLinesThatFitAreShown) {
	LogLines(1, 60);
	Press();
	const auto shown = Shown();
	ASSERT_EQ(shown.size(), 50u);
	EXPECT_EQ(shown.count("line 10"), 0u);
	EXPECT_NEAR(shown.at("line 11"), Y(49), 1e-5f);
	EXPECT_NEAR(shown.at("line 60"), Y(0), 1e-5f);
}

TEST_F(ConsoleTest, LinesLoggedWhileVisibleAppearAtTheNextIteration) {
	LogLines(1, 3);
	Press();
	LogLines(4, 5);
	// Queued, not drawn yet.
	EXPECT_EQ(Shown().size(), 3u);
	m_console->Iterate();
	const auto shown = Shown();
	ASSERT_EQ(shown.size(), 5u);
	for (size_t i = 1; i <= 5; i++) {
		EXPECT_NEAR(shown.at("line " + std::to_string(i)), Y(5 - i), 1e-6f) << i;
	}
	// Nothing queued: nothing moves.
	m_console->Iterate();
	EXPECT_EQ(Shown(), shown);
}

TEST_F(ConsoleTest, HistoryKeepsTheLast1024Lines) {
	LogLines(1, Console::HISTORY_SIZE + 6);
	auto history = m_console->GetHistory();
	ASSERT_EQ(history.size(), Console::HISTORY_SIZE);
	EXPECT_EQ(history.front(), "line 7");
	EXPECT_EQ(history.back(), "line 1030");

	// While visible, a line that leaves the history loses its actor at the
	// next iteration; lines already gone again before it are never drawn.
	Press();
	const auto before = m_console->GetLineActors();
	ASSERT_EQ(before.size(), 50u);
	LogLines(1031, 1031 + Console::HISTORY_SIZE + 9);
	m_console->Iterate();
	history = m_console->GetHistory();
	EXPECT_EQ(history.front(), "line 1041");
	// By line number: a freed actor's address may come back at once.
	std::set<size_t> drawn_before;
	for (const auto& it : before) {
		drawn_before.insert(it.second);
	}
	const auto after = m_console->GetLineActors();
	EXPECT_EQ(after.size(), Console::HISTORY_SIZE);
	for (const auto& it : after) {
		EXPECT_EQ(drawn_before.count(it.second), 0u);
	}
	EXPECT_EQ(ActorCount(), Console::HISTORY_SIZE + 1);
}

TEST_F(ConsoleTest, OnlyTheBareGraveKeyToggles) {
	for (const auto modifiers : { input::KM_SHIFT, input::KM_CTRL, input::KM_ALT }) {
		EXPECT_FALSE(Press(modifiers)) << static_cast<int>(modifiers);
		EXPECT_FALSE(m_console->IsVisible());
	}
	EXPECT_FALSE(m_input.ProcessEvent(Key(input::K_ESCAPE)));
	input::Event up = Key(input::K_GRAVE);
	up.SetType(input::EV_KEY_UP);
	EXPECT_FALSE(m_input.ProcessEvent(up));
	EXPECT_FALSE(m_console->IsVisible());
	EXPECT_TRUE(Press());
	EXPECT_TRUE(m_console->IsVisible());
}

TEST_F(ConsoleTest, ResizeLaysTheLinesOutAgainWhileVisible) {
	LogLines(1, 60);
	// Hidden: nothing to lay out.
	m_graphics.ResizeWindow(1024, 600);
	EXPECT_TRUE(m_console->GetLineActors().empty());
	Press();
	EXPECT_EQ(m_console->GetVisibleLineCount(), 39u);
	EXPECT_EQ(Shown().size(), 39u);

	m_graphics.ResizeWindow(1024, 308);
	EXPECT_EQ(m_console->GetVisibleLineCount(), 20u);
	const auto shown = Shown();
	ASSERT_EQ(shown.size(), 20u);
	EXPECT_FLOAT_EQ(m_console->GetLineHeight(), 0.1f);
	EXPECT_NEAR(shown.at("line 60"), Y(0), 1e-5f);
	EXPECT_NEAR(shown.at("line 41"), Y(19), 1e-5f);
	EXPECT_EQ(ActorCount(), 21u);

	// Smaller than one line: nothing shown, nothing breaks.
	m_graphics.ResizeWindow(1024, 10);
	EXPECT_EQ(m_console->GetVisibleLineCount(), 0u);
	EXPECT_TRUE(Shown().empty());
}

TEST_F(ConsoleTest, OtherThreadsLogWhileTheConsoleDraws) {
	std::atomic<bool> done{ false };
	std::vector<std::thread> loggers;
	for (int t = 0; t < 3; t++) {
		loggers.emplace_back([this, &done, t]() {
			for (int i = 0; i < 3000; i++) {
				m_engine.Log("thread " + std::to_string(t) + " line " + std::to_string(i));
			}
			done.store(true);
		});
	}
	for (int i = 0; !done.load() || i < 20; i++) {
		if (i % 7 == 0) {
			Press();
		}
		if (i % 11 == 0) {
			m_graphics.ResizeWindow(1024, i % 2 ? 600 : 768);
		}
		m_console->Iterate();
	}
	for (auto& thread : loggers) {
		thread.join();
	}
	if (!m_console->IsVisible()) {
		Press();
	}
	m_console->Iterate();
	// Every line that is still kept and fits has exactly one actor.
	const auto history = m_console->GetHistory();
	EXPECT_EQ(history.size(), Console::HISTORY_SIZE);
	std::map<std::string, int> actors;
	for (const auto& it : m_console->GetLineActors()) {
		actors[it.first->GetText()]++;
	}
	for (const auto& it : actors) {
		EXPECT_EQ(it.second, 1) << it.first;
		EXPECT_NE(std::find(history.begin(), history.end(), it.first), history.end()) << it.first;
	}
	for (size_t i = history.size() - m_console->GetVisibleLineCount(); i < history.size(); i++) {
		EXPECT_EQ(actors.count(history[i]), 1u) << history[i];
	}
}

// In single-thread mode the modules share one thread, but the engine's own
// thread still logs (its "Shutting down", say): the console's lock must hold
// there too.
TEST_F(ConsoleTest, LinesFromTwoThreadsInSingleThreadModeAreAllKept) {
	const auto mode = common::Mutex::GetMode();
	common::Mutex::SetMode(common::Mutex::MM_SINGLE_THREAD);
	constexpr int LINES = 600;
	std::thread other([this]() {
		for (int i = 0; i < LINES; i++) {
			m_engine.Log("other " + std::to_string(i));
		}
	});
	for (int i = 0; i < LINES; i++) {
		m_engine.Log("main " + std::to_string(i));
	}
	other.join();
	common::Mutex::SetMode(mode);
	const auto history = m_console->GetHistory();
	ASSERT_EQ(history.size(), static_cast<size_t>(Console::HISTORY_SIZE));
	const std::set<std::string> distinct(history.begin(), history.end());
	EXPECT_EQ(distinct.size(), history.size());
}

}  // namespace
