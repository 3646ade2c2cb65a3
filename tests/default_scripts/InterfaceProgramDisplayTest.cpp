// The default interface scripts on the real program, driven through its
// window by key and mouse events on the X display of the test run, on the
// synthetic installation: what they print, how the program ends and what
// the window shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/InterfaceRun.h"
#include "support/PortLock.h"
#include "support/PrivateDisplay.h"
#include "support/ReadFile.h"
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

constexpr auto LONG = test::kProgramStepWait;

using test::InterfaceRun;
using test::Output;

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
// last 16 pixels above the bottom, each with a body 284 x 36 pixels at
// (11, 6) in it; a title, when there is one, lies above them.
uint32_t EntryTop(size_t count, size_t index) {
	return HEIGHT - 16 - static_cast<uint32_t>((count - 1 - index) * 70) - 46;
}
// The highlighted entry's label is the only bright text.
size_t BrightPixels(const test::Screenshot& shot, size_t count, size_t index) {
	const uint32_t top = EntryTop(count, index);
	size_t bright = 0;
	for (uint32_t y = top + 6; y < top + 42; y++) {
		for (uint32_t x = WIDTH - 354 + 11; x < WIDTH - 354 + 11 + 284; x++) {
			bright += shot.At(x, y).g > 200;
		}
	}
	return bright;
}
// The list has stopped where it belongs: the line over the first entry
// starts at the list's left edge, not to the right of it.
bool InPlace(const test::Screenshot& shot, size_t count) {
	const uint32_t top = EntryTop(count, 0);
	const auto& edge = shot.At(WIDTH - 354, top);
	const auto& line = shot.At(WIDTH - 354 + 30, top);
	const auto& outside = shot.At(WIDTH - 355, top);
	return edge.r == line.r && edge.g == line.g && edge.b == line.b &&
		(edge.r != outside.r || edge.g != outside.g || edge.b != outside.b);
}
bool ShowsList(const test::Screenshot& shot, size_t count, size_t highlighted) {
	if (!InPlace(shot, count)) {
		return false;
	}
	for (size_t i = 0; i < count; i++) {
		if ((BrightPixels(shot, count, i) > 30) != (i == highlighted)) {
			return false;
		}
	}
	return true;
}
size_t Highlighted(const test::Screenshot& shot, size_t count) {
	size_t best = 0;
	for (size_t i = 1; i < count; i++) {
		if (BrightPixels(shot, count, i) > BrightPixels(shot, count, best)) {
			best = i;
		}
	}
	return best;
}
test::Screenshot WaitForList(const test::XWindow& window, size_t count, size_t highlighted) {
	return window.WaitFor([&](const test::Screenshot& shot) { return ShowsList(shot, count, highlighted); }, LONG,
		"a list of " + std::to_string(count) + " entries with entry " + std::to_string(highlighted) + " highlighted");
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

// Each program on an X server of its own: on the shared one, a window that
// another test maps can leave this program's window showing an old frame
// for good (the software renderer's frames no longer reach it), and the
// test would wait for a picture that never comes.
class InterfaceTest : public ::testing::Test {
protected:
	const test::PrivateDisplay m_display;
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
				// Without a key the menu comes once the logo's time is up.
				// The software renderer may draw no frame of the logo within
				// its second, so only its absence from the menu is checked.
			}
			if (intro) {
				output.WaitFor("mainmenu_show");
			}
			const auto shot = WaitForList(window, 7, 0);
			EXPECT_TRUE(ShowsMenuBackground(shot));
			EXPECT_FALSE(ShowsLogo(shot));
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

// A key, then the list it leads to. The menu draws nothing that moves while
// a list stands still, so whatever differs from the window before the key
// comes from it.
test::Screenshot Press(
	test::XWindow& window, const test::Screenshot& before, const std::string& key, size_t count, size_t highlighted) {
	window.Key(key);
	return window.WaitFor(
		[&](const test::Screenshot& shot) { return !(shot == before) && ShowsList(shot, count, highlighted); }, LONG,
		"the list after " + key + ": " + std::to_string(count) + " entries, entry " + std::to_string(highlighted) +
			" highlighted");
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
		auto shot = WaitForList(window, 7, 0);
		ASSERT_TRUE(ShowsMenuBackground(shot));
		// Start Game, then Customize Random Map, then a small planet.
		shot = Press(window, shot, "Return", 5, 0);
		shot = Press(window, shot, "Down", 5, 1);
		shot = Press(window, shot, "Return", 5, 0);
		shot = Press(window, shot, "Down", 5, 1);
		// Ocean coverage: the first entry is highlighted, the other types
		// are at their defaults.
		shot = Press(window, shot, "Return", 3, 0);
		EXPECT_GT(ShowsPlanet(shot, "S1L1C2.pcx"), 0.9);
		shot = Press(window, shot, "Down", 3, 1);
		shot = Press(window, shot, "Down", 3, 2);
		EXPECT_GT(ShowsPlanet(shot, "S3L1C2.pcx"), 0.9);
		// Erosive forces: the moons follow the highlight.
		shot = Press(window, shot, "Return", 3, 0);
		EXPECT_GT(ShowsMoons(shot, "moon1.pcx"), 0.9);
		shot = Press(window, shot, "Down", 3, 1);
		shot = Press(window, shot, "Down", 3, 2);
		EXPECT_GT(ShowsMoons(shot, "moon3.pcx"), 0.9);
		EXPECT_GT(ShowsPlanet(shot, "S3L1C2.pcx"), 0.9);
		// Back: no moons, the ocean list with its chosen entry highlighted.
		// The ocean list looks like the one it leaves (three entries, the
		// last highlighted), so the wait is for the moons to be gone too.
		window.Key("Escape");
		shot = window.WaitFor(
			[&](const test::Screenshot& shot) {
				return ShowsList(shot, 3, 2) && ShowsMoons(shot, "moon3.pcx") < 0.5;
			},
			LONG, "the ocean list without moons after Escape");
		EXPECT_LT(ShowsMoons(shot, "moon3.pcx"), 0.5);
		EXPECT_LT(ShowsMoons(shot, "moon1.pcx"), 0.5);
		EXPECT_GT(ShowsPlanet(shot, "S3L1C2.pcx"), 0.9);
		// 70-90%, Weak, Average life, Sparse clouds, Talent, standard rules.
		shot = Press(window, shot, "Return", 3, 0);
		shot = Press(window, shot, "Down", 3, 1);
		shot = Press(window, shot, "Down", 3, 2);
		shot = Press(window, shot, "Return", 3, 0);
		shot = Press(window, shot, "Down", 3, 1);
		shot = Press(window, shot, "Return", 3, 0);
		shot = Press(window, shot, "Return", 6, 0);
		shot = Press(window, shot, "Down", 6, 1);
		shot = Press(window, shot, "Down", 6, 2);
		shot = Press(window, shot, "Return", 3, 0);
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
			// Darkened beneath the window.
			const auto dark = synthinstall::DrawPicture("openinga.pcx").GetPixel(PROBE_X, 100);
			window.WaitFor([&](const test::Screenshot& shot) { return shot.At(PROBE_X, 100).b + 4 < dark.b; }, LONG,
				"the error window's blocker");
			window.Key("Escape", { "Control_L" });
			window.Key("Down");
			window.Key("a");
			std::this_thread::sleep_for(1500ms);
			EXPECT_EQ(output.CountOf("closed"), 0u);
			window.Key("Return", { "Control_L" });
			output.WaitFor("shown 2");
			window.Key("Escape");
			output.WaitFor("closed 2");
			// The menu beneath saw none of the keys: its first entry is still
			// highlighted, and Escape now ends the program.
			const auto menu = window.WaitFor(
				[](const test::Screenshot& shot) { return ShowsMenuBackground(shot) && InPlace(shot, 7); }, LONG,
				"the menu again");
			EXPECT_EQ(Highlighted(menu, 7), 0u);
			window.Key("Escape");
		});
	EXPECT_FALSE(result.timed_out);
	EXPECT_EQ(result.exit_code, 0);
	EXPECT_EQ(Output::Count(result.output, "closed 1"), 1u) << result.output;
	EXPECT_EQ(Output::Count(result.output, "closed 2"), 1u) << result.output;
}

// Where the path prompt's Cancel button lies, unless the error covers it.
bool PromptAlone(const test::Screenshot& shot) {
	const auto& p = shot.At(312, 420);
	return p.r > 25 && p.g < 10 && p.b < 10;
}
bool ErrorOnTop(const test::Screenshot& shot) {
	const auto& p = shot.At(312, 420);
	return p.r < 20 && p.g > 5 && p.b > p.r;
}

