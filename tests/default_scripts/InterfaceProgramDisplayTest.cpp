// The default interface scripts on the real program, driven through its
// window by key and mouse events on the X display of the test run, on the
// synthetic installation: what they print, how the program ends and what
// the window shows.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/Subprocess.h"
#include "support/SyntheticInstall.h"
#include "support/TempDir.h"
#include "support/XWindow.h"
#include "synthinstall/Artwork.h"
#include "synthinstall/Canvas.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr uint32_t WIDTH = 1024;
constexpr uint32_t HEIGHT = 768;

// Under the sanitizers, on a machine that builds at the same time, a step of
// the program can take long: waits are generous, and a screen counts as
// settled only after a while without change.
constexpr auto LONG = 60s;
constexpr auto QUIET = 600ms;

std::string ReadAll(const fs::path& path) {
	std::ifstream in(path, std::ios::binary);
	return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// What the program printed so far, for the thread that drives it.
class Output {
public:
	void Append(const std::string& piece) {
		{
			std::lock_guard guard(m_mutex);
			m_text += piece;
		}
		m_changed.notify_all();
	}
	// Waits until the text has been printed `count` times.
	void WaitFor(const std::string& text, size_t count = 1, std::chrono::milliseconds timeout = LONG) {
		std::unique_lock guard(m_mutex);
		if (!m_changed.wait_for(guard, timeout, [&] { return Count(m_text, text) >= count; })) {
			throw std::runtime_error("the program did not print \"" + text + "\"; it printed:\n" + m_text);
		}
	}
	size_t CountOf(const std::string& text) {
		std::lock_guard guard(m_mutex);
		return Count(m_text, text);
	}
	static size_t Count(const std::string& haystack, const std::string& text) {
		size_t count = 0;
		for (size_t at = haystack.find(text); at != std::string::npos; at = haystack.find(text, at + 1)) {
			count++;
		}
		return count;
	}

private:
	std::mutex m_mutex;
	std::condition_variable m_changed;
	std::string m_text;
};

using drive_t = std::function<void(test::XWindow& window, Output& output)>;

// One run of the program in a temporary working directory, with the
// embedded default scripts and, as a mod, a script of the test that prints
// what it hears (its entry runs after the default one).
class InterfaceRun {
public:
	explicit InterfaceRun(const std::string& mod_script) {
		m_dir.WriteFile("TORVIN_data/mods/observer/main.trv.js", mod_script);
	}

	test::ProgramResult Start(const std::vector<std::string>& args, const drive_t& drive) {
		std::vector<std::string> all = { "--windowed", "--prefix", m_dir.Join("prefix"), "--mods", "observer" };
		all.insert(all.end(), args.begin(), args.end());
		test::ProgramRun run = { TORVIN_PROGRAM, all, { { "APPDATA", m_dir.Path() } }, m_dir.Path() };
		run.timeout_seconds = 240;
		Output output;
		std::thread driver;
		std::exception_ptr failure;
		run.on_output = [&output](const std::string& piece) { output.Append(piece); };
		run.on_started = [&](int pid) {
			driver = std::thread([&, pid] {
				try {
					const auto window = test::XWindow::Find(pid, LONG);
					drive(*window, output);
				}
				catch (...) {
					failure = std::current_exception();
					kill(pid, SIGKILL);
				}
			});
		};
		auto result = test::RunProgram(run);
		driver.join();
		if (failure) {
			try {
				std::rethrow_exception(failure);
			}
			catch (const std::exception& e) {
				ADD_FAILURE() << e.what();
			}
		}
		return result;
	}

	const test::TempDir& Dir() const { return m_dir; }

private:
	test::TempDir m_dir;
};

bool Near(const test::Pixel& a, const synthinstall::Rgb& b, int tolerance = 6) {
	return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// The share of sample points of a window region that show the picture,
// drawn with its top-left corner at (left, top) at its own size; points where
// the picture has the colour `skip` are not counted.
double Matching(const test::Screenshot& shot, const std::string& picture, uint32_t left, uint32_t top, uint32_t x1,
	uint32_t y1, uint32_t x2, uint32_t y2, const synthinstall::Rgb* skip = nullptr) {
	const auto canvas = synthinstall::DrawPicture(picture);
	size_t matching = 0, counted = 0;
	for (uint32_t y = y1; y < y2; y += 7) {
		for (uint32_t x = x1; x < x2; x += 7) {
			const auto expected = canvas.GetPixel(x - left, y - top);
			if (skip && expected == *skip) {
				continue;
			}
			counted++;
			matching += Near(shot.At(x, y), expected);
		}
	}
	return counted ? static_cast<double>(matching) / static_cast<double>(counted) : 0.0;
}

// A point of the logo (inside its ellipse) and of the menu background where
// neither draws anything else.
constexpr uint32_t PROBE_X = 512;
constexpr uint32_t PROBE_Y = 234;

bool ShowsLogo(const test::Screenshot& shot) {
	return Near(shot.At(PROBE_X, PROBE_Y), synthinstall::DrawPicture("logo.pcx").GetPixel(400, 150));
}
bool ShowsMenuBackground(const test::Screenshot& shot) {
	return Near(shot.At(PROBE_X, PROBE_Y), synthinstall::DrawPicture("openinga.pcx").GetPixel(PROBE_X, PROBE_Y), 3);
}

// The menu's list: entries in the bottom right corner, 70 pixels apart, the
// last 16 pixels above the bottom; a point on the right of an entry's body,
// where its label does not reach.
test::Pixel EntryBody(const test::Screenshot& shot, size_t count, size_t index) {
	const uint32_t bottom = HEIGHT - 16 - static_cast<uint32_t>((count - 1 - index) * 70);
	return shot.At(WIDTH - 354 + 11 + 270, bottom - 46 + 24);
}
// The highlighted entry is the one with the lighter body.
size_t Highlighted(const test::Screenshot& shot, size_t count) {
	size_t best = 0;
	for (size_t i = 1; i < count; i++) {
		if (EntryBody(shot, count, i).g > EntryBody(shot, count, best).g) {
			best = i;
		}
	}
	return best;
}

const std::string OBSERVER = R"(
// Whatever the menu wrote into the settings once it hides for a game.
let settings = null;
#main((torvin) => {
	#print('observer ready');
	torvin.on('mainmenu_show', (e) => {
		settings = e.settings;
		#print('mainmenu_show');
	});
	torvin.on('mainmenu_hide', (e) => {
		let map = settings.global.map;
		#print('mainmenu_hide', settings.local.game_mode, map.type, map.size_x, map.size_y, map.ocean_coverage,
			map.erosive_forces, map.native_lifeforms, map.cloud_cover, settings.global.difficulty_level);
		torvin.exit();
	});
});
)";

