// The application object in the test's process, on a windowless engine: the
// loader and its dots, the error popup, entries and the collector. The whole
// start-up road runs in the real program (TORVINProgramDisplayTest).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "config/Config.h"
#include "engine/Engine.h"
#include "game/backend/Game.h"
#include "gc/Space.h"
#include "input/Input.h"
#include "loader/font/FreeType.h"
#include "loader/texture/SDL2.h"
#include "osk/ErrorClass.h"
#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "osk/Types.h"
#include "osk/callable/Native.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "osk/value/Undefined.h"
#include "resource/ResourceManager.h"
#include "support/NullGraphics.h"
#include "support/SyntheticInstall.h"
#include "support/TempDir.h"
#include "torvin/TORVIN.h"
#include "ui/UI.h"
#include "util/Timer.h"

namespace {

class TestInput : public input::Input {
public:
	std::string GetClipboardText() override { return ""; }
};

std::atomic<int64_t> s_now{ 0 };
int64_t FakeClock() {
	return s_now.load();
}

// An engine with a configuration (data path and prefix in a temporary
// directory, one thread) and the modules the application object needs; the
// main script is the given text.
class App {
public:
	// With an unwritable configuration, config.yml cannot be replaced.
	explicit App(const std::string& main_script, const std::vector<std::string>& args = {},
		bool unwritable_configuration = false)
		: m_config("torvin")
		, m_resource_manager("data") {
		m_dir.WriteFile("data/default/main.trv.js", main_script);
		// The program entry makes the prefix directory.
		m_dir.MakeDirectory("prefix");
		if (unwritable_configuration) {
			m_dir.MakeDirectory("prefix/config.yml");
		}
		std::vector<std::string> all = { "torvin", "--datapath", m_dir.Join("data"), "--prefix", m_dir.Join("prefix"),
			"--single-thread" };
		all.insert(all.end(), args.begin(), args.end());
		std::vector<const char*> argv;
		for (const auto& arg : all) {
			argv.push_back(arg.c_str());
		}
		m_config.Parse(static_cast<int>(argv.size()), argv.data());
		m_engine = std::make_unique<Engine>(&m_config, nullptr, &m_resource_manager, &m_fonts, &m_textures, nullptr,
			nullptr, nullptr, &m_input, &m_graphics, nullptr, nullptr, &m_game);
		m_engine->AddLogListener(this, [this](const std::string& line) {
			std::lock_guard guard(m_log_mutex);
			m_log.push_back(line);
		});
		m_fonts.Start();
		m_game.Start();
		m_torvin = std::make_unique<TORVIN>();
	}
	~App() {
		m_torvin.reset();
		m_game.Stop();
		m_fonts.Stop();
		m_engine->RemoveLogListener(this);
	}

	TORVIN* Torvin() const { return m_torvin.get(); }
	test::NullGraphics& Graphics() { return m_graphics; }
	gc::Space* Space() const { return m_torvin->GetGCSpace(); }
	bool Logged(const std::string& end) {
		std::lock_guard guard(m_log_mutex);
		for (const auto& line : m_log) {
			if (line.size() >= end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0) {
				return true;
			}
		}
		return false;
	}

	// Records every event of these names on the UI object as "name" or
	// "name:text"; a handler told to fail throws a script error.
	void Listen(const std::vector<std::string>& events) {
		auto* torvin = m_torvin.get();
		Space()->Accumulate(nullptr, [&]() {
			const osk::si_t si;
			osk::ExecutionPointer ep;
			for (const auto& event : events) {
				auto* handler = new osk::callable::Native(Space(), torvin->GetContext(),
					[this, event](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
						osk::ExecutionPointer& ep, const std::vector<osk::Value*>& args) -> osk::Value* {
						std::string entry = event;
						const auto* fields = static_cast<osk::value::Object*>(args.at(0));
						const auto text = fields->GetProperties().find("text");
						if (text != fields->GetProperties().end()) {
							entry += ":" + static_cast<osk::value::String*>(text->second)->Text();
						}
						heard.push_back(entry);
						if (const auto close = fields->GetProperties().find("on_close"); close != fields->GetProperties().end()) {
							on_close = static_cast<osk::value::Callable*>(close->second);
						}
						if (fail) {
							throw osk::Exception(osk::EC_GAME, "handler failed", ctx, si, ep);
						}
						return new osk::value::Undefined(space);
					});
				torvin->GetUI()->On(Space(), torvin->GetContext(), si, ep, event, handler);
			}
		});
	}
	std::vector<std::string> Take() {
		std::vector<std::string> result;
		result.swap(heard);
		return result;
	}

