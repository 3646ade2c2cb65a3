// Runs the built program with command lines and config.yml files and checks
// what it prints and how it exits. A run whose configuration is accepted
// prints nothing and runs until it is asked to end, and then exits with 0.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/IdleScript.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace {

// The runs are started by this path, and the expected error and usage texts contain the same
// string.
const std::string s_program = TORVIN_PROGRAM;

// One run of the program with what it must print. The fields are filled in by position, so their
// order matters to every entry of s_cases, and the trailing ones may be left out. The contents of
// error and fatal pick the checks: a case with a fatal text leaves error empty, because its
// configuration is accepted and the run fails only later.
struct Case {
	const char* name;
	std::vector<std::string> args;
	// Error message the run must end with; empty for a run that is accepted.
	std::string error;
	// Content of the prefix's config.yml; none when empty.
	std::string config_yml = "";
	// Directories and files (ending in '/' for a directory) made in the
	// working directory first.
	std::vector<std::string> make = {};
	// Only the start of the message is fixed (the YAML library's own texts).
	bool error_prefix_only = false;
	// A fatal error of the accepted run's start-up, printed as it is.
	std::string fatal = "";
};

// "{config}" in a message stands for the path of the run's config.yml.
std::string Expand(std::string text, const std::string& config_path) {
	// The search goes on behind the inserted path, not at its start, so a path that itself
	// contained the key could not make the loop run forever.
	const std::string key = "{config}";
	for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
		text.replace(at, key.size(), config_path);
		at += config_path.size();
	}
	return text;
}

// Frames a message the way the program prints configuration errors, blank lines included. Fatal
// start-up errors do not get this frame.
std::string ErrorOutput(const std::string& message) {
	return "\nERROR: " + message + "\n\nRun\n\t" + s_program + " --help\nfor list of supported options.\n\n";
}

const char s_quickstart_error[] = "Quickstart-related options can only be used after --quickstart argument!";
// The same text is expected whether the option stands on the command line or in config.yml.
const char s_window_error[] = "Window-related options can only be used after --windowed argument!";
const char s_size_error[] = "Invalid size specified! Format is WIDTHxHEIGHT, for example: 80x40";
const char s_seed_error[] =
	"Invalid seed format! Seed must contain four numbers separated by colon, for example: "
	"1651011033:1377505029:3019448108:3247278135";
const char s_maxips_error[] = "--maxips value must be a number from 1 to 1000";
const char s_host_join_error[] = "Using --host with --join is not allowed";

// The value is repeated exactly as it was given, so "50%" keeps its sign in the message.
std::string PercentError(const std::string& option, const std::string& value) {
	return "Invalid --" + option + " value specified! Expected number ( 0 to 100 ), got: " + value;
}