class InterfaceTest : public ::testing::Test {
protected:
	test::SyntheticInstall m_install{ synthinstall::Layout::GOG_STEAM };
};

// The intro goes once, on Escape or when its time is up; --skipintro shows
// the menu at once. Escape at the first list ends the program.
TEST_F(InterfaceTest, IntroLeadsToTheMainMenuOnce) {
	struct Case {
		const char* name;
		std::vector<std::string> args;
		bool escape_at_intro;
	};
	for (const auto& c : std::vector<Case>{
			 { "escape", {}, true },
			 { "time", {}, false },
			 { "skipintro", { "--skipintro" }, false },
		 }) {
		SCOPED_TRACE(c.name);
		InterfaceRun run(OBSERVER);
		std::vector<std::string> args = { "--nebupath", m_install.GetDirectory() };
		args.insert(args.end(), c.args.begin(), c.args.end());
		const bool intro = c.args.empty();
		const auto result = run.Start(args, [&](test::XWindow& window, Output& output) {
			output.WaitFor("observer ready");
			if (c.escape_at_intro) {
				// At once: the logo's time is short.
				window.Key("Escape");
			} else if (intro) {
				// The logo shows until its time is up.
				bool logo = false;
				while (!logo && output.CountOf("mainmenu_show") == 0) {
					logo = ShowsLogo(window.Capture());
				}
				EXPECT_TRUE(logo);
			}
			if (intro) {
				output.WaitFor("mainmenu_show");
			}
			auto shot = window.WaitForStill(LONG, QUIET);
			EXPECT_TRUE(ShowsMenuBackground(shot));
			EXPECT_FALSE(ShowsLogo(shot));
			EXPECT_EQ(Highlighted(shot, 7), 0u);
			// The intro's timer, had it survived, would have fired by now.
			std::this_thread::sleep_for(1500ms);
			EXPECT_EQ(output.CountOf("mainmenu_show"), intro ? 1u : 0u);
			window.Key("Escape");
		});
		EXPECT_FALSE(result.timed_out);
		EXPECT_EQ(result.exit_code, 0);
		EXPECT_EQ(Output::Count(result.output, "mainmenu_show"), intro ? 1u : 0u) << result.output;
	}
}