	std::vector<std::string> heard;
	osk::value::Callable* on_close = nullptr;
	bool fail = false;

private:
	test::TempDir m_dir;
	config::Config m_config;
	test::NullGraphics m_graphics;
	TestInput m_input;
	loader::font::FreeType m_fonts;
	loader::texture::SDL2 m_textures;
	resource::ResourceManager m_resource_manager;
	game::backend::Game m_game;
	std::unique_ptr<Engine> m_engine;
	std::mutex m_log_mutex;
	std::vector<std::string> m_log;
	std::unique_ptr<TORVIN> m_torvin;
};

class TORVINTest : public ::testing::Test {
protected:
	void SetUp() override {
		s_now.store(1000000);
		util::Timer::SetClock(FakeClock);
	}
	void TearDown() override { util::Timer::SetClock(nullptr); }
	static void Advance(int64_t ms) { s_now.fetch_add(ms); }
};

TEST_F(TORVINTest, LoaderShowsItsTextWithOneToThreeDots) {
	App app("");
	app.Listen({ "loader_show", "loader_text", "loader_hide" });
	auto* torvin = app.Torvin();

	torvin->ShowLoader("Loading");
	EXPECT_EQ(app.Take(), (std::vector<std::string>{ "loader_show", "loader_text:Loading.  " }));
	EXPECT_TRUE(torvin->IsLoaderVisible());
	// Shown already: the text stays, the current one is sent again.
	torvin->ShowLoader("Other");
	EXPECT_EQ(app.Take(), (std::vector<std::string>{ "loader_text:Loading.  " }));

	torvin->Iterate();
	Advance(99);
	torvin->Iterate();
	EXPECT_TRUE(app.Take().empty());
	for (const char* expected : { "Loading.. ", "Loading...", "Loading.  " }) {
		Advance(100);
		torvin->Iterate();
		EXPECT_EQ(app.Take(), (std::vector<std::string>{ std::string("loader_text:") + expected }));
	}
	// Two ticks missed: both count, one text goes out.
	Advance(200);
	torvin->Iterate();
	EXPECT_EQ(app.Take(), (std::vector<std::string>{ "loader_text:Loading..." }));

	torvin->SetLoaderText("Next");
	EXPECT_EQ(app.Take(), (std::vector<std::string>{ "loader_text:Next..." }));

	torvin->HideLoader();
	torvin->HideLoader();
	Advance(1000);
	torvin->Iterate();
	EXPECT_EQ(app.Take(), (std::vector<std::string>{ "loader_hide" }));
	EXPECT_FALSE(torvin->IsLoaderVisible());

	// Hidden: setting a text shows the loader, with one dot again.
	torvin->SetLoaderText("Again");
	EXPECT_EQ(app.Take(), (std::vector<std::string>{ "loader_show", "loader_text:Again.  " }));
}

TEST_F(TORVINTest, FailingLoaderHandlersAreIgnored) {
	App app("");
	app.Listen({ "loader_show", "loader_text", "loader_hide" });
	app.fail = true;
	auto* torvin = app.Torvin();
	torvin->ShowLoader("Loading");
	Advance(100);
	torvin->Iterate();
	torvin->HideLoader();
	EXPECT_EQ(app.Take(), (std::vector<std::string>{ "loader_show", "loader_text:Loading.  ", "loader_text:Loading.. ",
							  "loader_hide" }));
	EXPECT_FALSE(torvin->IsLoaderVisible());
}

TEST_F(TORVINTest, ErrorPopupCarriesTheTextAndClosesOnce) {
	App app("");
	app.Listen({ "error_popup" });
	int closed = 0;
	app.Torvin()->ShowError("Map generation failed", [&closed]() {
		closed++;
	});
	EXPECT_EQ(app.Take(), (std::vector<std::string>{ "error_popup:Map generation failed" }));
	EXPECT_TRUE(app.Logged("> Map generation failed"));
	ASSERT_NE(app.on_close, nullptr);
	app.Space()->Accumulate(nullptr, [&]() {
		const osk::si_t si;
		osk::ExecutionPointer ep;
		app.on_close->Run(app.Space(), app.Torvin()->GetContext(), si, ep, {});
		app.on_close->Run(app.Space(), app.Torvin()->GetContext(), si, ep, {});
	});
	EXPECT_EQ(closed, 1);
}

// Off the space's thread the application's events wait for that thread,
// when what their callers handed over is long gone: each keeps its own copy.
TEST_F(TORVINTest, EventsQueuedOffTheSpacesThreadKeepWhatTheyCarry) {
	App app("");
	app.Listen({ "error_popup", "loader_show", "loader_text" });
	std::thread other([]() {});
	const auto other_id = other.get_id();
	other.join();
	app.Space()->SetOwnerThread(other_id);
	const std::string text(40, 't');
	app.Torvin()->ShowError(text + "!", nullptr);
	app.Torvin()->ShowLoader(text + "?");
	EXPECT_TRUE(app.Take().empty());
	app.Space()->SetOwnerThread(std::this_thread::get_id());
	app.Space()->ProcessPendingAccumulations();
	EXPECT_EQ(app.Take(), (std::vector<std::string>{ "error_popup:" + text + "!", "loader_show",
							  "loader_text:" + text + "?.  " }));
}

// A script error reported while no game is set up (a handler of the menu or
// the lobby, a failed start's "error" handler) has no game view to show it:
// the application's next step shows it in the error popup, once.
TEST_F(TORVINTest, ErrorsReportedWithoutAGameGoToThePopup) {
	App app("");
	app.Listen({ "error_popup" });
	g_engine->GetGame()->ReportError(std::runtime_error("lobby handler failed"));
	EXPECT_TRUE(app.Take().empty());
	app.Torvin()->Iterate();
	EXPECT_EQ(app.Take(), (std::vector<std::string>{ "error_popup:Script error: lobby handler failed" }));
	EXPECT_TRUE(app.Logged("> Script error: lobby handler failed"));
	app.Torvin()->Iterate();
	EXPECT_TRUE(app.Take().empty());
}

// The program's step steps the UI's elements (a text field's cursor blinks
// and lays its tree out up to the root), and the window's resize lays out
// the whole tree, while the collector, on a thread of its own, deletes
// elements that scripts removed from that tree meanwhile.
TEST_F(TORVINTest, TheUISteppedBesideTheCollectorMeetsNoRemovedElement) {
	// A font of the installation, whose cursor is wider than a blank.
	const test::SyntheticInstall install(synthinstall::Layout::GOG_STEAM);
	App app(
		"#main((torvin) => {\n"
		"\ttorvin.run();\n"
		"\tlet root = torvin.ui.root;\n"
		"\troot.input({ left: 10, top: 10, width: 200, height: 20, font: 'arialnb.ttf:12' });\n"
		"\ttorvin.ui.on('churn', (e) => {\n"
		"\t\tfor (let i = 0; i < 8; i++) {\n"
		"\t\t\troot.panel({ left: i * 10, top: 40, width: 8, height: 8 }).remove();\n"
		"\t\t}\n"
		"\t});\n"
		"});\n",
		{ "--nebupath", install.GetDirectory(), "--skipintro" });
	auto* torvin = app.Torvin();
	torvin->RunMain();
	std::atomic<bool> done{ false };
	std::atomic<int> collected{ 0 };
	std::thread collector([&]() {
		while (!done.load()) {
			if (app.Space()->Collect()) {
				collected++;
			}
		}
	});
	for (int i = 0; i < 200; i++) {
		app.Space()->Accumulate(nullptr, [&]() {
			const osk::si_t si;
			osk::ExecutionPointer ep;
			torvin->GetUI()->Trigger(app.Space(), torvin->GetContext(), si, ep, "churn", nullptr);
		});
		Advance(250);
		// The program's step, past the script engine's, which waits for a
		// collection that runs.
		torvin->GetUI()->Iterate();
		app.Graphics().ResizeWindow(static_cast<uint16_t>(1024 + i % 2), 768);
	}
	done.store(true);
	collector.join();
	EXPECT_GT(collected.load(), 0);
}

// Entries, the torvin object and the handlers on it stay reachable for as
// long as the application object exists.
TEST_F(TORVINTest, EntriesAndTheirHandlersSurviveCollection) {
	App app(
		"#main((torvin) => {\n"
		"\ttorvin.trigger('ran');\n"
		"\ttorvin.on('ran', (e) => { torvin.ui.trigger('heard', { text: 'entry' }); });\n"
		"});\n");
	app.Listen({ "heard" });
	auto* torvin = app.Torvin();
	EXPECT_TRUE(app.Logged("> Creating global state"));
	// Included, but not run yet.
	EXPECT_TRUE(app.Take().empty());
	torvin->RunMain();
	EXPECT_TRUE(app.Take().empty());
	while (app.Space()->Collect()) {
	}
	torvin->RunMain();
	EXPECT_EQ(app.Take(), (std::vector<std::string>{ "heard:entry" }));
	while (app.Space()->Collect()) {
	}
	torvin->RunMain();
	EXPECT_EQ(app.Take(), (std::vector<std::string>{ "heard:entry", "heard:entry" }));
}

TEST_F(TORVINTest, WithoutEntriesRunMainDoesNothing) {
	App app("let unused = 1;\n");
	app.Listen({ "heard" });
	app.Torvin()->RunMain();
	app.Torvin()->Iterate();
	EXPECT_TRUE(app.Take().empty());
}

// A path the prompt was given that finds the installation is used even when
// config.yml cannot take it: the failed write is shown, not fatal.
TEST_F(TORVINTest, AnUnsavedNebuPathIsReportedAndUsed) {
	const test::SyntheticInstall install(synthinstall::Layout::GOG_STEAM);
	App app(
		"#main((torvin) => {\n"
		"\ttorvin.on('nebupath_prompt', (e) => { e.set_nebupath('" + install.GetDirectory() + "'); });\n"
		"\ttorvin.on('mainmenu_show', (e) => { torvin.ui.trigger('heard', { text: 'menu' }); });\n"
		"\ttorvin.run();\n"
		"});\n",
		{ "--skipintro" }, true);
	app.Listen({ "heard", "error_popup" });
	ASSERT_NO_THROW(app.Torvin()->RunMain());
	const auto heard = app.Take();
	ASSERT_EQ(heard.size(), 2u);
	EXPECT_EQ(heard[0], "heard:menu");
	EXPECT_EQ(heard[1].rfind("error_popup:Unable to remember the NEBU path: file \"", 0), 0u) << heard[1];
}

// The frontend's quit road asks for the main menu from inside its own step:
// at the application's next step the game has ended and the reset's road
// follows: the entries run again on an emptied UI, whose classes went too,
// so an entry that defines its classes defines them again, and the menu
// shows.
TEST_F(TORVINTest, ReturnToMainMenuTakesTheResetsRoad) {
	const test::SyntheticInstall install(synthinstall::Layout::GOG_STEAM);
	App app(
		"let runs = 0;\n"
		"#main((torvin) => {\n"
		"\truns++;\n"
		"\ttorvin.ui.class('entry-class', { width: 1 });\n"
		"\ttorvin.on('mainmenu_show', (e) => { torvin.ui.class('menu-' + #to_string(runs), { width: 1 }); });\n"
		"\ttorvin.run();\n"
		"});\n",
		{ "--nebupath", install.GetDirectory(), "--skipintro" });
	app.Listen({ "loader_hide" });
	auto* torvin = app.Torvin();
	torvin->RunMain();
	EXPECT_TRUE(app.Logged("> Creating UI class: menu-1"));
	torvin->ShowLoader("Exiting game");
	torvin->ReturnToMainMenu();
	EXPECT_FALSE(app.Logged("> Creating UI class: menu-2"));
	torvin->Iterate();
	EXPECT_EQ(app.Take(), (std::vector<std::string>{ "loader_hide" }));
	EXPECT_TRUE(app.Logged("> Clearing UI classes"));
	// One handler of the menu: the first run's went with the reset.
	EXPECT_TRUE(app.Logged("> Creating UI class: menu-2"));
	EXPECT_FALSE(torvin->IsLoaderVisible());
	EXPECT_FALSE(torvin->IsGameRunning());
	torvin->Iterate();
	EXPECT_FALSE(app.Logged("> Creating UI class: menu-3"));
}

}  // namespace