// Limits are tested from both sides: --maxips 1 and 1000 pass while 0 and 1001 fail, and a window
// side of 65536 is refused while 65535 gets as far as creating the window. Some cases prove their
// point by what would otherwise go wrong. In ConfigCommandLineWins the file holds maxips: 0, which
// is refused on its own, so an accepted run shows that the command line's 5 displaced it. The
// config cases also show that the command line is processed first: its --windowed satisfies a
// window-size in the file, but not the other way round.
const std::vector<Case> s_cases = {
	// Accepted command lines.
	{ "NoArguments", {}, "" },
	{ "EveryFlag",
	  { "--benchmark", "--nosound", "--skipintro", "--showfps", "--single-thread", "--playername", "p", "--gamename",
		"g", "--host", "--host", "--nebutype", "gog", "--nebupath", "x", "--mainscript", "m", "--worldscript", "w" },
	  "" },
	{ "EqualsForms", { "--prefix=p", "--windowed", "--window-size=800x600", "--maxips=1000" }, "" },
	{ "ValueTakesNextArgumentWhateverItIs", { "--mainscript", "--window-size", "--window-size=x" }, s_window_error },
	// Malformed and unknown arguments.
	{ "BareWord", { "word" }, "unknown argument \"word\"!" },
	{ "SingleDash", { "-windowed" }, "unknown argument \"-windowed\"!" },
	{ "EmptyArgument", { "" }, "unknown argument \"\"!" },
	{ "DoubleDashAlone", { "--" }, "invalid argument --" },
	{ "NotRegistered", { "--fullscreen" }, "invalid argument --fullscreen" },
	{ "NotRegisteredWithValue", { "--fullscreen=1" }, "invalid argument --fullscreen" },
	{ "ValueMissingAtEnd", { "--prefix" }, "argument --prefix requires a value!" },
	{ "StopsAtFirstError", { "--nosuch", "--other" }, "invalid argument --nosuch" },
	// Window size.
	{ "WindowSizeBeforeWindowed", { "--window-size", "800x600", "--windowed" }, s_window_error },
	{ "WindowSizeUpperX", { "--windowed", "--window-size", "800X600" }, s_size_error },
	{ "WindowSizeNoWidth", { "--windowed", "--window-size", "x600" }, s_size_error },
	{ "WindowSizeNoHeight", { "--windowed", "--window-size", "800x" }, s_size_error },
	{ "WindowSizeZeroWidth", { "--windowed", "--window-size", "0x600" }, s_size_error },
	{ "WindowSizeZeroHeight", { "--windowed", "--window-size", "800x0" }, s_size_error },
	{ "WindowSizeWide", { "--windowed", "--window-size", "65536x600" }, s_size_error },
	{ "WindowSizeTall", { "--windowed", "--window-size", "800x65536" }, s_size_error },
	{ "WindowSizeNegative", { "--windowed", "--window-size", "-1x600" }, s_size_error },
	// Accepted, but no window can be that large.
	{ "WindowSizeLargest",
	  { "--windowed", "--window-size", "65535x65535" },
	  "",
	  "",
	  {},
	  false,
	  "Could not create SDL2 window: Window is too large." },
	{ "WindowSizeExtraIgnored", { "--windowed", "--window-size", "800x600x5" }, "" },
	// Options that need --quickstart before them.
	{ "SeedWithoutQuickstart", { "--quickstart-seed", "1:2:3:4" }, s_quickstart_error },
	{ "MapFileWithoutQuickstart", { "--quickstart-mapfile", "m.tvm" }, s_quickstart_error },
	{ "MapSizeWithoutQuickstart", { "--quickstart-mapsize", "80x40" }, s_quickstart_error },
	{ "OceanWithoutQuickstart", { "--quickstart-map-ocean", "50" }, s_quickstart_error },
	{ "ErosiveWithoutQuickstart", { "--quickstart-map-erosive", "50" }, s_quickstart_error },
	{ "LifeformsWithoutQuickstart", { "--quickstart-map-lifeforms", "50" }, s_quickstart_error },
	{ "CloudsWithoutQuickstart", { "--quickstart-map-clouds", "50" }, s_quickstart_error },
	{ "FactionWithoutQuickstart", { "--quickstart-faction", "gaians" }, s_quickstart_error },
	{ "QuickstartComesTooLate", { "--quickstart-faction", "gaians", "--quickstart" }, s_quickstart_error },
	{ "QuickstartOptions",
	  { "--quickstart", "--quickstart-seed", "1651011033:1377505029:3019448108:3247278135", "--quickstart-mapsize",
		"4294967295x1", "--quickstart-map-ocean", "0", "--quickstart-map-erosive", "100", "--quickstart-map-lifeforms",
		"", "--quickstart-map-clouds", "+7", "--quickstart-faction", "gaians", "--quickstart-mapfile", "maps/m.tvm" },
	  "",
	  "",
	  { "maps/m.tvm" } },
	// Seeds.
	{ "SeedThreeFields", { "--quickstart", "--quickstart-seed", "1:2:3" }, s_seed_error },
	{ "SeedEmptyField", { "--quickstart", "--quickstart-seed", "1::3:4" }, s_seed_error },
	{ "SeedNotANumber", { "--quickstart", "--quickstart-seed", "x:2:3:4" }, s_seed_error },
	{ "SeedTooLarge", { "--quickstart", "--quickstart-seed", "1:2:3:4294967296" }, s_seed_error },
	// Map sizes.
	{ "MapSizeTooLarge", { "--quickstart", "--quickstart-mapsize", "4294967296x1" }, s_size_error },
	{ "MapSizeNoSeparator", { "--quickstart", "--quickstart-mapsize", "80" }, s_size_error },
	// Percentages.
	{ "PercentAbove", { "--quickstart", "--quickstart-map-ocean", "101" }, PercentError("quickstart-map-ocean", "101") },
	{ "PercentNegative",
	  { "--quickstart", "--quickstart-map-erosive", "-1" },
	  PercentError("quickstart-map-erosive", "-1") },
	{ "PercentSign",
	  { "--quickstart", "--quickstart-map-lifeforms", "50%" },
	  PercentError("quickstart-map-lifeforms", "50%") },
	{ "PercentFraction",
	  { "--quickstart", "--quickstart-map-clouds=0.5" },
	  PercentError("quickstart-map-clouds", "0.5") },
	// Map file.
	{ "MapFileMissing", { "--quickstart", "--quickstart-mapfile", "none.tvm" }, "Map file \"none.tvm\" not found!" },
	{ "MapFileIsDirectory",
	  { "--quickstart", "--quickstart-mapfile", "maps" },
	  "Map file \"maps\" not found!",
	  "",
	  { "maps/" } },
	// Host and join.
	{ "HostThenJoin", { "--host", "--join", "127.0.0.1" }, s_host_join_error },
	{ "JoinThenHost", { "--join", "127.0.0.1", "--host" }, s_host_join_error },
	// Legacy installation type.
	{ "NebuTypeCase",
	  { "--nebutype", "GOG" },
	  "Invalid --nebutype value specified! Possible choices: legacy steam loki gog" },
	{ "NebuTypeOthers", { "--nebutype", "loki", "--nebutype", "steam", "--nebutype", "legacy" }, "" },
	// Iterations per second.
	{ "MaxIpsZero", { "--maxips", "0" }, s_maxips_error },
	{ "MaxIpsAbove", { "--maxips", "1001" }, s_maxips_error },
	{ "MaxIpsWord", { "--maxips", "fast" }, s_maxips_error },
	{ "MaxIpsTrailingBlank", { "--maxips", "60 " }, s_maxips_error },
	{ "MaxIpsLowest", { "--maxips", "1" }, "" },
	// Mods, under the data path in effect when --mods is processed.
	{ "ModMissing",
	  { "--mods", "a,nope" },
	  "Mod path does not exist or is not a directory: TORVIN_data/mods/nope",
	  "",
	  { "TORVIN_data/mods/a/" } },
	{ "ModIsFile",
	  { "--mods", "a" },
	  "Mod path does not exist or is not a directory: TORVIN_data/mods/a",
	  "",
	  { "TORVIN_data/mods/a" } },
	{ "ModsOnlyCommas", { "--mods", ",,," }, "No mod paths were defined" },
	{ "ModsEmptyNamesSkipped", { "--mods", "a,,b" }, "", "", { "TORVIN_data/mods/a/", "TORVIN_data/mods/b/" } },
	{ "ModsBeforeDataPath",
	  { "--mods", "a", "--datapath", "other" },
	  "Mod path does not exist or is not a directory: TORVIN_data/mods/a",
	  "",
	  { "other/mods/a/" } },
	{ "ModsAfterDataPath", { "--datapath", "other", "--mods", "a" }, "", "", { "other/mods/a/" } },
	// config.yml in the prefix.
	{ "ConfigEmpty", {}, "", "\n" },
	{ "ConfigFlags", {}, "", "windowed:\nwindow-size: 1024x600\nnosound: ~\nmaxips: 60\r\n" },
	{ "ConfigUnknownKey", {}, "invalid setting {config}: fullscreen", "nosound:\nfullscreen: yes\n" },
	{ "ConfigNullKey", {}, "invalid setting {config}: null", "~: 1\n" },
	{ "ConfigKeyWithoutValue", {}, "setting {config}: prefix requires a value!", "prefix:\n" },
	{ "ConfigCommandLineWins", { "--maxips", "5" }, "", "maxips: 0\n" },
	{ "ConfigValueChecked", {}, s_maxips_error, "maxips: 0\n" },
	{ "ConfigKeysInFileOrder", {}, s_window_error, "window-size: 800x600\nwindowed:\n" },
	{ "ConfigDoesNotSatisfyCommandLine", { "--window-size", "800x600" }, s_window_error, "windowed:\n" },
	{ "CommandLineSatisfiesConfig", { "--windowed" }, "", "window-size: 800x600\n" },
	{ "ConfigHostAfterCommandLineJoin", { "--join", "h" }, s_host_join_error, "host:\n" },
	{ "ConfigModMissing",
	  {},
	  "Mod path does not exist or is not a directory: TORVIN_data/mods/x",
	  "mods: x\n" },
	{ "ConfigList", {}, "setting {config}: expected option names with values, found a list", "- nosound\n" },
	{ "ConfigListValue", {}, "setting {config}: mods must have a single value", "mods: [a, b]\n" },
	{ "ConfigMapKey", {}, "setting {config}: option names must be plain text", "? {a: b}\n: c\n" },
	{ "ConfigCorrupt", {}, "setting {config}: ", "nosound: [\n", {}, true },
	{ "ConfigIllegalValue", {}, "setting {config}: ", "mainscript: a: b\n", {}, true },
};