// Keys that change what the window shows: each waits for the change and for
// the window to settle again (a list slides out and the next one in).
test::Screenshot Press(test::XWindow& window, const test::Screenshot& before, const std::string& key, size_t times = 1) {
	test::Screenshot shot = before;
	for (size_t i = 0; i < times; i++) {
		window.Key(key);
		shot = window.WaitForChange(shot, LONG, QUIET);
	}
	return shot;
}

// The planet preview on the right above the list, and the moons in the top
// left corner, each at its picture's size in a 1024 x 768 window.
double ShowsPlanet(const test::Screenshot& shot, const std::string& picture) {
	return Matching(shot, picture, WIDTH - 404, 0, WIDTH - 404, 0, WIDTH, 420);
}
double ShowsMoons(const test::Screenshot& shot, const std::string& picture) {
	const synthinstall::Rgb transparent = synthinstall::DrawPicture(picture).GetPixel(0, 0);
	return Matching(shot, picture, 0, 0, 0, 0, 450, 450, &transparent);
}

// From the main menu to a started game by keys alone: the settings written
// on the way, the previews that follow the highlighted entries, and going
// back out of a step.
TEST_F(InterfaceTest, KeyboardWalkToAGameGivesItsSettings) {
	InterfaceRun run(OBSERVER);
	const auto result = run.Start({ "--nebupath", m_install.GetDirectory() }, [](test::XWindow& window, Output& output) {
		output.WaitFor("observer ready");
		window.Key("Escape");
		output.WaitFor("mainmenu_show");
		auto shot = window.WaitForStill(LONG, QUIET);
		ASSERT_TRUE(ShowsMenuBackground(shot));
		// Start Game, then Customize Random Map, then a small planet.
		shot = Press(window, shot, "Return");
		EXPECT_EQ(Highlighted(shot, 5), 0u);
		shot = Press(window, shot, "Down");
		EXPECT_EQ(Highlighted(shot, 5), 1u);
		shot = Press(window, shot, "Return");
		shot = Press(window, shot, "Down");
		shot = Press(window, shot, "Return");
		// Ocean coverage: the first entry is highlighted, the other types
		// are at their defaults.
		EXPECT_GT(ShowsPlanet(shot, "S1L1C2.pcx"), 0.9);
		shot = Press(window, shot, "Down", 2);
		EXPECT_GT(ShowsPlanet(shot, "S3L1C2.pcx"), 0.9);
		shot = Press(window, shot, "Return");
		// Erosive forces: the moons follow the highlight.
		EXPECT_GT(ShowsMoons(shot, "moon1.pcx"), 0.9);
		shot = Press(window, shot, "Down", 2);
		EXPECT_GT(ShowsMoons(shot, "moon3.pcx"), 0.9);
		EXPECT_GT(ShowsPlanet(shot, "S3L1C2.pcx"), 0.9);
		// Back: no moons, the ocean list with its chosen entry highlighted.
		shot = Press(window, shot, "Escape");
		EXPECT_LT(ShowsMoons(shot, "moon3.pcx"), 0.5);
		EXPECT_LT(ShowsMoons(shot, "moon1.pcx"), 0.5);
		EXPECT_GT(ShowsPlanet(shot, "S3L1C2.pcx"), 0.9);
		EXPECT_EQ(Highlighted(shot, 3), 2u);
		// 70-90%, Weak, Average life, Sparse clouds, Talent, standard rules.
		shot = Press(window, shot, "Return");
		shot = Press(window, shot, "Down", 2);
		shot = Press(window, shot, "Return");
		shot = Press(window, shot, "Down");
		shot = Press(window, shot, "Return");
		shot = Press(window, shot, "Return");
		shot = Press(window, shot, "Down", 2);
		shot = Press(window, shot, "Return");
		window.Key("Return");
		output.WaitFor("mainmenu_hide");
	});
	EXPECT_FALSE(result.timed_out);
	EXPECT_EQ(result.exit_code, 0);
	EXPECT_NE(result.output.find("mainmenu_hide single custom 88 44 0.8 1.0 0.5 0.25 Talent\n"), std::string::npos)
		<< result.output;
}

