// The program as a whole, with main scripts of tests/torvin/programs/<case>
// given as its data directory: what they print, how the program ends, and
// what it stores in config.yml.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/Subprocess.h"
#include "support/SyntheticInstall.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

const std::string INSTALL_MARK = "@INSTALL@";

std::string ReadAll(const fs::path& path) {
	std::ifstream in(path, std::ios::binary);
	return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// A run of the program in a temporary directory: the case's tree is copied
// to "data" there, and the shared scripts to "data/common" (with
// INSTALL_MARK replaced by the installation given),
// the prefix is "prefix" there, and that directory is the working one, so
// printed positions read "data/default/main.trv.js:...".
class ProgramRun {
public:
	explicit ProgramRun(const std::string& program_case, const std::string& install = "") {
		const fs::path programs = fs::path(TORVIN_SOURCE_DIR) / "tests/torvin/programs";
		Copy(programs / program_case, "data/", install);
		Copy(programs / "common", "data/common/", install);
	}

	test::ProgramResult Start(const std::vector<std::string>& args = {}) {
		// Few frames: on a software renderer each costs, and what a run
		// prints does not depend on how many were drawn.
		std::vector<std::string> all = { "--prefix", m_dir.Join("prefix"), "--datapath", "data", "--maxips", "30" };
		all.insert(all.end(), args.begin(), args.end());
		test::ProgramRun run = { TORVIN_PROGRAM, all, { { "APPDATA", m_dir.Path() } }, m_dir.Path() };
		run.timeout_seconds = 120;
		return test::RunProgram(run);
	}

	const test::TempDir& Dir() const { return m_dir; }

private:
	void Copy(const fs::path& source, const std::string& target, const std::string& install) {
		for (const auto& entry : fs::recursive_directory_iterator(source)) {
			if (!entry.is_regular_file()) {
				continue;
			}
			std::string text = ReadAll(entry.path());
			for (size_t at = text.find(INSTALL_MARK); at != std::string::npos; at = text.find(INSTALL_MARK, at)) {
				text.replace(at, INSTALL_MARK.size(), install);
			}
			m_dir.WriteFile(target + fs::relative(entry.path(), source).string(), text);
		}
	}

	test::TempDir m_dir;
};

// The lines the print builtin writes for a position of the main script.
std::string At(const std::string& position, const std::string& text, const std::string& file = "default/main") {
	return "    [data/" + file + ".trv.js:" + position + "] " + text + "\n";
}

// What the shared check helper (included from the main script as
// "../common/check") prints for a call that threw, and for one that
// returned.
std::string Threw(const std::string& text) {
	return At("8:4", text, "default/../common/check");
}
std::string Returned(const std::string& what, const std::string& value) {
	return At("5:3", what + " returned " + value, "default/../common/check");
}

TEST(TORVINProgramTest, MainScriptsRegisterEntriesThatGetTheTorvinObject) {
	ProgramRun run("root");
	const auto result = run.Start({ "--mods", "extra" });
	EXPECT_FALSE(result.timed_out);
	EXPECT_EQ(result.exit_code, 0);
	EXPECT_EQ(result.output,
		At("4:1", "main script included") +
		At("1:1", "mod script included", "mods/extra/main") +
		At("8:2", "first entry TORVIN UI Game Config") +
		At("9:2", "datapath data mods extra") +
		At("12:2", "second entry, same object: true") +
		At("18:4", "OSKInvalidAssignment Property is read-only") +
		At("3:2", "mod entry", "mods/extra/main"));
}

// Argument checks come before any effect, with one message pattern; the
// state errors come from calls that need the game state before it exists.
TEST(TORVINProgramTest, RefusedCallsOfTheTorvinObjectThrowTheirErrors) {
	ProgramRun run("errors");
	const auto result = run.Start();
	EXPECT_FALSE(result.timed_out);
	EXPECT_EQ(result.exit_code, 0);
	std::string expected = Threw("#main() OSKInvalidCall Expected 1 arguments, found 0") +
		Threw("#main(1) OSKInvalidCall Argument 0 is expected to be Callable, found: Int") +
		Threw("#main(f, g) OSKInvalidCall Expected 1 arguments, found 2") +
		Returned("#main(variable)", "undefined") + Threw("on(e) OSKInvalidCall Expected 2 arguments, found 1") +
		Threw("on(1, f) OSKInvalidCall Argument 0 is expected to be String, found: Int") +
		Threw("on(e, 1) OSKInvalidCall Argument 1 is expected to be Callable, found: Int") +
		Threw("off() OSKInvalidCall Expected 1 to 2 arguments, found 0") +
		Threw("off(e, 1, 2) OSKInvalidCall Expected 1 to 2 arguments, found 3") +
		Threw("off(1) OSKInvalidCall Argument 0 is expected to be String, found: Int") +
		Threw("off(e, x) OSKInvalidCall Argument 1 is expected to be Int, found: String") +
		Threw("trigger() OSKInvalidCall Expected 1 to 2 arguments, found 0") +
		Threw("trigger(e, {}, 3) OSKInvalidCall Expected 1 to 2 arguments, found 3") +
		Threw("trigger(e, 1) OSKInvalidCall Argument 1 is expected to be Object, found: Int") +
		Threw("trigger(1) OSKInvalidCall Argument 0 is expected to be String, found: Int");
	for (const char* name : { "run", "exit", "mainmenu", "deinit", "init", "connect", "start_game" }) {
		expected += Threw(std::string(name) + "(1) OSKInvalidCall Expected 0 arguments, found 1");
	}
	expected += At("69:2", "ids 1 2") + At("62:3", "a heard 1") + At("66:3", "b heard 1") +
		Returned("trigger(ping)", "b") +
		Threw("off(ping, a + 65536) OSKInvalidCall Callback [ping/65537] not found") +
		Threw("off(ping, 99) OSKInvalidCall Callback [ping/99] not found") + Returned("off(ping, a)", "undefined") +
		At("66:3", "b heard 2") + Returned("trigger(ping) after off a", "b") + Returned("off(ping)", "undefined") +
		Returned("trigger(ping) after off", "false") + Returned("trigger(nothing)", "false") +
		Returned("deinit()", "undefined");
	for (const char* name : { "init", "mainmenu", "connect", "start_game" }) {
		expected += Threw(std::string(name) + "() OSKGameError Game not initialized");
	}
	EXPECT_EQ(result.output, expected);
}

// Without an installation the scripts are asked for its path; a wrong one is
// asked for again, the right one is stored in config.yml; once the
// installation is known a path is neither tried nor stored.
TEST(TORVINProgramTest, MissingInstallationLeadsToThePathPrompt) {
	const test::SyntheticInstall install(synthinstall::Layout::GOG_STEAM);
	ProgramRun run("nebupath", install.GetDirectory());
	const auto result = run.Start();
	EXPECT_FALSE(result.timed_out);
	EXPECT_EQ(result.exit_code, 0);
	EXPECT_EQ(result.output,
		At("10:3", "prompt 1 last failed: undefined") +
		Threw("set_nebupath() OSKInvalidCall Expected 1 arguments, found 0") +
		Threw("set_nebupath(1) OSKInvalidCall Argument 0 is expected to be String, found: Int") +
		At("10:3", "prompt 2 last failed: nowhere") +
		At("27:3", "intro 1") +
		At("37:2", "run returned after 2 prompts") +
		At("27:3", "intro 2") +
		At("27:3", "intro 3") +
		At("42:2", "intros 3") +
		Returned("deinit()", "undefined") +
		Threw("connect() without role OSKGameError Network role not set") +
		At("30:3", "configure_state FactionManager") +
		Returned("init()", "undefined") +
		At("33:3", "mainmenu_show Settings none") +
		Returned("mainmenu()", "undefined") +
		Returned("connect()", "Connection") +
		Threw("connect() again OSKGameError Connection is already established") +
		Returned("deinit() drops the connection", "undefined") +
		// A game starts: the menu goes, the game module is handed over, and
		// whatever needs the game state to be free is refused meanwhile.
		At("66:3", "mainmenu_hide") + At("69:3", "configure_game Game") + Returned("start_game()", "undefined") +
		Threw("start_game() while running OSKGameError Game is already running") +
		Threw("init() while running OSKGameError Game is already running") +
		Threw("deinit() while running OSKGameError Game is still running") +
		Threw("connect() while running OSKGameError Game is already running"));
	EXPECT_EQ(run.Dir().ReadFile("prefix/config.yml"), "nebupath: " + install.GetDirectory() + "\r\n");
}

// --skipintro, or a legacy installation, go straight to the main menu.
TEST(TORVINProgramTest, StartUpGoesToTheIntroOrTheMainMenu) {
	struct Case {
		const char* name;
		synthinstall::Layout layout;
		std::vector<std::string> args;
		std::string printed;
	};
	for (const auto& c : std::vector<Case>{
			 { "intro", synthinstall::Layout::GOG_STEAM, {}, At("4:3", "intro") },
			 { "skipintro", synthinstall::Layout::GOG_STEAM, { "--skipintro" }, At("8:3", "mainmenu_show Settings") },
			 { "legacy", synthinstall::Layout::LEGACY, {}, At("8:3", "mainmenu_show Settings") },
		 }) {
		SCOPED_TRACE(c.name);
		const test::SyntheticInstall install(c.layout);
		ProgramRun run("menu");
		std::vector<std::string> args = { "--nebupath", install.GetDirectory() };
		args.insert(args.end(), c.args.begin(), c.args.end());
		const auto result = run.Start(args);
		EXPECT_FALSE(result.timed_out);
		EXPECT_EQ(result.exit_code, 0);
		EXPECT_EQ(result.output, c.printed);
		// Found where the command line said: nothing stored.
		EXPECT_FALSE(fs::exists(run.Dir().Join("prefix/config.yml")));
	}
}

// The handlers go at once; the game module's reset and the new run of the
// entries follow in the next step, in that order (a game handler registered
// by the second run stays).
TEST(TORVINProgramTest, ResetRunsTheEntriesAgainInTheNextStep) {
	ProgramRun run("reset");
	const auto result = run.Start();
	EXPECT_FALSE(result.timed_out);
	EXPECT_EQ(result.exit_code, 0);
	EXPECT_EQ(result.output,
		At("8:2", "entry 1 handlers left: false false") + At("18:3", "before reset: true true") +
		At("20:3", "after reset: false false") + At("8:2", "entry 2 handlers left: false false") +
		At("27:4", "game handler later: true"));
}

// The quick start sets up a single player with the faction named, which the
// game scripts must have added, and starts the game.
TEST(TORVINProgramTest, QuickStartNeedsAKnownFaction) {
	const test::SyntheticInstall install(synthinstall::Layout::GOG_STEAM);
	ProgramRun run("quickstart");
	auto result =
		run.Start({ "--nebupath", install.GetDirectory(), "--quickstart", "--quickstart-faction", "believers" });
	EXPECT_FALSE(result.timed_out);
	EXPECT_EQ(result.exit_code, 1);
	EXPECT_EQ(result.output,
		At("13:3", "configure_state") + "Faction \"believers\" does not exist. Available factions: gaians hive\n");

	result = run.Start({ "--nebupath", install.GetDirectory(), "--quickstart", "--quickstart-faction", "hive" });
	EXPECT_FALSE(result.timed_out);
	EXPECT_EQ(result.exit_code, 0);
	EXPECT_EQ(result.output, At("13:3", "configure_state") + At("18:3", "configure_game Game") + At("22:2", "run returned"));
}

TEST(TORVINProgramTest, ScriptErrorsAtStartUpEndTheProgram) {
	ProgramRun run("broken");
	auto result = run.Start();
	EXPECT_FALSE(result.timed_out);
	EXPECT_EQ(result.exit_code, 1);
	EXPECT_EQ(result.output,
		"Unhandled exception (OSKInvalidCall): Argument 0 is expected to be Callable, found: Int\n"
		"\tat data/default/main.trv.js:2: #main(1);\n");

	// --mainscript names the script under the data path's default tree.
	result = run.Start({ "--mainscript", "missing" });
	EXPECT_FALSE(result.timed_out);
	EXPECT_EQ(result.exit_code, 1);
	EXPECT_EQ(result.output.substr(0, result.output.find('\n')),
		"Unhandled exception (OSKLoaderError): Could not find script for include 'data/default/missing'");
}

}  // namespace