// GoogleTest finds this by the type of its argument and uses it to describe the parameter in its
// messages. It must stay in the namespace of Case to be found.
void PrintTo(const Case& c, std::ostream* os) {
	*os << c.name;
}

// The value of the last occurrence of an option in the arguments, or the
// fallback.
std::string OptionValue(const std::vector<std::string>& args, const std::string& option, const std::string& fallback) {
	// Looks only at the arguments, not at config.yml, so an accepted case that set its data path
	// or main script in the file would get its idle scripts in the wrong place.
	std::string value = fallback;
	for (size_t i = 0; i < args.size(); i++) {
		// An option at the very end has no value to read, hence the check of the next index. The
		// loop does not stop at a match, which lets the last occurrence win.
		if (args[i] == "--" + option && i + 1 < args.size()) {
			value = args[i + 1];
		}
		else if (args[i].rfind("--" + option + "=", 0) == 0) {
			// The 3 covers the two dashes and the equals sign: for "--datapath=other" the value
			// starts at 8 + 3 = 11.
			value = args[i].substr(option.size() + 3);
		}
	}
	return value;
}

// An accepted run includes its main script and every mod's: idle ones where
// the run looks for them.
void WriteIdleScripts(const test::TempDir& dir, const Case& c) {
	// The fallbacks must match the program's own defaults, or a run without these options would
	// not find its main script.
	test::WriteIdleMainScript(dir, OptionValue(c.args, "datapath", "TORVIN_data"), OptionValue(c.args, "mainscript", "main"));
	for (const std::string& entry : c.make) {
		// Picks out the mod directories by the trailing slash and the "/mods/" in the path:
		// "TORVIN_data/mods/a/" gets a script, "maps/m.tvm" does not. Entries must not be empty,
		// since back() needs a last character.
		if (entry.back() == '/' && entry.find("/mods/") != std::string::npos) {
			dir.WriteFile(entry + "main.trv.js", "");
		}
	}
}