// Without an installation the path is asked for: a wrong one (here the
// empty one) is asked for again under an error that names it, whose OK
// leaves the prompt; Cancel ends the program and nothing is stored.
TEST_F(InterfaceTest, PathPromptAsksAgainAfterAWrongPath) {
	const auto prompt_alone = PromptAlone;
	const auto error_on_top = ErrorOnTop;
	InterfaceRun run(OBSERVER);
	const auto result = run.Start({}, [&](test::XWindow& window, Output& output) {
		output.WaitFor("observer ready");
		window.WaitFor(prompt_alone, LONG, "the path prompt");
		window.Key("Return");
		window.WaitFor(error_on_top, LONG, "the error over the prompt");
		window.Key("Return");
		window.WaitFor(prompt_alone, LONG, "the prompt again");
		window.Key("Escape");
	});
	EXPECT_FALSE(result.timed_out);
	EXPECT_EQ(result.exit_code, 0);
	EXPECT_EQ(result.output.find("mainmenu_show"), std::string::npos);
	EXPECT_FALSE(fs::exists(run.Dir().Join("prefix/config.yml")));
}

// A path typed into the prompt is taken: after a wrong one, the prompt
// comes back holding it, and mending it there leads on to the main menu,
// with the path stored.
TEST_F(InterfaceTest, PathPromptTakesATypedPath) {
	const std::string path = m_install.GetDirectory();
	InterfaceRun run(OBSERVER);
	const auto result = run.Start({ "--skipintro" }, [&](test::XWindow& window, Output& output) {
		output.WaitFor("observer ready");
		window.WaitFor(PromptAlone, LONG, "the path prompt");
		window.Type(path + "/x");
		window.Key("Return");
		window.WaitFor(ErrorOnTop, LONG, "the error over the prompt");
		window.Key("Return");
		window.WaitFor(PromptAlone, LONG, "the prompt again");
		window.Key("BackSpace");
		window.Key("BackSpace");
		window.Key("Return");
		output.WaitFor("mainmenu_show");
		WaitForList(window, 7, 0);
		window.Key("Escape");
	});
	EXPECT_FALSE(result.timed_out);
	EXPECT_EQ(result.exit_code, 0);
	EXPECT_EQ(Output::Count(result.output, "mainmenu_show"), 1u) << result.output;
	EXPECT_EQ(run.Dir().ReadFile("prefix/config.yml"), "nebupath: " + path + "\r\n");
}

// The lines of a program's output, without their line breaks.
std::vector<std::string> LinesOf(const std::string& output) {
	std::vector<std::string> lines;
	size_t begin = 0;
	while (begin < output.size()) {
		size_t end = output.find('\n', begin);
		if (end == std::string::npos) {
			end = output.size();
		}
		lines.push_back(output.substr(begin, end - begin));
		begin = end + 1;
	}
	return lines;
}

// What the UI demo printed, without the positions of its print calls.
std::vector<std::string> DemoLines(const std::string& output) {
	const std::string mark = "uidemo.trv.js:";
	std::vector<std::string> lines;
	for (const auto& line : LinesOf(output)) {
		const size_t at = line.find(mark);
		const size_t close = line.find("] ", at);
		if (at != std::string::npos && close != std::string::npos) {
			lines.push_back(line.substr(close + 2));
		}
	}
	return lines;
}

// How much greener than red a patch under the created squares of the demo
// is: each square lies translucent over the ones before.
double CreatedGreen(const test::Screenshot& shot) {
	int sum = 0;
	for (uint32_t y = 255; y < 275; y++) {
		for (uint32_t x = 410; x < 430; x++) {
			sum += shot.At(x, y).g - shot.At(x, y).r;
		}
	}
	return sum / 400.0;
}

// The demo runs without an installation: its button group, its window
// (closed and shown again, counting from one anew), creating and removing
// more than was created, and Escape.
TEST_F(InterfaceTest, UiDemoButtonsWindowAndCreatedSquares) {
	InterfaceRun run("#main((torvin) => {\n\t#print('observer ready');\n});\n");
	const auto result = run.Start({ "--mainscript", "uidemo" }, [](test::XWindow& window, Output& output) {
		output.WaitFor("observer ready");
		// Clicks go where the elements are once laid out and drawn: the
		// first button of the group is on (white) from the start.
		window.WaitFor(
			[](const test::Screenshot& shot) {
				const auto& p = shot.At(158, 97);
				return p.r > 240 && p.g > 240 && p.b > 240;
			},
			LONG, "the button group");
		window.Click(219, 105);
		output.WaitFor("BTN2 ENABLED");
		window.Click(263, 105);
		output.WaitFor("BTN3 ENABLED");
		for (size_t shown = 1; shown <= 2; shown++) {
			window.Click(574, 638);
			output.WaitFor("Window is open for 1 seconds", shown);
			window.Click(602, 459);
			output.WaitFor("Window is closed", shown);
			// Its timer went with it.
			const size_t ticks = output.CountOf("Window is open for");
			std::this_thread::sleep_for(1500ms);
			EXPECT_EQ(output.CountOf("Window is open for"), ticks);
		}
		const auto before = window.Capture();
		double green = CreatedGreen(before);
		for (int i = 0; i < 3; i++) {
			window.Click(322, 155);
			green = CreatedGreen(window.WaitFor(
				[&](const test::Screenshot& shot) { return CreatedGreen(shot) > green + 2; }, LONG,
				"one more created square"));
		}
		for (int i = 0; i < 3; i++) {
			window.Click(472, 155);
			green = CreatedGreen(window.WaitFor(
				[&](const test::Screenshot& shot) { return CreatedGreen(shot) < green - 2; }, LONG,
				"one created square less"));
		}
		EXPECT_NEAR(CreatedGreen(window.Capture()), CreatedGreen(before), 0.5);
		// One more than there are.
		window.Click(472, 155);
		std::this_thread::sleep_for(1000ms);
		window.Key("Escape");
	});
	EXPECT_FALSE(result.timed_out);
	EXPECT_EQ(result.exit_code, 0) << result.output;
	// Each showing counts its seconds from one until it is closed.
	std::vector<std::string> lines = DemoLines(result.output);
	std::vector<std::string> expected = { "BTN1 DISABLED", "BTN2 ENABLED", "BTN2 DISABLED", "BTN3 ENABLED" };
	for (int shown = 0; shown < 2; shown++) {
		expected.push_back("Window opened");
		// However many seconds passed before the click on CLOSE arrived.
		int second = 1;
		do {
			expected.push_back("Window is open for " + std::to_string(second++) + " seconds");
		} while (expected.size() < lines.size() && lines[expected.size()] != "Window is closed");
		expected.push_back("Window is closed");
	}
	EXPECT_EQ(lines, expected) << result.output;
}

// What the quick start's game reports: each turn's year and how many bases
// the world script gave the player.
const std::string QUICKSTART_OBSERVER = R"(
#main((torvin) => {
	let game = torvin.game;
	game.on('turn', (e) => {
		#print('turn', e.year, 'bases', #sizeof(game.get_bm().get_bases()));
	});
});
)";

// The quick start skips the menus: the default game scripts set the game up,
// its world script places the player's base, the first turn starts and the
// window shows the map, drawn from the installation's terrain: the loader's
// dark screen gives way to many colours. The program ends cleanly when told
// to.
TEST_F(InterfaceTest, QuickStartReachesARunningGame) {
	InterfaceRun run(QUICKSTART_OBSERVER);
	size_t colours = 0;
	const auto result = run.Start({ "--nebupath", m_install.GetDirectory(), "--quickstart", "--quickstart-mapsize",
									  "40x20", "--quickstart-faction", "GAIANS" },
		[&](test::XWindow& window, Output& output) {
			output.WaitFor("turn 2101 bases 1");
			const auto shot = window.WaitFor(
				[&](const test::Screenshot& shot) {
					std::set<uint32_t> seen;
					for (uint32_t y = HEIGHT / 4; y < HEIGHT * 3 / 4; y += 3) {
						for (uint32_t x = WIDTH / 4; x < WIDTH * 3 / 4; x += 3) {
							const auto& p = shot.At(x, y);
							seen.insert((uint32_t(p.r) << 16) | (uint32_t(p.g) << 8) | p.b);
						}
					}
					colours = seen.size();
					return colours > 200;
				},
				LONG, "the map");
			EXPECT_FALSE(ShowsMenuBackground(shot));
			kill(run.Pid(), SIGTERM);
		});
	EXPECT_FALSE(result.timed_out);
	EXPECT_EQ(result.exit_code, 0) << result.output;
	EXPECT_EQ(Output::Count(result.output, "turn 2101 bases 1"), 1u) << result.output;
	EXPECT_GT(colours, 200u);
}

// A quick-start faction that the game scripts did not add ends the program
// with the factions there are.
TEST_F(InterfaceTest, QuickStartWithAnUnknownFactionFails) {
	test::TempDir dir;
	test::ProgramRun run = { TORVIN_PROGRAM,
		{ "--windowed", "--prefix", dir.Join("prefix"), "--nebupath", m_install.GetDirectory(), "--quickstart",
			"--quickstart-faction", "believers" },
		{ { "APPDATA", dir.Path() } }, dir.Path() };
	run.timeout_seconds = 240;
	const auto result = test::RunProgram(run);
	EXPECT_FALSE(result.timed_out);
	EXPECT_EQ(result.exit_code, 1);
	EXPECT_EQ(result.output,
		"Faction \"believers\" does not exist. Available factions: GAIANS HIVE UNIVERSITY MORGANITES SPARTANS "
		"BELIEVERS PEACEKEEPERS CONSCIOUSNESS PIRATES DRONES ANGELS PLANETCULT CARETAKERS USURPERS\n");
}