// The error window of torvin.ui.error over the menu: Enter closes it with or
// without modifiers, Escape only without; it keeps every other key from the
// menu beneath.
TEST_F(InterfaceTest, ErrorWindowClosesOnItsKeys) {
	InterfaceRun run(R"(
#main((torvin) => {
	let count = 0;
	let raise = () => {
		count++;
		let number = count;
		torvin.ui.error('Failure ' + #to_string(number), () => {
			#print('closed', number);
			if (number < 2) {
				raise();
			}
			return true;
		});
		#print('shown', number);
	};
	raise();
});
)");
	const auto result = run.Start({ "--nebupath", m_install.GetDirectory(), "--skipintro" },
		[](test::XWindow& window, Output& output) {
			output.WaitFor("shown 1");
			const auto shown = window.WaitForStill(LONG, QUIET);
			// Darkened beneath the window.
			EXPECT_LT(shown.At(PROBE_X, 100).b + 0, synthinstall::DrawPicture("openinga.pcx").GetPixel(PROBE_X, 100).b + 0);
			window.Key("Escape", { "Control_L" });
			window.Key("Down");
			window.Key("a");
			std::this_thread::sleep_for(1500ms);
			EXPECT_EQ(output.CountOf("closed"), 0u);
			EXPECT_TRUE(window.Capture() == shown);
			window.Key("Return", { "Control_L" });
			output.WaitFor("shown 2");
			window.Key("Escape");
			output.WaitFor("closed 2");
			// The menu beneath saw none of it: its first entry is still
			// highlighted, and Escape now ends the program.
			const auto menu = window.WaitForStill(LONG, QUIET);
			EXPECT_EQ(Highlighted(menu, 7), 0u);
			EXPECT_TRUE(ShowsMenuBackground(menu));
			window.Key("Escape");
		});
	EXPECT_FALSE(result.timed_out);
	EXPECT_EQ(result.exit_code, 0);
	EXPECT_EQ(Output::Count(result.output, "closed 1"), 1u) << result.output;
	EXPECT_EQ(Output::Count(result.output, "closed 2"), 1u) << result.output;
}