// The run asked to end with a termination request once it has run for a
// second.
test::ProgramRun StoppedAfterStart(test::ProgramRun run) {
	// Works on a copy of the run and returns it, so the caller has to assign the result. The 1000
	// is the second of running time, in milliseconds.
	run.on_started = test::EndOnceRunning(1000);
	return run;
}

class ProgramTest : public ::testing::TestWithParam<Case> {};

// Sets up the directory, runs the program in it and then checks one of three endings: a fatal
// start-up error, a quiet run that was asked to end, or a configuration error. The preparation
// comes first because the program looks at its files as it starts.
TEST_P(ProgramTest, OutputAndExitCode) {
	const Case& c = GetParam();
	test::TempDir dir;
	const std::string config_path = dir.Join("TORVIN/config.yml");
	// No text means no file at all. ConfigEmpty therefore holds a single line break, which gives
	// the program a file that exists but has no settings.
	if (!c.config_yml.empty()) {
		dir.WriteFile("TORVIN/config.yml", c.config_yml);
	}
	for (const std::string& entry : c.make) {
		if (entry.back() == '/') {
			dir.MakeDirectory(entry);
		} else {
			dir.WriteFile(entry, "");
		}
	}
	// The same directory serves as APPDATA and as working directory, so TORVIN/config.yml is found
	// through the prefix while relative paths such as TORVIN_data/mods/a resolve next to it.
	test::ProgramRun run = { s_program, c.args, { { "APPDATA", dir.Path() } }, dir.Path() };
	// Only an accepted run needs scripts, a video driver without a screen and a request to end. A
	// refused one exits by itself before it gets that far.
	if (c.error.empty()) {
		WriteIdleScripts(dir, c);
		run = StoppedAfterStart(run);
		test::UseOffscreenVideo(run);
	}
	const test::ProgramResult result = test::RunProgram(run);
	EXPECT_FALSE(result.timed_out);
	// Has to be tested before the empty error, because a case with a fatal text has an empty error
	// too and would be taken for a clean run.
	if (!c.fatal.empty()) {
		EXPECT_EQ(result.exit_code, 1);
		EXPECT_EQ(result.output, c.fatal + "\n");
	} else if (c.error.empty()) {
		EXPECT_EQ(result.exit_code, 0);
		EXPECT_EQ(result.output, "");
	} else {
		EXPECT_EQ(result.exit_code, 1);
		const std::string expected = ErrorOutput(Expand(c.error, config_path));
		if (c.error_prefix_only) {
			// Splits the expected text around the part that is not fixed. For ConfigCorrupt the
			// start is "\nERROR: setting", the path of the file and ": ", and the end begins at
			// the blank line before "Run".
			const std::string start = expected.substr(0, expected.find("\n\nRun"));
			EXPECT_EQ(result.output.substr(0, start.size()), start);
			// The output must be longer than the two fixed parts together, which means that some
			// text of the library stands between them.
			EXPECT_GT(result.output.size(), expected.size());
			const std::string end = expected.substr(start.size());
			// Ends the test when the output is too short; otherwise the subtraction below would
			// wrap around and substr would throw.
			ASSERT_GE(result.output.size(), end.size());
			EXPECT_EQ(result.output.substr(result.output.size() - end.size()), end);
		} else {
			EXPECT_EQ(result.output, expected);
		}
	}
}