// What the played game reports: each turn with where the selected unit
// stands, the turn statuses, the selections (a selected unit with the first
// neighbour it can walk onto at full cost, land without fungus or river)
// and the production of each selected or updated base.
const std::string PLAY_OBSERVER = R"(
#main((torvin) => {
	let game = torvin.game;
	let unit_id = null;
	let where = (unit) => {
		let tile = unit.get_tile();
		return #to_string(tile.x) + ' ' + #to_string(tile.y);
	};
	game.on('turn', (e) => {
		let at = 'none';
		if (unit_id != null) {
			at = where(game.get_um().get_unit(unit_id));
		}
		#print('turn', e.year, 'unit at', at);
	});
	game.on('turn_status', (e) => {
		#print('turn_status', e.status);
	});
	game.on('unit_select', (e) => {
		unit_id = e.unit.id;
		let tile = e.unit.get_tile();
		let free = 'none';
		for (d of ['W', 'NW', 'N', 'NE', 'E', 'SE', 'S', 'SW']) {
			let next = tile['get_' + d]();
			if (free == 'none' && next.is_land && !next.features.xenofungus && !next.features.river) {
				free = d;
			}
		}
		#print('unit_select', where(e.unit), 'free', free);
	});
	game.on('tile_select', (e) => {
		#print('tile_select', e.tile.x, e.tile.y);
	});
	game.on('base_select', (e) => {
		#print('base_select', e.base.get_production().id);
	});
	game.on('update_base', (e) => {
		#print('update_base', e.base.get_production().id);
	});
});
)";

// The rest of the last line holding the marker, after it.
std::string After(const std::string& output, const std::string& marker) {
	const size_t at = output.rfind(marker);
	if (at == std::string::npos) {
		return "";
	}
	const size_t from = at + marker.size();
	return output.substr(from, output.find('\n', from) - from);
}

// Pixels of the pink worms picture in the lower left corner: the object
// preview of the game's bottom bar, or the production box of the base
// screen's bar over it.
size_t WormsInTheCorner(const test::Screenshot& shot) {
	size_t pink = 0;
	for (uint32_t y = 580; y < 670; y++) {
		for (uint32_t x = 10; x < 130; x++) {
			const auto& p = shot.At(x, y);
			pink += p.r > 180 && p.b > 150 && p.g + 40 < p.r;
		}
	}
	return pink;
}
// The top edge of the base screen's button row, where the popup stands
// once it has slid in (top 41 over the 552 pixels above the bar).
bool BaseScreenButtonsShown(const test::Screenshot& shot) {
	const auto& p = shot.At(512, 47);
	return p.r > 200 && p.g > 100 && p.g < 170 && p.b < 60;
}
// The share of sample points of a region that differ from another picture.
double Changed(const test::Screenshot& before, const test::Screenshot& after, uint32_t x1, uint32_t y1, uint32_t x2,
	uint32_t y2) {
	size_t changed = 0, counted = 0;
	for (uint32_t y = y1; y < y2; y += 5) {
		for (uint32_t x = x1; x < x2; x += 5) {
			counted++;
			const auto& a = before.At(x, y);
			const auto& b = after.At(x, y);
			changed += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 12;
		}
	}
	return static_cast<double>(changed) / static_cast<double>(counted);
}

// Directions as the observer names them, the keys that move that way and
// the offsets of the neighbour there.
struct Direction {
	const char* name;
	const char* key;
	int dx, dy;
};
constexpr Direction DIRECTIONS[] = { { "W", "Left", -2, 0 }, { "NW", "Home", -1, -1 }, { "N", "Up", 0, -2 },
	{ "NE", "Prior", 1, -1 }, { "E", "Right", 2, 0 }, { "SE", "Next", 1, 1 }, { "S", "Down", 0, 2 },
	{ "SW", "End", -1, 1 } };

// A whole game by input alone, on a fixed seed: the quick start's map,
// a click away from the unit and the key to the next unit select it again,
// a direction key walks it off its base, the opposite key brings the
// selection back to the base, whose item in the objects list opens the base
// screen; there the production box opens the choice, where a second click
// on the worms makes them the production, and Escape closes the screen. The
// turn button ends the finished turn at once; the next turn, with the unit
// rested, it asks first and Enter answers yes. Escape and Enter at the quit
// question end the program.
TEST_F(InterfaceTest, AGameIsPlayedByInput) {
	InterfaceRun run(PLAY_OBSERVER);
	std::string home;
	std::string moved;
	const auto result = run.Start({ "--nebupath", m_install.GetDirectory(), "--quickstart", "--quickstart-mapsize",
									  "40x20", "--quickstart-faction", "GAIANS", "--quickstart-seed", "1:2:3:4" },
		[&](test::XWindow& window, Output& output) {
			output.WaitFor("turn 2101 unit at none");
			output.WaitFor("unit_select");
			window.WaitFor([](const test::Screenshot& shot) { return WormsInTheCorner(shot) > 500; }, LONG,
				"the selected unit's preview");

			// Selecting: an empty tile, then the next unit.
			window.Click(150, 100);
			output.WaitFor("tile_select", 2);
			window.WaitFor([](const test::Screenshot& shot) { return WormsInTheCorner(shot) == 0; }, LONG,
				"no unit preview");
			window.Key("Tab");
			output.WaitFor("unit_select", 2);
			window.WaitFor([](const test::Screenshot& shot) { return WormsInTheCorner(shot) > 500; }, LONG,
				"the unit's preview again");

			// Walking off the base, at full cost: the turn is done.
			std::string selected = output.Text();
			std::istringstream in(After(selected, "unit_select "));
			int x = -1, y = -1;
			std::string free, way;
			in >> x >> y >> free >> way;
			ASSERT_EQ(free, "free");
			size_t d = 0;
			while (d < 8 && way != DIRECTIONS[d].name) {
				d++;
			}
			ASSERT_LT(d, 8u) << "no land around " << x << " " << y;
			home = std::to_string(x) + " " + std::to_string(y);
			moved = std::to_string((x + DIRECTIONS[d].dx + 40) % 40) + " " + std::to_string(y + DIRECTIONS[d].dy);
			window.Key(DIRECTIONS[d].key);
			output.WaitFor("turn_status turn_complete");
			// Once the move has ended, the selection stands on its tile; a key
			// pressed before that would be lost.
			output.WaitFor("tile_select " + moved);
			window.Key(DIRECTIONS[(d + 4) % 8].key);
			output.WaitFor("tile_select " + home);

			// The base screen from the objects list, its first item.
			window.Click(280, 730);
			output.WaitFor("base_select STOCKPILE_ENERGY");
			auto shot = window.WaitFor(BaseScreenButtonsShown, LONG, "the base screen in place");
			EXPECT_EQ(WormsInTheCorner(shot), 0u);
			// The production box opens the choice in place of the panels;
			// the worms are its first item.
			window.Click(70, 640);
			window.WaitFor([](const test::Screenshot& shot) { return !BaseScreenButtonsShown(shot); }, LONG,
				"the production choice");
			window.Click(241, 99);
			window.Click(241, 99);
			output.WaitFor("update_base MIND_WORMS");
			window.WaitFor([](const test::Screenshot& shot) {
				return BaseScreenButtonsShown(shot) && WormsInTheCorner(shot) > 500;
			}, LONG, "the worms in the production box");
			window.Key("Escape");
			window.WaitFor([](const test::Screenshot& shot) { return !BaseScreenButtonsShown(shot); }, LONG,
				"the base screen gone");

			// The finished turn ends at once.
			window.Click(899, 584);
			output.WaitFor("turn 2102");
			output.WaitFor("turn_status active", 2);
			output.WaitFor("unit_select", 3);
			// With moves left the end of the turn is asked for first.
			auto before = window.Capture();
			window.Click(899, 584);
			window.WaitFor([&](const test::Screenshot& shot) { return Changed(before, shot, 270, 250, 750, 330) > 0.9; },
				LONG, "the end-of-turn question");
			EXPECT_EQ(output.CountOf("turn 2103"), 0u);
			window.Key("Return");
			output.WaitFor("turn 2103");
			// The quit question, answered yes.
			before = window.Capture();
			window.Key("Escape");
			window.WaitFor([&](const test::Screenshot& shot) { return Changed(before, shot, 190, 220, 830, 360) > 0.9; },
				LONG, "the quit question");
			window.Key("Return");
		});
	EXPECT_FALSE(result.timed_out);
	EXPECT_EQ(result.exit_code, 0) << result.output;
	ASSERT_FALSE(moved.empty()) << result.output;
	EXPECT_NE(moved, home);
	EXPECT_EQ(Output::Count(result.output, "turn 2102 unit at " + moved + "\n"), 1u) << result.output;
	EXPECT_EQ(Output::Count(result.output, "turn 2103 unit at " + moved + "\n"), 1u) << result.output;
	EXPECT_EQ(Output::Count(result.output, "update_base MIND_WORMS\n"), 1u) << result.output;
	EXPECT_EQ(Output::Count(result.output, "turn 2104"), 0u) << result.output;
}