// Without an installation the path is asked for: a wrong one is asked for
// again under an error that names it, whose OK leaves the prompt; the right
// one is stored and the intro follows. Cancel ends the program.
TEST_F(InterfaceTest, PathPromptAsksUntilTheInstallationIsFound) {
	{
		InterfaceRun run(OBSERVER);
		const auto result = run.Start({}, [&](test::XWindow& window, Output& output) {
			output.WaitFor("observer ready");
			auto shot = window.WaitForStill(LONG, QUIET);
			window.Type("/nowhere");
			shot = window.WaitForChange(shot, LONG, QUIET);
			// OK: the failed path comes back with the error on top.
			shot = Press(window, shot, "Return");
			// The error's OK leaves the prompt with the path filled in.
			shot = Press(window, shot, "Return");
			// Escape would cancel: the path is typed over instead.
			for (size_t i = 0; i < std::string("/nowhere").size(); i++) {
				window.Key("BackSpace");
			}
			window.Type(m_install.GetDirectory());
			window.Key("Return");
			output.WaitFor("mainmenu_show");
			window.WaitForStill(LONG, QUIET);
			window.Key("Escape");
		});
		EXPECT_FALSE(result.timed_out);
		EXPECT_EQ(result.exit_code, 0);
		EXPECT_EQ(run.Dir().ReadFile("prefix/config.yml"), "nebupath: " + m_install.GetDirectory() + "\r\n");
	}
	{
		InterfaceRun run(OBSERVER);
		const auto result = run.Start({}, [](test::XWindow& window, Output& output) {
			output.WaitFor("observer ready");
			window.WaitForStill(LONG, QUIET);
			window.Key("Escape");
		});
		EXPECT_FALSE(result.timed_out);
		EXPECT_EQ(result.exit_code, 0);
		EXPECT_EQ(result.output.find("mainmenu_show"), std::string::npos);
		EXPECT_FALSE(fs::exists(run.Dir().Join("prefix/config.yml")));
	}
}

// The UI demo runs without an installation: its buttons print their lines
// and Escape ends it.
TEST_F(InterfaceTest, UIDemoButtonsPrintTheirLines) {
	InterfaceRun run("#main((torvin) => { #print('observer ready'); });\n");
	const auto result = run.Start({ "--mainscript", "uidemo" }, [](test::XWindow& window, Output& output) {
		output.WaitFor("observer ready");
		window.WaitForStill(LONG, QUIET);
		// The button group at (150, 90): BTN2, then BTN3.
		window.Click(150 + 49 + 20, 90 + 5 + 10);
		output.WaitFor("BTN2 ENABLED");
		window.Click(150 + 93 + 20, 90 + 5 + 10);
		output.WaitFor("BTN3 ENABLED");
		// "Show Window" in the bottom right of the texts panel; the window's
		// CLOSE in its bottom right corner.
		window.Click(574, 638);
		output.WaitFor("Window opened");
		output.WaitFor("Window is open for 1 seconds");
		window.Click(602, 459);
		output.WaitFor("Window is closed");
		window.Click(574, 638);
		output.WaitFor("Window opened", 2);
		output.WaitFor("Window is open for 1 seconds", 2);
		window.Click(602, 459);
		output.WaitFor("Window is closed", 2);
		// CREATE three times, REMOVE four times.
		for (size_t i = 0; i < 3; i++) {
			window.Click(322, 155);
		}
		for (size_t i = 0; i < 4; i++) {
			window.Click(472, 155);
		}
		window.WaitForStill(LONG, QUIET);
		window.Key("Escape");
	});
	EXPECT_FALSE(result.timed_out);
	EXPECT_EQ(result.exit_code, 0);
	std::vector<std::string> lines;
	for (const char* text : { "BTN1 DISABLED", "BTN2 ENABLED", "BTN2 DISABLED", "BTN3 ENABLED", "Window opened",
			 "Window is open for 1 seconds", "Window is closed" }) {
		EXPECT_NE(result.output.find(text), std::string::npos) << text << " in\n" << result.output;
	}
	// Closing stopped the seconds: the second window counted from 1 again.
	EXPECT_EQ(Output::Count(result.output, "Window is open for 1 seconds"), 2u) << result.output;
	EXPECT_LT(result.output.find("BTN1 DISABLED"), result.output.find("BTN2 ENABLED"));
}

}  // namespace