// The name of the case becomes part of the test's name, so names in s_cases must be unique and
// consist of letters and digits only.
INSTANTIATE_TEST_SUITE_P(Cases, ProgramTest, ::testing::ValuesIn(s_cases), [](const auto& info) {
	return std::string(info.param.name);
});

// The complete help text, with the working directory and the default prefix filled in. Options are
// sorted by name, and the descriptions line up two blanks behind the longest entry,
// --quickstart-map-lifeforms PERCENTAGE. The formatter is switched off to keep that layout
// readable. A new option or a changed default has to be entered here as well, since the output is
// compared as a whole.
std::string Usage(const std::string& cwd, const std::string& prefix) {
	// clang-format off
	return "Usage:\n\t" + s_program + " [options]\n\nOptions:\n"
		"        --benchmark                            Disable VSync and FPS limit\n"
		"        --datapath DATA_PATH                   Specify path to TORVIN_data directory (default: " + cwd + "/TORVIN_data)\n"
		"        --gamename GAME NAME                   Specify game name for hosting game\n"
		"        --help                                 Show this message\n"
		"        --host                                 Host a TCP/IP game\n"
		"        --join ADDRESS                         Join a TCP/IP game\n"
		"        --mainscript SCRIPT_NAME               Specify alternate main script to run (default: main)\n"
		"        --maxips IPS                           Maximum allowed IPS (iterations per second, determine FPS, default: 500)\n"
		"        --mods MODS                            Comma-separated list of mods to load\n"
		"        --nebupath NEBU_PATH                   Specify path to NEBU directory (must contain NEBUX too)\n"
		"        --nebutype NEBU_TYPE                   Specify type of NEBU installation: gog, loki, steam, legacy (default: autodetect)\n"
		"        --nosound                              Start without sound\n"
		"        --playername PLAYER NAME               Specify player name for hosting or joining games\n"
		"        --prefix TORVIN_PREFIX                 Path to store TORVIN data in (default: " + prefix + ")\n"
		"        --quickstart                           Skip intro and main menu and generate/load map directly\n"
		"        --quickstart-faction FACTION           Play as specific faction\n"
		"        --quickstart-map-clouds PERCENTAGE     Generate map with specific cloud cover\n"
		"        --quickstart-map-erosive PERCENTAGE    Generate map with specific erosive forces\n"
		"        --quickstart-map-lifeforms PERCENTAGE  Generate map with specific native lifeforms\n"
		"        --quickstart-map-ocean PERCENTAGE      Generate map with specific ocean coverage\n"
		"        --quickstart-mapfile MAP_FILE          Load from existing map file (*.tvm)\n"
		"        --quickstart-mapsize MAP_SIZE          Generate map of specific size (WxH; W even, W and H at most 512, W*H at most 32768)\n"
		"        --quickstart-seed SEED                 Generate map with specific seed (A:B:C:D)\n"
		"        --showfps                              Show FPS counter at top left corner\n"
		"        --single-thread                        Run everything in same thread\n"
		"        --skipintro                            Skip intro\n"
		"        --version                              Show version of TORVIN\n"
		"        --window-size WINDOW_SIZE              Size of window\n"
		"        --windowed                             Start in windowed mode\n"
		"        --worldscript SCRIPT_NAME              Specify alternate world generator script to run (default: default)\n"
		"\n";
	// clang-format on
}