// What the observer of a multiplayer run printed with this mark, in order,
// without the positions of the print calls.
std::vector<std::string> Marked(const std::string& output, const std::string& mark) {
	std::vector<std::string> lines;
	for (const auto& line : LinesOf(output)) {
		const size_t at = line.find("] " + mark);
		if (at != std::string::npos) {
			lines.push_back(line.substr(at + 2));
		}
	}
	return lines;
}

// One program of a multiplayer run, on a thread of its own from its start
// to its end; a program still running when the seat goes is killed.
class Seat {
public:
	// `files` are written into the program's directory first, by path and
	// text (a changed default script, say).
	Seat(const std::string& mod_script, const std::vector<std::string>& args,
		const std::map<std::string, std::string>& files = {})
		: m_run(mod_script) {
		for (const auto& [path, text] : files) {
			m_run.Dir().WriteFile(path, text);
		}
		auto run = m_run.Program(args);
		// Seats are raised in turn: a click right after the raise gave the
		// window the keyboard must not be dropped, as SDL drops one that
		// comes within a few milliseconds of the focus.
		run.env.emplace_back("SDL_MOUSE_FOCUS_CLICKTHROUGH", "1");
		// A whole game of two programs on a loaded machine takes minutes;
		// the test run as a whole is given ten.
		run.timeout_seconds = 540;
		run.on_output = [this](const std::string& piece) { m_output.Append(piece); };
		run.on_started = [this](int pid) { m_pid.store(pid); };
		m_thread = std::thread([this, run] { m_result = test::RunProgram(run); });
	}
	~Seat() {
		// What went wrong shows in what the programs printed.
		if (std::uncaught_exceptions() || ::testing::Test::HasFailure()) {
			std::cerr << "The program printed:\n" << m_output.Text() << "\n";
		}
		if (m_thread.joinable()) {
			if (const int pid = m_pid.load(); pid && !test::HasEnded(pid)) {
				kill(pid, SIGKILL);
			}
			m_thread.join();
		}
	}
	test::XWindow& Window() {
		if (!m_window) {
			const auto until = std::chrono::steady_clock::now() + LONG;
			while (!m_pid.load() && std::chrono::steady_clock::now() < until) {
				std::this_thread::sleep_for(10ms);
			}
			m_window = test::XWindow::Find(m_pid.load(), LONG);
		}
		return *m_window;
	}
	Output& Out() { return m_output; }
	int Pid() const { return m_pid.load(); }
	// Waits for the program's end.
	const test::ProgramResult& Result() {
		if (m_thread.joinable()) {
			m_thread.join();
		}
		return m_result;
	}

private:
	InterfaceRun m_run;
	Output m_output;
	std::atomic<int> m_pid{ 0 };
	std::unique_ptr<test::XWindow> m_window;
	test::ProgramResult m_result{ -1, "" };
	std::thread m_thread;
};

// Both sides print the lobby's chat (the lobby does), the settings the game
// reports, the errors shown, the turn statuses, each selection of a unit
// with a neighbour it can walk onto at full cost, each turn's year with
// every unit and where it stands, every move of a unit known since the turn
// began, and each base whenever its owner, tile or size change.
const std::string MULTIPLAYER_OBSERVER = R"(
#main((torvin) => {
	#print('observer ready');
	torvin.on('mainmenu_show', (e) => {
		#print('mainmenu_show');
	});
	torvin.ui.on('error', (e) => {
		#print('error', e.error);
	});
	torvin.ui.on('error_popup', (e) => {
		#print('error popup', e.text);
	});
	let game = torvin.game;
	game.on('error', (e) => {
		#print('game error', e.error);
	});
	let units = [];
	let places = {};
	let place = (object) => {
		let tile = object.get_tile();
		return #to_string(tile.x) + ' ' + #to_string(tile.y);
	};
	game.on('game_settings', (e) => {
		for (pair of e.settings) {
			#print('settings', pair[0], pair[1]);
		}
	});
	game.on('turn_status', (e) => {
		#print('turn_status', e.status);
	});
	// What the interface's minimap and objects list follow on every seat.
	game.on('turn_advance', (e) => {
		#print('turn_advance', e.year);
	});
	// A neighbour of the unit's kind of surface without units, fungus or
	// river (a move there costs the whole point), else any of its kind
	// without units.
	game.on('unit_select', (e) => {
		let unit = e.unit;
		let tile = unit.get_tile();
		let plain = 'none';
		let any = 'none';
		for (d of ['N', 'NE', 'E', 'SE', 'S', 'SW', 'W', 'NW']) {
			let next = tile['get_' + d]();
			if (next.is_land == unit.is_land && #is_empty(next.get_units())) {
				if (any == 'none') {
					any = d;
				}
				if (plain == 'none' && !next.features.xenofungus && !next.features.river) {
					plain = d;
				}
			}
		}
		if (plain == 'none') {
			plain = any;
		}
		#print('select', unit.id, 'at', place(unit), 'free', plain);
	});
	// Each turn's units are looked for until there are some: the world's
	// may come after its first turn begins.
	let year = 0;
	let listed = false;
	let list_units = () => {
		let tm = game.get_tm();
		units = [];
		places = {};
		let y = 0;
		while (y < tm.get_map_height()) {
			let x = y % 2;
			while (x < tm.get_map_width()) {
				for (unit of tm.get_tile(x, y).get_units()) {
					units :+ unit;
				}
				x += 2;
			}
			y++;
		}
		if (!#is_empty(units)) {
			listed = true;
			for (unit of units) {
				let key = #to_string(unit.id);
				places[key] = place(unit);
				#print('unit', year, unit.id, 'owner', unit.owner, 'at', place(unit));
			}
			#print('listed', year);
		}
	};
	let bases = {};
	let describe = (base) => {
		let owner = base.get_owner();
		let id = 'none';
		if (#is_defined(owner)) {
			id = #to_string(owner.id);
		}
		return 'owner ' + id + ' at ' + place(base) + ' size ' + #to_string(base.get_size());
	};
	// The game's turn event reaches the host's scripts alone: each side
	// looks at its game's year instead, from the start of its game until
	// it is back in the menu (its units then go; what a look at them throws
	// meanwhile is of no interest).
	let started = false;
	game.on('start', (e) => {
		started = true;
	});
	torvin.on('mainmenu_show', (e) => {
		started = false;
		units = [];
		bases = {};
	});
	#async(300, () => {
		if (!started) {
			return true;
		}
		try {
			if (game.get_year() != year) {
				year = game.get_year();
				listed = false;
				units = [];
				#print('turn', year, 'local', game.get_player().id);
			}
			if (!listed) {
				list_units();
			}
			for (unit of units) {
				let now = place(unit);
				let key = #to_string(unit.id);
				if (now != places[key]) {
					places[key] = now;
					#print('moved', unit.id, 'owner', unit.owner, 'to', now);
				}
			}
			for (base of game.get_bm().get_bases()) {
				let key = #to_string(base.id);
				let now = describe(base);
				if (!#is_defined(bases[key]) || bases[key] != now) {
					bases[key] = now;
					#print('base', base.id, now);
				}
			}
		} catch {
			: (e) => {}
		};
		return true;
	});
});
)";

// A modified client's handler of the production choice: it takes any id
// and changes nothing on its own side, so whatever it sends reaches the
// host unchecked; it says when the host's refusal makes it roll back.
const std::string LAX_PRODUCTION = R"(
return {
	validate: (e) => {},
	apply: (e) => {
		return {};
	},
	rollback: (e) => {
		#print('the host refused it');
	}
};
)";

// The default handler of the production choice, moved beside a handler
// that prints what it refuses and each production it applies: a seat that
// applied a refused one would tell.
std::map<std::string, std::string> PrintingProduction() {
	const std::string dir = "TORVIN_data/default/game/event/";
	return {
		{ dir + "set_base_production_default.trv.js",
			test::ReadFile(std::string(TORVIN_SOURCE_DIR) + "/data/" + dir + "set_base_production.trv.js") },
		{ dir + "set_base_production.trv.js", R"(
let handler = #include('set_base_production_default');
return {
	validate: (e) => {
		let refused = handler.validate(e);
		if (#is_defined(refused)) {
			#print('refused production', e.data.id, refused);
		}
		return refused;
	},
	apply: (e) => {
		#print('applying production', e.data.id);
		return handler.apply(e);
	},
	rollback: (e) => {
		handler.rollback(e);
	}
};
)" },
	};
}

