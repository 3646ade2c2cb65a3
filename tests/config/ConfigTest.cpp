// The values and launch flags that the options leave behind. What the program
// prints for bad values is checked by running it (ProgramTest).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/Config.h"
#include "support/TempDir.h"
#include "util/ConfigManager.h"

namespace {

using config::Config;

class ConfigTest : public ::testing::Test {
protected:
	void SetUp() override {
		const char* appdata = std::getenv("APPDATA");
		if (appdata) {
			// Copied into a string at once, because the pointer from getenv may no longer be valid
			// after setenv.
			m_saved_appdata = appdata;
		}
		setenv("APPDATA", m_dir.Path().c_str(), 1);
	}
	// An unset variable is unset again rather than set to an empty string, so the tests that run
	// later in this process find the environment as it was.
	void TearDown() override {
		if (m_saved_appdata) {
			setenv("APPDATA", m_saved_appdata->c_str(), 1);
		} else {
			unsetenv("APPDATA");
		}
	}

	// Runs the parser as main would, with a program name as the first argument. The pointers are
	// gathered only after the insertion, which moves the strings, and they stay valid through the
	// call because args is a local copy. The array has no closing null pointer; the parser gets
	// the count instead.
	static void Parse(Config& config, std::vector<std::string> args) {
		args.insert(args.begin(), "torvin");
		std::vector<const char*> argv;
		for (const auto& a : args) {
			argv.push_back(a.c_str());
		}
		config.Parse(static_cast<int>(argv.size()), argv.data());
	}