// Compared with the output as a whole, so the blank lines at both ends count.
const char s_version[] =
	"\nTORVIN v0.3-??????? https://torvin.example.org\n\n"
	"TORVIN is free software: you may use, study, share and change it under the terms of its licence.\n\n";

// An environment and the default prefix the help must show for it. A variable without a value is
// unset for the run, which differs from one set to an empty string; the cases use both.
struct EnvCase {
	const char* name;
	// Environment of the run; "{tmp}" stands for the run's directory.
	std::vector<std::pair<std::string, std::optional<std::string>>> env;
	// May begin with "{tmp}" too, followed by the rest of the path.
	std::string default_prefix;
};

void PrintTo(const EnvCase& c, std::ostream* os) {
	*os << c.name;
}

class HelpTest : public ::testing::TestWithParam<EnvCase> {};

// The default prefix in the help text comes from the environment, and never
// from an unset or empty variable.
TEST_P(HelpTest, UsageLaidOutExactly) {
	test::TempDir dir;
	// A copy, because the parameter is constant and the directory is known only once the test
	// runs.
	auto env = GetParam().env;
	for (auto& [key, value] : env) {
		// Checks for a value before reading it, since unset variables have none. Only a value that
		// is the placeholder and nothing else is replaced.
		if (value && *value == "{tmp}") {
			value = dir.Path();
		}
	}
	std::string prefix = GetParam().default_prefix;
	// Here the placeholder is just the beginning, and 5 is its length: "{tmp}/.local/share/TORVIN"
	// becomes the directory followed by "/.local/share/TORVIN".
	if (prefix.compare(0, 5, "{tmp}") == 0) {
		prefix = dir.Path() + prefix.substr(5);
	}
	const test::ProgramResult result = test::RunProgram({ s_program, { "--help" }, env, dir.Path() });
	EXPECT_EQ(result.exit_code, 0);
	EXPECT_EQ(result.output, Usage(dir.Path(), prefix));
}