// The modified client's observer also sends, once a base of its own shows,
// a production that is no base's choice.
const std::string BAD_CLIENT_OBSERVER = MULTIPLAYER_OBSERVER + R"(
#main((torvin) => {
	let game = torvin.game;
	let sent = false;
	#async(300, () => {
		if (sent) {
			return true;
		}
		try {
			let local = game.get_player().id;
			for (base of game.get_bm().get_bases()) {
				let owner = base.get_owner();
				if (!sent && #is_defined(owner) && owner.id == local) {
					sent = true;
					game.event('set_base_production', { base: base, id: 'NO_SUCH_CHOICE' });
					#print('sent a refused event');
				}
			}
		} catch {
			: (e) => {}
		};
		return true;
	});
});
)";

// Where the lobby's elements are in a 1024 x 768 window.
constexpr int ADDRESS_X = 580, ADDRESS_Y = 368;
constexpr int NAME_X = 580, NAME_Y = 395;
constexpr int CHAT_INPUT_X = 661, CHAT_INPUT_Y = 456;
constexpr int READY_X = 541, READY_Y = 300;
constexpr int PLANET_SIZE_X = 334, PLANET_SIZE_Y = 269;
constexpr int TINY_PLANET_X = 334, TINY_PLANET_Y = 290;
constexpr int OCEAN_X = 334, OCEAN_Y = 297;
// The tiny planet's width, across which the map wraps.
constexpr int TINY_WIDTH = 68;

// The units that the observer last listed for a year, each as "id owner
// at x y".
std::vector<std::string> UnitsOf(const std::string& output, const std::string& year) {
	std::vector<std::string> units;
	for (const auto& line : Marked(output, "unit " + year + " ")) {
		units.push_back(line.substr(std::string("unit " + year + " ").size()));
	}
	return units;
}

// Each base as the observer last described it, by id.
std::map<std::string, std::string> BasesOf(const std::string& output) {
	std::map<std::string, std::string> bases;
	for (const auto& line : Marked(output, "base ")) {
		const size_t id_end = line.find(' ', 5);
		bases[line.substr(5, id_end - 5)] = line.substr(id_end + 1);
	}
	return bases;
}

bool ShowsMap(const test::Screenshot& shot) {
	std::set<uint32_t> seen;
	for (uint32_t y = HEIGHT / 4; y < HEIGHT * 3 / 4; y += 3) {
		for (uint32_t x = WIDTH / 4; x < WIDTH * 3 / 4; x += 3) {
			const auto& p = shot.At(x, y);
			seen.insert((uint32_t(p.r) << 16) | (uint32_t(p.g) << 8) | p.b);
		}
	}
	return seen.size() > 200;
}

// The top edge of the frame of a centred window of this height, as the
// menu's windows and the error window draw it: a line on both sides of a
// centred title, where one pixel of the map may happen to share its colour.
bool ShowsWindow(const test::Screenshot& shot, uint32_t height) {
	const uint32_t top = (HEIGHT - height) / 2;
	const synthinstall::Rgb frame = { 73, 108, 61 };
	if (shot.width != WIDTH) {
		return false;
	}
	for (const int offset : { -100, -80, -60, 60, 80, 100 }) {
		const uint32_t x = WIDTH / 2 + offset;
		if (!Near(shot.At(x, top), frame, 12) || Near(shot.At(x, top - 1), frame, 12)) {
			return false;
		}
	}
	return true;
}
constexpr uint32_t ERROR_HEIGHT = 120;

// A window of the menu's window view, found by the top edge of its frame:
// its windows are centred, and those of the multiplayer steps differ in
// height.
void WaitForWindow(const test::XWindow& window, uint32_t height) {
	window.WaitFor([&](const test::Screenshot& shot) { return ShowsWindow(shot, height); }, LONG,
		"a window " + std::to_string(height) + " pixels high");
}

// Waits for the condition on what the programs printed, checked whenever
// one of them prints; throws with both outputs when it does not come true.
void WaitUntil(Seat& a, Seat& b, const std::function<bool()>& condition, const std::string& what) {
	const auto until = std::chrono::steady_clock::now() + LONG;
	while (!condition()) {
		if (std::chrono::steady_clock::now() > until) {
			throw std::runtime_error("not in time: " + what + "; the programs printed:\n" + a.Out().Text() +
				"\n---\n" + b.Out().Text());
		}
		a.Out().WaitForChange(100ms);
	}
}

// The turn button, in the minimap section of the bottom bar.
constexpr int TURN_BUTTON_X = 899, TURN_BUTTON_Y = 584;

// A popup of the game stands over the map: both questions' windows reach
// down behind the bottom bar, plain below their bodies, where the map
// shows thousands of colours.
bool ShowsGamePopup(const test::Screenshot& shot) {
	std::set<uint32_t> seen;
	for (uint32_t y = 400; y < 510; y += 3) {
		for (uint32_t x = 270; x < 750; x += 3) {
			const auto& p = shot.At(x, y);
			seen.insert((uint32_t(p.r) << 16) | (uint32_t(p.g) << 8) | p.b);
		}
	}
	return seen.size() < 20;
}

// Ends the seat's turn with its turn button, its units unmoved: while they
// can still move the button asks first, and Enter answers yes. The seat's
// own status turns to waiting for the others.
void EndTurnByButton(Seat& seat) {
	auto& window = seat.Window();
	window.Raise();
	const size_t waiting = seat.Out().CountOf("] turn_status waiting_for_players");
	const bool asks = After(seat.Out().Text(), "] turn_status ") == "active";
	window.WaitFor(ShowsMap, LONG, "the map");
	window.Click(TURN_BUTTON_X, TURN_BUTTON_Y);
	if (asks) {
		window.WaitFor(ShowsGamePopup, LONG, "the end-of-turn question");
		window.Key("Return");
	}
	seat.Out().WaitFor("] turn_status waiting_for_players", waiting + 1);
}

// Plays the seat's turn by keys: the direction key that walks the seat's
// unit onto the free neighbour its selection named, once that selection
// was printed; Space then skips whatever moves the unit has left, and
// Enter ends the finished turn. Both programs must see the unit arrive;
// returns the tile it walked to, as "x y". A unit that the world put where
// it has no free neighbour stays, and the turn button ends the turn.
std::string PlayTurn(Seat& seat, Seat& other, const std::string& unit) {
	auto& window = seat.Window();
	window.Raise();
	seat.Out().WaitFor("] select " + unit + " at ");
	const size_t completed = seat.Out().CountOf("] turn_status turn_complete");
	std::istringstream in(After(seat.Out().Text(), "] select " + unit + " at "));
	int x = -1, y = -1;
	std::string free, way;
	in >> x >> y >> free >> way;
	size_t d = 0;
	while (d < 8 && way != DIRECTIONS[d].name) {
		d++;
	}
	if (d == 8) {
		EXPECT_EQ(way, "none") << seat.Out().Text();
		EndTurnByButton(seat);
		return std::to_string(x) + " " + std::to_string(y);
	}
	const std::string to = std::to_string((x + DIRECTIONS[d].dx + TINY_WIDTH) % TINY_WIDTH) + " " +
		std::to_string(y + DIRECTIONS[d].dy);
	window.Key(DIRECTIONS[d].key);
	for (auto* side : { &seat, &other }) {
		side->Out().WaitFor("] moved " + unit + " owner ");
		const std::string moved = After(side->Out().Text(), "] moved " + unit + " owner ");
		EXPECT_EQ(moved.substr(moved.find(" to ") + 4), to) << side->Out().Text();
	}
	// A move at full cost leaves no moves, which finishes the turn; moves
	// left after a cheaper one are skipped.
	if (!seat.Out().Printed("] turn_status turn_complete", completed + 1, 10s)) {
		window.Key("space");
		seat.Out().WaitFor("] turn_status turn_complete", completed + 1);
	}
	// Enter ends the finished turn once the interface knows it is finished,
	// which may be a moment after the scripts hear it.
	const size_t statuses = seat.Out().CountOf("] turn_status ");
	do {
		window.Key("Return");
	} while (!seat.Out().Printed("] turn_status ", statuses + 1, 10s));
	return to;
}

// The pixels of a part of the window, rows from the top, right and bottom
// exclusive.
std::vector<uint8_t> Part(const test::Screenshot& shot, uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2) {
	std::vector<uint8_t> part;
	for (uint32_t y = y1; y < y2; y++) {
		for (uint32_t x = x1; x < x2; x++) {
			const auto& p = shot.At(x, y);
			part.insert(part.end(), { p.r, p.g, p.b });
		}
	}
	return part;
}
// The minimap section's "Mission Year" line.
std::vector<uint8_t> YearLine(const test::Screenshot& shot) {
	return Part(shot, 786, 726, 900, 742);
}
// What of the in-game interface stands still while a turn runs: the MENU
// button of the bottom bar, the top edge of the objects list's frame, and
// the minimap's year line.
std::vector<uint8_t> StillInterface(const test::Screenshot& shot) {
	auto still = Part(shot, 11, 532, 117, 546);
	const auto list = Part(shot, 245, 703, 766, 706);
	const auto year = YearLine(shot);
	still.insert(still.end(), list.begin(), list.end());
	still.insert(still.end(), year.begin(), year.end());
	return still;
}