	test::TempDir m_dir;
	// Empty when APPDATA was not set before the test.
	std::optional<std::string> m_saved_appdata;
};

TEST_F(ConfigTest, Defaults) {
	Config config("torvin");
	Parse(config, {});
	EXPECT_EQ(config.GetNamespace(), "Config::");
	EXPECT_EQ(config.GetClassName(), "Config");
	EXPECT_EQ(config.GetPrefix(), m_dir.Path() + "/TORVIN/");
	EXPECT_EQ(config.GetDataPath(), "TORVIN_data");
	EXPECT_EQ(config.GetNebuType(), resource::IT_AUTO);
	// Visits all 32 bits: shifting the topmost one out leaves 0, which ends the loop. Bits without
	// a named flag are therefore checked too.
	for (uint32_t bit = 1; bit; bit <<= 1) {
		EXPECT_FALSE(config.HasLaunchFlag(static_cast<Config::launch_flag_t>(bit))) << bit;
	}
	EXPECT_EQ(config.GetWindowSize().width, 0u);
	EXPECT_EQ(config.GetWindowSize().height, 0u);
	const auto& seed = config.GetQuickstartSeed();
	// The combined value is zero only if all four parts are.
	EXPECT_EQ(seed.a | seed.b | seed.c | seed.d, 0u);
	EXPECT_EQ(config.GetQuickstartMapFile(), "");
	EXPECT_EQ(config.GetQuickstartMapSize().width, 0u);
	EXPECT_FLOAT_EQ(config.GetQuickstartMapOcean(), 0.4f);
	EXPECT_FLOAT_EQ(config.GetQuickstartMapErosive(), 0.75f);
	EXPECT_FLOAT_EQ(config.GetQuickstartMapLifeforms(), 0.5f);
	EXPECT_FLOAT_EQ(config.GetQuickstartMapClouds(), 0.5f);
	EXPECT_EQ(config.GetQuickstartFaction(), "");
	EXPECT_TRUE(config.GetModPaths().empty());
	EXPECT_EQ(config.GetJoinAddress(), "");
	EXPECT_EQ(config.GetMainScript(), "main");
	EXPECT_EQ(config.GetWorldScript(), "default");
	EXPECT_EQ(config.GetMaxIPS(), 500);
	EXPECT_EQ(config.GetPossibleNebuPaths(), std::vector<std::string>{ "." });
	EXPECT_TRUE(config.GetManager()->GetSettings().empty());
}

// One option with the exact set of flags it must leave behind, bit and also together. Anything
// beyond these two fails the test.
struct FlagCase {
	Config::launch_flag_t flag;
	uint32_t bit;
	std::vector<std::string> args;
	// Flags the arguments set besides the one under test.
	uint32_t also = 0;
};

// Each option sets its own bit and no other; the bits are fixed values.
TEST_F(ConfigTest, LaunchFlagBits) {
	// The bit of --quickstart, which the quickstart options need before them and which therefore
	// shows up in their masks as well.
	const uint32_t q = 0x40;
	const std::vector<FlagCase> cases = {
		{ Config::LF_BENCHMARK, 0x1, { "--benchmark" } },
		{ Config::LF_SHOWFPS, 0x2, { "--showfps" } },
		{ Config::LF_NOSOUND, 0x4, { "--nosound" } },
		{ Config::LF_SKIPINTRO, 0x8, { "--skipintro" } },
		{ Config::LF_WINDOWED, 0x10, { "--windowed" } },
		{ Config::LF_WINDOW_SIZE, 0x20, { "--windowed", "--window-size", "8x8" }, 0x10 },
		{ Config::LF_QUICKSTART, 0x40, { "--quickstart" } },
		{ Config::LF_QUICKSTART_SEED, 0x80, { "--quickstart", "--quickstart-seed", "1:2:3:4" }, q },
		{ Config::LF_QUICKSTART_MAP_FILE, 0x100, { "--quickstart", "--quickstart-mapfile", "{dir}/m.tvm" }, q },
		{ Config::LF_QUICKSTART_MAP_SIZE, 0x200, { "--quickstart", "--quickstart-mapsize", "8x8" }, q },
		{ Config::LF_QUICKSTART_MAP_OCEAN, 0x400, { "--quickstart", "--quickstart-map-ocean", "1" }, q },
		{ Config::LF_QUICKSTART_MAP_EROSIVE, 0x800, { "--quickstart", "--quickstart-map-erosive", "1" }, q },
		{ Config::LF_QUICKSTART_MAP_LIFEFORMS, 0x1000, { "--quickstart", "--quickstart-map-lifeforms", "1" }, q },
		{ Config::LF_QUICKSTART_MAP_CLOUDS, 0x2000, { "--quickstart", "--quickstart-map-clouds", "1" }, q },
		{ Config::LF_QUICKSTART_FACTION, 0x4000, { "--quickstart", "--quickstart-faction", "f" }, q },
		{ Config::LF_MODS, 0x8000, { "--datapath", "{dir}", "--mods", "m" } },
		{ Config::LF_PLAYERNAME, 0x10000, { "--playername", "p" } },
		{ Config::LF_GAMENAME, 0x20000, { "--gamename", "g" } },
		{ Config::LF_HOST, 0x40000, { "--host" } },
		{ Config::LF_JOIN, 0x80000, { "--join", "a" } },
		{ Config::LF_MAXIPS, 0x100000, { "--maxips", "9" } },
		{ Config::LF_SINGLE_THREAD, 0x200000, { "--single-thread" } },
	};
	// The map file and the mod directory have to exist, because the options that name them are
	// refused otherwise.
	m_dir.WriteFile("m.tvm", "");
	m_dir.MakeDirectory("mods/m");
	for (const FlagCase& c : cases) {
		EXPECT_EQ(static_cast<uint32_t>(c.flag), c.bit);
		std::vector<std::string> args = c.args;
		for (auto& a : args) {
			// The placeholder is replaced only at the start of an argument, and 5 is its length:
			// "{dir}/m.tvm" becomes the temporary directory followed by "/m.tvm".
			if (a.compare(0, 5, "{dir}") == 0) {
				a = m_dir.Path() + a.substr(5);
			}
		}
		Config config("torvin");
		Parse(config, args);
		// Collects every flag that is set, so a stray one is caught as well. For the --window-size
		// case the mask must be 0x20 | 0x10 = 0x30.
		uint32_t mask = 0;
		for (uint32_t bit = 1; bit; bit <<= 1) {
			if (config.HasLaunchFlag(static_cast<Config::launch_flag_t>(bit))) {
				mask |= bit;
			}
		}
		EXPECT_EQ(mask, c.bit | c.also) << args.back();
	}
}

TEST_F(ConfigTest, ValuesOfOptions) {
	m_dir.WriteFile("maps/m.tvm", "");
	Config config("torvin");
	// Several values sit on the edge of what is accepted. A third field in a size is ignored, so
	// "800x600x5" gives 800 by 600; a leading blank and a plus sign are allowed in "
	// 4294967295x+7", whose width is the largest 32-bit value; and an empty percentage counts as
	// 0.
	Parse(config,
		  { "--windowed",
			"--window-size",
			"800x600x5",
			"--quickstart",
			"--quickstart-seed",
			"1651011033:1377505029:3019448108:3247278135",
			"--quickstart-mapfile",
			m_dir.Join("maps/m.tvm"),
			"--quickstart-mapsize= 4294967295x+7",
			"--quickstart-map-ocean",
			"0",
			"--quickstart-map-erosive",
			"100",
			"--quickstart-map-lifeforms",
			"",
			"--quickstart-map-clouds",
			"37",
			"--quickstart-faction",
			"gaians",
			"--join",
			"10.0.0.1:4888",
			"--mainscript",
			"menu",
			"--worldscript",
			"flat",
			"--maxips",
			"1000",
			"--nebutype",
			"legacy",
			"--datapath",
			"data",
			"--prefix",
			"C:\\p" });
	EXPECT_EQ(config.GetWindowSize().width, 800u);
	EXPECT_EQ(config.GetWindowSize().height, 600u);
	const auto& seed = config.GetQuickstartSeed();
	EXPECT_EQ(seed.a, 1651011033u);
	EXPECT_EQ(seed.b, 1377505029u);
	EXPECT_EQ(seed.c, 3019448108u);
	EXPECT_EQ(seed.d, 3247278135u);
	EXPECT_EQ(config.GetQuickstartMapFile(), m_dir.Join("maps/m.tvm"));
	EXPECT_EQ(config.GetQuickstartMapSize().width, 4294967295u);
	EXPECT_EQ(config.GetQuickstartMapSize().height, 7u);
	// Percentages come back as fractions, 100 as 1 and 37 as 0.37. The comparison is exact, so a
	// change in how the division is done may fail here through rounding alone.
	EXPECT_EQ(config.GetQuickstartMapOcean(), 0.0f);
	EXPECT_EQ(config.GetQuickstartMapErosive(), 1.0f);
	EXPECT_EQ(config.GetQuickstartMapLifeforms(), 0.0f);
	EXPECT_EQ(config.GetQuickstartMapClouds(), 0.37f);
	EXPECT_EQ(config.GetQuickstartFaction(), "gaians");
	EXPECT_EQ(config.GetJoinAddress(), "10.0.0.1:4888");
	EXPECT_EQ(config.GetMainScript(), "menu");
	EXPECT_EQ(config.GetWorldScript(), "flat");
	EXPECT_EQ(config.GetMaxIPS(), 1000);
	EXPECT_EQ(config.GetNebuType(), resource::IT_LEGACY);
	EXPECT_EQ(config.GetDataPath(), "data");
	// A slash is appended to the prefix even when the path is written with backslashes.
	EXPECT_EQ(config.GetPrefix(), "C:\\p/");

	// Names and game names live only in the settings, for the scripts.
	Config names("torvin");
	// Gives --nebutype twice, once in each spelling, to show that the later one wins.
	Parse(names, { "--playername", "Ann", "--gamename", "Game", "--nebutype", "steam", "--nebutype=gog" });
	EXPECT_EQ(names.GetManager()->GetSettings().at("playername").value, "Ann");
	EXPECT_EQ(names.GetManager()->GetSettings().at("gamename").value, "Game");
	EXPECT_EQ(names.GetNebuType(), resource::IT_GOG);
}

TEST_F(ConfigTest, ModsAppendUnderTheDataPathOfTheirTime) {
	m_dir.MakeDirectory("one/mods/a");
	m_dir.MakeDirectory("one/mods/b");
	m_dir.MakeDirectory("two/mods/c");
	Config config("torvin");
	// Each --mods is resolved against the data path set before it, so a and b come from one and c
	// from two. The empty name between the commas is skipped, and the second --mods adds to the
	// list instead of replacing it.
	Parse(config, { "--datapath", m_dir.Join("one"), "--mods", "a,,b", "--datapath", m_dir.Join("two"), "--mods=c" });
	EXPECT_EQ(
		config.GetModPaths(),
		(std::vector<std::string>{ m_dir.Join("one/mods/a"), m_dir.Join("one/mods/b"), m_dir.Join("two/mods/c") }));
	EXPECT_EQ(config.GetDataPath(), m_dir.Join("two"));
}

TEST_F(ConfigTest, NebuPathSearchOrder) {
	{
		Config config("torvin");
		// The current directory is always searched, and naming it explicitly must not list it
		// twice.
		Parse(config, { "--nebupath", "." });
		EXPECT_EQ(config.GetPossibleNebuPaths(), std::vector<std::string>{ "." });
	}
	{
		Config config("torvin");
		Parse(config, { "--nebupath", "/games/nebu" });
		EXPECT_EQ(config.GetPossibleNebuPaths(), (std::vector<std::string>{ "/games/nebu", "." }));
	}
	m_dir.WriteFile("TORVIN/config.yml", "nebupath: /stored\n");
	Config config("torvin");
	Parse(config, {});
	EXPECT_EQ(config.GetPossibleNebuPaths(), (std::vector<std::string>{ "/stored", "." }));
}

// The new path is for the next start: it is saved at once, but this run keeps
// searching where it did.
TEST_F(ConfigTest, SetNebuPathSavesForTheNextStart) {
	m_dir.WriteFile("TORVIN/config.yml", "skipintro:\n");
	Config config("torvin");
	Parse(config, { "--nosound" });
	config.SetNebuPath("/games/nebu");
	EXPECT_EQ(config.GetPossibleNebuPaths(), std::vector<std::string>{ "." });
	// The stored skipintro is kept, now with an explicit empty value, while --nosound from this
	// run's command line is not written. The comparison is byte for byte: the inner line ends in
	// \n, the last one in \r\n.
	EXPECT_EQ(m_dir.ReadFile("TORVIN/config.yml"), "nebupath: /games/nebu\nskipintro: \"\"\r\n");

	// A second Config plays the next start: only now is the saved path searched, ahead of the
	// current directory.
	Config next("torvin");
	Parse(next, {});
	EXPECT_EQ(next.GetPossibleNebuPaths(), (std::vector<std::string>{ "/games/nebu", "." }));
	EXPECT_TRUE(next.HasLaunchFlag(Config::LF_SKIPINTRO));
}

// "--prefix" on the command line decides where config.yml is read from and
// written to; the default prefix's file is left alone.
TEST_F(ConfigTest, PrefixOptionMovesConfigFile) {
	m_dir.WriteFile("TORVIN/config.yml", "nosound:\n");
	m_dir.WriteFile("elsewhere/config.yml", "windowed:\n");
	Config config("torvin");
	Parse(config, { "--prefix", m_dir.Join("elsewhere") });
	EXPECT_EQ(config.GetPrefix(), m_dir.Join("elsewhere") + "/");
	EXPECT_TRUE(config.HasLaunchFlag(Config::LF_WINDOWED));
	EXPECT_FALSE(config.HasLaunchFlag(Config::LF_NOSOUND));
	config.SetNebuPath("n");
	EXPECT_EQ(m_dir.ReadFile("elsewhere/config.yml"), "nebupath: n\nwindowed: \"\"\r\n");
	EXPECT_EQ(m_dir.ReadFile("TORVIN/config.yml"), "nosound:\n");
}

// A prefix stored in config.yml takes effect once that file has been read:
// later saves go to the new prefix.
TEST_F(ConfigTest, PrefixFromConfigMovesLaterSaves) {
	m_dir.WriteFile("TORVIN/config.yml", "prefix: " + m_dir.Join("moved") + "\n");
	// The directory is made beforehand, so the test does not depend on saving to create it.
	m_dir.MakeDirectory("moved");
	Config config("torvin");
	Parse(config, {});
	EXPECT_EQ(config.GetPrefix(), m_dir.Join("moved") + "/");
	config.SetNebuPath("n");
	// The saved file carries the prefix setting along with the new path, and the file it was first
	// read from stays unchanged.
	EXPECT_EQ(m_dir.ReadFile("moved/config.yml"), "nebupath: n\nprefix: " + m_dir.Join("moved") + "\r\n");
	EXPECT_EQ(m_dir.ReadFile("TORVIN/config.yml"), "prefix: " + m_dir.Join("moved") + "\n");
}

// A working directory that no longer exists leaves the help text without it
// instead of ending the program.
TEST_F(ConfigTest, WorkingDirectoryGone) {
	// Has to be read before the directory is removed, since current_path throws when the working
	// directory no longer exists.
	const std::filesystem::path saved = std::filesystem::current_path();
	m_dir.MakeDirectory("gone");
	std::filesystem::current_path(m_dir.Join("gone"));
	std::filesystem::remove(m_dir.Join("gone"));
	std::string usage;
	try {
		Config config("torvin");
		usage = config.GetManager()->GetUsage();
	} catch (...) {
		// The working directory belongs to the whole process, so it is put back on the failing
		// path too; otherwise later tests would run in a directory that is gone.
		std::filesystem::current_path(saved);
		throw;
	}
	std::filesystem::current_path(saved);
	EXPECT_NE(usage.find("Specify path to TORVIN_data directory (default: ./TORVIN_data)\n"), std::string::npos);
}

TEST_F(ConfigTest, HelpAndVersionAreReportedToTheCaller) {
	Config config("torvin");
	try {
		Parse(config, { "--nosound", "--help" });
		// Reached only if Parse returns normally. A request to exit arrives as an exception that
		// carries the text to print, so the caller decides how to end.
		FAIL() << "no exit request";
	} catch (const Config::ExitRequest& request) {
		EXPECT_EQ(request.text, config.GetManager()->GetUsage());
	}
	// Options before --help have taken effect by the time the exception is thrown.
	EXPECT_TRUE(config.HasLaunchFlag(Config::LF_NOSOUND));
}

}  // namespace