// The cases walk down the order in which the variables are consulted, each switching off those
// used by the cases before it: APPDATA, then XDG_DATA_HOME, then .local/share under HOME, and at
// last the current directory.
INSTANTIATE_TEST_SUITE_P(
	Environments,
	HelpTest,
	::testing::Values(
		EnvCase{ "AppData", { { "APPDATA", "{tmp}" } }, "{tmp}/TORVIN" },
		EnvCase{ "XdgDataHome", { { "APPDATA", "" }, { "XDG_DATA_HOME", "{tmp}" } }, "{tmp}/TORVIN" },
		EnvCase{ "Home",
				 { { "APPDATA", std::nullopt }, { "XDG_DATA_HOME", std::nullopt }, { "HOME", "{tmp}" } },
				 "{tmp}/.local/share/TORVIN" },
		EnvCase{ "Nothing",
				 { { "APPDATA", std::nullopt }, { "XDG_DATA_HOME", "" }, { "HOME", std::nullopt } },
				 "./TORVIN" }),
	[](const auto& info) { return std::string(info.param.name); });

// A run that ends by itself, without a request from the test.
struct EndCase {
	const char* name;
	std::vector<std::string> args;
	std::string config_yml;
	// "usage", "version" or an error message.
	std::string expected;
	// 0 for the help and version texts, 1 for an error.
	int exit_code;
};

void PrintTo(const EndCase& c, std::ostream* os) {
	*os << c.name;
}

class EndTest : public ::testing::TestWithParam<EndCase> {};

// "--help" and "--version" end the run wherever they stand, once what came
// before them has been processed.
TEST_P(EndTest, EndsTheRun) {
	const EndCase& c = GetParam();
	test::TempDir dir;
	if (!c.config_yml.empty()) {
		dir.WriteFile("TORVIN/config.yml", c.config_yml);
	}
	// No idle scripts and no hook to end the run are needed, because the program exits while it is
	// still processing its options.
	const test::ProgramResult result = test::RunProgram({ s_program, c.args, { { "APPDATA", dir.Path() } }, dir.Path() });
	EXPECT_EQ(result.exit_code, c.exit_code);
	if (c.expected == "usage") {
		// APPDATA is the run's directory, so the default prefix in the text is TORVIN below it.
		EXPECT_EQ(result.output, Usage(dir.Path(), dir.Path() + "/TORVIN"));
	} else if (c.expected == "version") {
		EXPECT_EQ(result.output, s_version);
	} else {
		// The message is used as it stands: unlike in ProgramTest, "{config}" would not be
		// replaced here.
		EXPECT_EQ(result.output, ErrorOutput(c.expected));
	}
}

// Pairs of cases swap the order to show that the first argument that ends the run decides: --help
// before --nosuch prints the usage, the other way round it is an error. The two config cases show
// that the file is processed as well when the command line has not ended the run.
INSTANTIATE_TEST_SUITE_P(
	Cases,
	EndTest,
	::testing::Values(
		EndCase{ "Version", { "--version" }, "", "version", 0 },
		EndCase{ "VersionWithValue", { "--version=1" }, "", "version", 0 },
		EndCase{ "HelpFirstWins", { "--help", "--version" }, "", "usage", 0 },
		EndCase{ "HelpBeforeInvalid", { "--help", "--nosuch" }, "", "usage", 0 },
		EndCase{ "InvalidBeforeHelp", { "--nosuch", "--help" }, "", "invalid argument --nosuch", 1 },
		EndCase{ "HelpAfterCheckedOptions", { "--windowed", "--window-size", "1x1", "--help" }, "", "usage", 0 },
		EndCase{ "HelpInConfig", {}, "help:\n", "usage", 0 },
		EndCase{ "VersionInConfig", { "--nosound" }, "version: ~\n", "version", 0 }),
	[](const auto& info) { return std::string(info.param.name); });

}  // namespace