// The year line of the seat's minimap, on top of the others.
std::vector<uint8_t> ShownYear(Seat& seat) {
	seat.Window().Raise();
	return YearLine(seat.Window().WaitFor(ShowsMap, LONG, "the map"));
}

// Once every seat has heard of the turn's advance, the host's minimap shows
// another year line than `before` (the one it showed before the turn ended),
// and each guest's shows the host's. Compared anew until they do, since a
// capture right after the advance may hold a frame drawn before it.
void ExpectTheHostsYear(
	Seat& host, const std::vector<Seat*>& guests, const std::string& year, const std::vector<uint8_t>& before) {
	host.Out().WaitFor("] turn_advance " + year);
	const auto until = std::chrono::steady_clock::now() + LONG;
	while (ShownYear(host) == before) {
		if (std::chrono::steady_clock::now() > until) {
			throw std::runtime_error("the host's minimap still showed the year before " + year);
		}
	}
	for (auto* guest : guests) {
		guest->Out().WaitFor("] turn_advance " + year);
		while (ShownYear(host) != ShownYear(*guest)) {
			if (std::chrono::steady_clock::now() > until) {
				throw std::runtime_error("a guest's minimap never showed the host's year " + year);
			}
		}
	}
}

// Escape asks whether to quit, and Enter answers yes.
void Quit(Seat& seat) {
	auto& window = seat.Window();
	window.Raise();
	window.WaitFor(ShowsMap, LONG, "the map");
	window.Key("Escape");
	window.WaitFor(ShowsGamePopup, LONG, "the quit question");
	window.Key("Return");
}

// Two programs on this machine: one hosts from the command line, the other
// joins through the menu. The chat and the settings travel, everyone ready
// starts the game on both, a turn played on each side shows the same units
// on the same tiles and the same bases on both; two more turns, ended with
// the units unmoved by either side first, reach both, minimaps and all; the
// host quitting brings the other back to its menu, whose quick start then
// plays a game of its own on the whole interface.
// A suite of its own: it runs beside the others, its programs on an X
// server of its own, where raising their windows in turn hides no other
// test's. They take fifteen steps a second, enough for what the waits look
// for, so that three of them at once cost little.
class MultiplayerTest : public InterfaceTest {
protected:
	// One game of the two programs; `world_failed` tells that the host's
	// world found no place for a starting base.
	void PlayTogether(bool& world_failed);
	// One game of three programs, likewise.
	void PlayThree(bool& world_failed);
	// Plays the game once, on the port and an X server of its own. The
	// default world's search for a starting base goes on down to tiles 2
	// from the others, which a tiny planet has for two or three players
	// whatever its seed: a host that finds no place has regressed.
	void PlayWhereBasesFit(const std::function<void(bool& world_failed)>& play) {
		test::PortLock port;
		ASSERT_TRUE(port.Acquire());
		const test::PrivateDisplay display;
		bool world_failed = false;
		play(world_failed);
		EXPECT_FALSE(world_failed) << "the host's world found no place for a starting base on a tiny planet";
	}
	// The command line of a seat: the installation, no intro, and these.
	std::vector<std::string> With(std::vector<std::string> more) const {
		const std::vector<std::string> common = { "--nebupath", m_install.GetDirectory(), "--skipintro" };
		more.insert(more.begin(), common.begin(), common.end());
		more.insert(more.end(), { "--maxips", "15" });
		return more;
	}
	// Waits for the game's first turn on the host; false when its world
	// found no place for a starting base.
	static bool FirstTurnBegins(Seat& host) {
		const auto until = std::chrono::steady_clock::now() + 240s * test::kSanitizerSlowdown;
		while (host.Out().CountOf("] turn 2101 ") == 0 && std::chrono::steady_clock::now() < until) {
			if (host.Out().CountOf("Failed to find good tile for base") > 0) {
				return false;
			}
			host.Out().WaitForChange(100ms);
		}
		return true;
	}
};

TEST_F(MultiplayerTest, TwoProgramsPlayTogether) {
	PlayWhereBasesFit([this](bool& world_failed) { PlayTogether(world_failed); });
}

void MultiplayerTest::PlayTogether(bool& world_failed) {
	Seat host(MULTIPLAYER_OBSERVER, With({ "--host", "--gamename", "Planet", "--playername", "Hostess" }));
	host.Out().WaitFor("Lobby chat: Hostess joined the game.");
	Seat guest(MULTIPLAYER_OBSERVER, With({}));
	auto& window = guest.Window();
	WaitForList(window, 7, 0);
	// Multiplayer, the internet service, Join, then the address and name;
	// each key once the one before has shown, since a loaded machine may
	// take a while over each.
	for (size_t i = 1; i <= 4; i++) {
		window.Key("Down");
		WaitForList(window, 7, i);
	}
	window.Key("Return");
	// The first service is chosen at first; Down chooses the second role.
	WaitForWindow(window, 140);
	window.Key("Return");
	WaitForWindow(window, 126);
	window.Key("Down");
	window.Key("Return");
	WaitForWindow(window, 130);
	// Whatever the new account holds goes first.
	const auto type_into = [&](int x, int y, const std::string& text) {
		window.Click(x, y);
		for (int i = 0; i < 40; i++) {
			window.Key("BackSpace");
		}
		window.Type(text);
	};
	type_into(ADDRESS_X, ADDRESS_Y, "127.0.0.1");
	type_into(NAME_X, NAME_Y, "Guest");
	window.Key("Return");
	WaitForWindow(window, 600);
	for (auto* seat : { &host, &guest }) {
		seat->Out().WaitFor("Lobby chat: Guest joined the game.");
	}
	window.Click(CHAT_INPUT_X, CHAT_INPUT_Y);
	window.Type("hello there");
	window.Key("Return");
	for (auto* seat : { &host, &guest }) {
		seat->Out().WaitFor("Lobby chat: Guest: hello there");
	}
	// The guest's settings do not open; the host's do, and its choice
	// reaches both.
	window.Click(OCEAN_X, OCEAN_Y);
	window.Click(OCEAN_X, OCEAN_Y + 44);
	auto& host_window = host.Window();
	host_window.Click(PLANET_SIZE_X, PLANET_SIZE_Y);
	host_window.Click(TINY_PLANET_X, TINY_PLANET_Y);
	for (auto* seat : { &host, &guest }) {
		seat->Out().WaitFor("] settings planet_size 68x34");
		EXPECT_EQ(seat->Out().CountOf("] settings "), 1u);
	}
	host_window.Click(READY_X, READY_Y);
	window.Click(READY_X, READY_Y);
	for (auto* seat : { &host, &guest }) {
		seat->Out().WaitFor("Lobby chat: All players are ready. Starting game in 3 seconds...");
	}
	if (!FirstTurnBegins(host)) {
		world_failed = true;
		return;
	}
	for (auto* seat : { &host, &guest }) {
		seat->Out().WaitFor("] turn 2101 ", 1, 240s);
		seat->Out().WaitFor("] listed 2101");
	}
	// What of the guest's interface stands still, to be seen again in its
	// next game.
	window.Raise();
	const auto first_interface = StillInterface(window.WaitFor(ShowsMap, LONG, "the map"));
	// Each side plays its own unit: the one its seat owns.
	std::map<Seat*, std::string> own;
	for (auto* seat : { &host, &guest }) {
		const auto output = seat->Out().Text();
		const auto local = Marked(output, "turn 2101 local ");
		ASSERT_EQ(local.size(), 1u) << output;
		const std::string id = local[0].substr(std::string("turn 2101 local ").size());
		for (const auto& unit : UnitsOf(output, "2101")) {
			if (unit.find(" owner " + id + " ") != std::string::npos) {
				own[seat] = unit.substr(0, unit.find(' '));
			}
		}
		ASSERT_TRUE(own.count(seat)) << output;
	}
	EXPECT_NE(own[&host], own[&guest]);
	EXPECT_EQ(UnitsOf(host.Out().Text(), "2101"), UnitsOf(guest.Out().Text(), "2101"));
	std::map<std::string, std::string> moved;
	moved[own[&host]] = PlayTurn(host, guest, own[&host]);
	// The host's turn is over: the guest's unit has not moved meanwhile.
	EXPECT_EQ(guest.Out().CountOf("] moved " + own[&guest] + " "), 0u) << guest.Out().Text();
	moved[own[&guest]] = PlayTurn(guest, host, own[&guest]);

	// The next turn on both, with the same units, each moved unit where it
	// went, and the same bases.
	for (auto* seat : { &host, &guest }) {
		seat->Out().WaitFor("] listed 2102");
	}
	const auto units = UnitsOf(host.Out().Text(), "2102");
	EXPECT_EQ(units, UnitsOf(guest.Out().Text(), "2102"));
	for (const auto& move : moved) {
		const std::string& id = move.first;
		const std::string& to = move.second;
		EXPECT_EQ(std::count_if(units.begin(), units.end(),
					  [&](const std::string& unit) {
						  return unit.rfind(id + " ", 0) == 0 && unit.substr(unit.find(" at ") + 4) == to;
					  }),
			1)
			<< id << " at " << to;
	}
	WaitUntil(host, guest, [&] { return BasesOf(host.Out().Text()) == BasesOf(guest.Out().Text()); },
		"the same bases on both");
	EXPECT_EQ(BasesOf(host.Out().Text()).size(), 2u) << host.Out().Text();
	// What both windows show: the map, no error over it.
	for (auto* seat : { &host, &guest }) {
		seat->Window().Raise();
		const auto shot = seat->Window().WaitFor(ShowsMap, LONG, "the map");
		EXPECT_FALSE(ShowsWindow(shot, ERROR_HEIGHT));
		EXPECT_EQ(seat->Out().CountOf("] error"), 0u) << seat->Out().Text();
		EXPECT_EQ(seat->Out().CountOf("] game error"), 0u) << seat->Out().Text();
	}

	// Two more turns with every unit where it stands, ended by the turn
	// button through its question: the guest ends first in one, the host
	// in the other. Ending a turn changes only that seat's status, and both
	// minimaps follow the turn.
	const std::pair<Seat*, Seat*> orders[] = { { &guest, &host }, { &host, &guest } };
	int year = 2102;
	for (const auto& [ending_first, ending_last] : orders) {
		std::map<Seat*, size_t> waiting;
		for (auto* seat : { &host, &guest }) {
			waiting[seat] = seat->Out().CountOf("] turn_status waiting_for_players");
		}
		const auto before = ShownYear(host);
		EndTurnByButton(*ending_first);
		EndTurnByButton(*ending_last);
		year++;
		ExpectTheHostsYear(host, { &guest }, std::to_string(year), before);
		for (auto* seat : { &host, &guest }) {
			EXPECT_EQ(seat->Out().CountOf("] turn_status waiting_for_players"), waiting[seat] + 1)
				<< seat->Out().Text();
		}
	}

	// The host quits at its quit question: the guest's game ends with the
	// connection's reason, which the game does not show, and the guest is
	// back at its main menu by the road a reset takes (the entries run
	// again, the default one showing the menu before the observer's
	// listens).
	Quit(host);
	EXPECT_EQ(host.Result().exit_code, 0);
	guest.Out().WaitFor("observer ready", 2);
	window.Raise();
	WaitForList(window, 7, 0);
	// Its quick start has the whole in-game interface again and no error.
	window.Key("Down");
	WaitForList(window, 7, 1);
	window.Key("Return");
	guest.Out().WaitFor("] turn_advance 2101", 2);
	window.Raise();
	const auto again = window.WaitFor(
		[&](const test::Screenshot& shot) { return StillInterface(shot) == first_interface; }, LONG,
		"the in-game interface of the first game");
	EXPECT_FALSE(ShowsWindow(again, ERROR_HEIGHT));
	// Its turn ends, and it quits.
	EndTurnByButton(guest);
	guest.Out().WaitFor("] turn_advance 2102", 2);
	for (const char* error : { "] error", "] game error" }) {
		EXPECT_EQ(guest.Out().CountOf(error), 0u) << guest.Out().Text();
	}
	Quit(guest);
	EXPECT_FALSE(guest.Result().timed_out);
	EXPECT_EQ(guest.Result().exit_code, 0) << guest.Result().output;
}

// Waits until the seat's game reaches its first turn, or shows an error
// first (a failed start shows it on both); false then.
bool ReachesTheFirstTurn(Seat& seat) {
	const auto until = std::chrono::steady_clock::now() + 240s * test::kSanitizerSlowdown;
	while (seat.Out().CountOf("] turn 2101 ") == 0) {
		if (seat.Out().CountOf("] error") > 0 || seat.Out().CountOf("] game error") > 0 ||
			std::chrono::steady_clock::now() > until) {
			return false;
		}
		seat.Out().WaitForChange(100ms);
	}
	return true;
}

// A suite of its own: its five games take a test run's time alone.
class LobbyDefaultsTest : public MultiplayerTest {};

// The lobby's defaults start a two-player game every time: five times in a
// row a new host and a new guest press Ready in the lobby as it opens, and
// both games reach their first turn without an error.
TEST_F(LobbyDefaultsTest, TwoProgramsStartEveryTime) {
	test::PortLock port;
	ASSERT_TRUE(port.Acquire());
	const test::PrivateDisplay display;
	for (int start = 1; start <= 5 && !HasFailure(); start++) {
		SCOPED_TRACE("start " + std::to_string(start));
		Seat host(MULTIPLAYER_OBSERVER, With({ "--host", "--gamename", "Planet", "--playername", "Hostess" }));
		host.Out().WaitFor("Lobby chat: Hostess joined the game.");
		Seat guest(MULTIPLAYER_OBSERVER, With({ "--join", "127.0.0.1", "--playername", "Guest" }));
		for (auto* seat : { &host, &guest }) {
			seat->Out().WaitFor("Lobby chat: Guest joined the game.");
		}
		for (auto* seat : { &host, &guest }) {
			seat->Window().Raise();
			WaitForWindow(seat->Window(), 600);
			seat->Window().Click(READY_X, READY_Y);
		}
		for (auto* seat : { &host, &guest }) {
			seat->Out().WaitFor("Lobby chat: All players are ready. Starting game in 3 seconds...");
		}
		for (auto* seat : { &host, &guest }) {
			EXPECT_TRUE(ReachesTheFirstTurn(*seat)) << seat->Out().Text();
			EXPECT_EQ(seat->Out().CountOf("] settings "), 0u) << seat->Out().Text();
		}
		for (auto* seat : { &guest, &host }) {
			kill(seat->Pid(), SIGTERM);
			EXPECT_EQ(seat->Result().exit_code, 0);
		}
	}
}

// Three programs: a host and two guests that join from the command line.
// Each plays two turns, every guest's minimap showing the host's year after
// each; the second guest sends, as a modified client would, a production no
// base may choose, which the host refuses and no other seat sees. That guest
// then leaves mid-turn: the host and the other guest play a third turn, with
// the same units on the same tiles and no error.
TEST_F(MultiplayerTest, ThreeProgramsPlayTogether) {
	PlayWhereBasesFit([this](bool& world_failed) { PlayThree(world_failed); });
}

void MultiplayerTest::PlayThree(bool& world_failed) {
	const auto printing = PrintingProduction();
	ASSERT_NE(printing.at("TORVIN_data/default/game/event/set_base_production_default.trv.js").find("validate:"),
		std::string::npos);
	Seat host(MULTIPLAYER_OBSERVER, With({ "--host", "--gamename", "Planet", "--playername", "Hostess" }), printing);
	host.Out().WaitFor("Lobby chat: Hostess joined the game.");
	Seat alpha(MULTIPLAYER_OBSERVER, With({ "--join", "127.0.0.1", "--playername", "Alpha" }), printing);
	host.Out().WaitFor("Lobby chat: Alpha joined the game.");
	Seat beta(BAD_CLIENT_OBSERVER, With({ "--join", "127.0.0.1", "--playername", "Beta" }),
		{ { "TORVIN_data/default/game/event/set_base_production.trv.js", LAX_PRODUCTION } });
	host.Out().WaitFor("Lobby chat: Beta joined the game.");
	auto& host_window = host.Window();
	host_window.Raise();
	host_window.Click(PLANET_SIZE_X, PLANET_SIZE_Y);
	host_window.Click(TINY_PLANET_X, TINY_PLANET_Y);
	for (auto* seat : { &host, &alpha, &beta }) {
		seat->Out().WaitFor("] settings planet_size 68x34");
	}
	for (auto* seat : { &host, &alpha, &beta }) {
		seat->Window().Raise();
		WaitForWindow(seat->Window(), 600);
		seat->Window().Click(READY_X, READY_Y);
	}
	host.Out().WaitFor("Lobby chat: All players are ready. Starting game in 3 seconds...");
	if (!FirstTurnBegins(host)) {
		world_failed = true;
		return;
	}
	for (auto* seat : { &host, &alpha, &beta }) {
		seat->Out().WaitFor("] turn 2101 ", 1, 240s);
		seat->Out().WaitFor("] listed 2101");
	}
	const auto units = UnitsOf(host.Out().Text(), "2101");
	EXPECT_EQ(UnitsOf(alpha.Out().Text(), "2101"), units);
	EXPECT_EQ(UnitsOf(beta.Out().Text(), "2101"), units);

	// The modified client's production is refused by the host, which
	// says why, and its sender rolls it back.
	beta.Out().WaitFor("] sent a refused event");
	host.Out().WaitFor("] refused production NO_SUCH_CHOICE Invalid production choice");
	beta.Out().WaitFor("] the host refused it");

	// Two turns, each seat ending its own by the turn button, in one order
	// and then in another.
	const std::vector<Seat*> orders[] = { { &beta, &alpha, &host }, { &host, &beta, &alpha } };
	int year = 2101;
	for (const auto& order : orders) {
		const auto before = ShownYear(host);
		for (auto* seat : order) {
			EndTurnByButton(*seat);
		}
		year++;
		ExpectTheHostsYear(host, { &alpha, &beta }, std::to_string(year), before);
	}

	// The modified client leaves before it ends its third turn; the others
	// play it to its end.
	Quit(beta);
	EXPECT_EQ(beta.Result().exit_code, 0);
	const auto before = ShownYear(host);
	EndTurnByButton(alpha);
	EndTurnByButton(host);
	ExpectTheHostsYear(host, { &alpha }, "2104", before);
	for (auto* seat : { &host, &alpha }) {
		seat->Out().WaitFor("] listed 2104");
		EXPECT_EQ(UnitsOf(seat->Out().Text(), "2104"), units) << seat->Out().Text();
		seat->Window().Raise();
		const auto shot = seat->Window().WaitFor(ShowsMap, LONG, "the map");
		EXPECT_FALSE(ShowsWindow(shot, ERROR_HEIGHT)) << seat->Out().Text();
	}
	// No seat showed an error, and no other seat applied the refused
	// production: the host judged it alone, before it would relay it.
	for (auto* seat : { &host, &alpha, &beta }) {
		for (const char* error : { "] error", "] game error" }) {
			EXPECT_EQ(seat->Out().CountOf(error), 0u) << seat->Out().Text();
		}
	}
	for (auto* seat : { &host, &alpha }) {
		EXPECT_EQ(seat->Out().CountOf("] applying production NO_SUCH_CHOICE"), 0u) << seat->Out().Text();
	}
	EXPECT_EQ(host.Out().CountOf("] refused production "), 1u) << host.Out().Text();
	EXPECT_EQ(alpha.Out().CountOf("] refused production "), 0u) << alpha.Out().Text();
	for (auto* seat : { &alpha, &host }) {
		kill(seat->Pid(), SIGTERM);
		EXPECT_EQ(seat->Result().exit_code, 0);
	}
}

// The game's popup module, moved beside one that prints each popup it is
// asked to show: a popup opened behind another window shows in the output.
std::map<std::string, std::string> PrintingPopups() {
	const std::string dir = "TORVIN_data/default/ui/parts/game/popup/";
	return {
		{ dir + "popup_default.trv.js",
			test::ReadFile(std::string(TORVIN_SOURCE_DIR) + "/data/" + dir + "popup.trv.js") },
		{ dir + "popup.trv.js", R"(
let module = #include('popup_default');
let show = module.show;
module.show = (name, cb) => {
	#print('popup shown', name);
	show(name, cb);
};
return module;
)" },
	};
}

// A mod whose handler of the first turn fails with a long text: a line of
// words far wider than the screen, then a name without blanks wider than
// the window; the trace follows.
const std::string FAILING_TURN = R"(
#main((torvin) => {
	let game = torvin.game;
	game.on('turn_status', (e) => {
		#print('turn_status', e.status);
	});
	torvin.ui.on('error_popup', (e) => {
		#print('error popup shown');
	});
	game.on('turn', (e) => {
		let words = 'Unknown pop type: WORKER.';
		let i = 0;
		while (i < 12) {
			words += ' The base could not take the pop it was given, number ' + #to_string(i) + '.';
			i++;
		}
		let name = 'TORVIN_data';
		i = 0;
		while (i < 8) {
			name += '/some_directory_' + #to_string(i);
			i++;
		}
		throw GameError(words + '\n' + name + '/add_base_pop.trv.js');
	});
});
)";

struct Box {
	uint32_t left, top, right, bottom;
};

// The error window, centred, of any size from its least: the top edge of
// its frame and how far that edge reaches to both sides.
bool FindErrorWindow(const test::Screenshot& shot, Box& box) {
	const synthinstall::Rgb frame = { 73, 108, 61 };
	for (uint32_t top = 1; top <= (HEIGHT - ERROR_HEIGHT) / 2; top++) {
		if (!ShowsWindow(shot, HEIGHT - 2 * top)) {
			continue;
		}
		box.top = top;
		box.bottom = HEIGHT - top;
		box.left = WIDTH / 2;
		while (box.left > 0 && Near(shot.At(box.left - 1, top), frame, 12)) {
			box.left--;
		}
		box.right = WIDTH / 2;
		while (box.right + 1 < WIDTH && Near(shot.At(box.right + 1, top), frame, 12)) {
			box.right++;
		}
		return true;
	}
	return false;
}

// The rows of text in a region: runs of rows with pixels of the text's
// colour, each as its first and last row and its leftmost and rightmost
// such pixel.
struct Band {
	uint32_t top, bottom, left, right;
};
std::vector<Band> TextBands(const test::Screenshot& shot, uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2) {
	const synthinstall::Rgb text = { 109, 126, 178 };
	std::vector<Band> bands;
	bool in_band = false;
	for (uint32_t y = y1; y < y2; y++) {
		uint32_t count = 0, left = x2, right = x1;
		for (uint32_t x = x1; x < x2; x++) {
			if (Near(shot.At(x, y), text, 30)) {
				count++;
				left = std::min(left, x);
				right = std::max(right, x);
			}
		}
		if (count < 3) {
			in_band = false;
			continue;
		}
		if (!in_band) {
			bands.push_back({ y, y, left, right });
			in_band = true;
		}
		auto& band = bands.back();
		band.bottom = y;
		band.left = std::min(band.left, left);
		band.right = std::max(band.right, right);
	}
	return bands;
}

// Sample points outside the box brighter than anything under the error
// window's blocker can be.
size_t BrightAround(const test::Screenshot& shot, const Box& box) {
	size_t bright = 0;
	for (uint32_t y = 0; y < HEIGHT; y += 2) {
		for (uint32_t x = 0; x < WIDTH; x += 2) {
			const auto& p = shot.At(x, y);
			const bool inside = x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
			bright += !inside && std::max({ p.r, p.g, p.b }) > 150;
		}
	}
	return bright;
}

// A game step's script error in a real game: the window shows the whole
// message, broken into lines that stay inside it, grown to them within the
// screen; it lies over the whole interface, the bottom bar darkened with
// the map, and a click on the bar's turn button opens nothing beneath it.
TEST_F(InterfaceTest, ErrorWindowInAGameShowsItsWholeTextOverEverything) {
	InterfaceRun run(FAILING_TURN);
	for (const auto& [path, text] : PrintingPopups()) {
		run.Dir().WriteFile(path, text);
	}
	const auto result = run.Start({ "--nebupath", m_install.GetDirectory(), "--quickstart", "--quickstart-mapsize",
									  "40x20", "--quickstart-faction", "GAIANS", "--quickstart-seed", "1:2:3:4" },
		[&](test::XWindow& window, Output& output) {
			output.WaitFor("error popup shown");
			// Its units can still move: the turn button would ask first.
			output.WaitFor("turn_status active");
			Box box{};
			window.WaitFor(
				[&](const test::Screenshot& shot) { return FindErrorWindow(shot, box) && ShowsMap(shot); }, LONG,
				"the error window over the map");
			EXPECT_GT(box.right - box.left, 440u);
			EXPECT_GT(box.bottom - box.top, ERROR_HEIGHT);
			// Nothing of the text, the bar or the map is drawn above the
			// blocker: everything around the window is darkened. (A picture
			// new to the renderer stands at the middle depth for its first
			// frame.)
			const auto shot = window.WaitFor(
				[&](const test::Screenshot& shot) {
					return FindErrorWindow(shot, box) && BrightAround(shot, box) == 0;
				},
				LONG, "everything around the error window darkened");
			EXPECT_GT(box.left, 0u);
			EXPECT_LT(box.right, WIDTH - 1);

			// The words' line takes several rows, the name two, the trace
			// at least two; between the header and the footer, clear of the
			// window's sides.
			const auto bands = TextBands(shot, box.left, box.top + 24, box.right + 1, box.bottom - 26);
			EXPECT_GE(bands.size(), 7u);
			for (const auto& band : bands) {
				EXPECT_GT(band.left, box.left + 2);
				EXPECT_LT(band.right, box.right - 2);
			}

			// The click is the blocker's; the Enter after it closes the
			// window, which ends the quick start.
			window.Click(TURN_BUTTON_X, TURN_BUTTON_Y);
			window.Key("Return");
		});
	EXPECT_FALSE(result.timed_out);
	EXPECT_EQ(result.exit_code, 0) << result.output;
	EXPECT_EQ(Output::Count(result.output, "] popup shown"), 0u) << result.output;
}

}  // namespace
