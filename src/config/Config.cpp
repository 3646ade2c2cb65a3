/*
 * Turns the command line and config.yml into the settings that the rest of the program reads. The
 * constructor registers one handler per option with the ConfigManager, and each handler checks its
 * value and then writes members or launch-flag bits of this object. Parse drives the manager, and
 * Init wraps Parse to turn its exceptions into printed text and an exit code. Handlers report bad
 * input by throwing std::runtime_error. Several of them read what earlier handlers stored, so the
 * order in which options are handled matters.
 */
#include "config/Config.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <stdexcept>

#include "config/Version.h"
#include "config/wrapped/Config.h"
#include "game/backend/map/tile/Tiles.h"
#include "util/ConfigManager.h"
#include "util/FS.h"
#include "util/LogHelper.h"
#include "util/String.h"
#include "util/random/Random.h"

namespace config {

namespace {

const char s_web_address[] = "https://torvin.example.org";
const char s_licence[] =
	"TORVIN is free software: you may use, study, share and change it under the terms of its licence.";

// Shared by ParseSize, for text of the wrong form, and by the window-size handler, for sides out
// of range.
const char s_size_error[] = "Invalid size specified! Format is WIDTHxHEIGHT, for example: 80x40";

// Where the prefix lives unless "--prefix" says otherwise. Unset and empty
// variables are skipped alike, so the prefix never lands at the root of the
// file system.
std::string GetDefaultPrefix() {
	// The first variable with a value wins, so APPDATA takes precedence over XDG_DATA_HOME, and
	// HOME is consulted only when neither is set. With HOME=/home/u the result is
	// /home/u/.local/share/TORVIN.
	for (const char* name : { "APPDATA", "XDG_DATA_HOME" }) {
		const char* value = std::getenv(name);
		if (value && *value) {
			return std::string(value) + "/TORVIN";
		}
	}
	const char* home = std::getenv("HOME");
	if (home && *home) {
		return std::string(home) + "/.local/share/TORVIN";
	}
	return "./TORVIN";
}

// Reads one side of a size the way strtoul does: leading blanks and a sign
// are accepted and anything after the digits is ignored, but there must be
// digits and the number must fit in 32 bits.
bool ParseDimension(const std::string& text, size_t& out) {
	// For "40x2" strtoul stops at the 'x' and yields 40. For "" or "abc" it consumes nothing and
	// leaves end equal to begin, which is how missing digits are told apart from a real 0.
	const char* begin = text.c_str();
	char* end = nullptr;
	// A successful strtoul leaves errno alone, so a stale ERANGE from an earlier call would
	// otherwise reject a good number.
	errno = 0;
	const unsigned long value = std::strtoul(begin, &end, 10);
	if (end == begin || errno == ERANGE || value > UINT32_MAX) {
		return false;
	}
	out = value;
	return true;
}

// The working directory can be gone (deleted under the running program);
// the help text must not take the start-up down with it.
std::string GetWorkingDirectoryForHelp() {
	try {
		return util::FS::GetCurrentDirectory('/');
	} catch (const std::exception&) {
		return ".";
	}
}

}  // namespace

// The member order in the header matters: m_default_prefix is declared before m_prefix, which is
// built from it. RegisterOptions comes last because its help texts use the default prefix and its
// handlers write to members that must already hold their defaults.
Config::Config(const std::string& program_path)
	: m_manager(std::make_unique<util::ConfigManager>(program_path, this))
	, m_default_prefix(GetDefaultPrefix())
	, m_prefix(m_default_prefix + "/") {
	RegisterOptions();
}

// Defined here, where ConfigManager and wrapped::Config are complete types; the header only
// forward-declares them, and unique_ptr cannot delete an incomplete type.
Config::~Config() = default;

osk::Value* Config::Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
	// The view keeps a plain pointer to the manager. m_wrapped is declared after m_manager and so
	// is destroyed before it.
	if (!m_wrapped) {
		m_wrapped = std::make_unique<wrapped::Config>(m_manager.get());
	}
	return m_wrapped->Wrap(space, ctx, si, ep);
}

void Config::RegisterOptions() {
	util::ConfigManager& m = *m_manager;
	// Makes a handler for an option that is just a switch. It ignores the value text and adds its
	// bit to those already set, so repeating the option changes nothing.
	const auto set_flag = [this](launch_flag_t flag) {
		return [this, flag](const std::string&) {
			m_launch_flags |= flag;
		};
	};
	// The handler outlives this call, so it copies the name and flag but holds target by
	// reference. That is valid because the targets passed below are members of this object.
	const auto add_percentage = [this, &m](const std::string& name, const std::string& what, launch_flag_t flag, float& target) {
		m.AddLaunchFlag(name, "PERCENTAGE", "Generate map with specific " + what, [this, name, flag, &target](const std::string& value) {
			RequireQuickstart();
			SetPercentage(name, value, flag, target);
		});
	};

	m.AddLaunchFlag("benchmark", "Disable VSync and FPS limit", set_flag(LF_BENCHMARK));
	m.AddLaunchFlag(
		"datapath",
		"DATA_PATH",
		"Specify path to TORVIN_data directory (default: " + GetWorkingDirectoryForHelp() + "/TORVIN_data)",
		[this](const std::string& value) {
			m_data_path = value;
		});
	// Leaves parsing by exception, so no later option is handled. The usage text is built when the
	// option is met, after all options below have been registered too.
	m.AddLaunchFlag("help", "Show this message", [this](const std::string&) {
		throw ExitRequest{ m_manager->GetUsage() };
	});
	m.AddLaunchFlag("nosound", "Start without sound", set_flag(LF_NOSOUND));
	m.AddLaunchFlag(
		"prefix", "TORVIN_PREFIX", "Path to store TORVIN data in (default: " + m_default_prefix + ")", [this](const std::string& value) {
			// The separator is added here because GetPrefix promises a path that ends with one;
			// callers can append a file name directly.
			m_prefix = value + "/";
		});
	m.AddLaunchFlag("skipintro", "Skip intro", set_flag(LF_SKIPINTRO));
	m.AddLaunchFlag("showfps", "Show FPS counter at top left corner", set_flag(LF_SHOWFPS));
	m.AddLaunchFlag("nebupath", "NEBU_PATH", "Specify path to NEBU directory (must contain NEBUX too)", [this](const std::string& value) {
		m_nebu_path = value;
	});
	m.AddLaunchFlag(
		"nebutype",
		"NEBU_TYPE",
		"Specify type of NEBU installation: gog, loki, steam, legacy (default: autodetect)",
		[this](const std::string& value) {
			// The match is exact and case-sensitive. When the option is absent, m_nebu_type keeps
			// IT_AUTO.
			if (value == "gog") {
				m_nebu_type = resource::IT_GOG;
			} else if (value == "loki") {
				m_nebu_type = resource::IT_LOKI;
			} else if (value == "steam") {
				m_nebu_type = resource::IT_STEAM;
			} else if (value == "legacy") {
				m_nebu_type = resource::IT_LEGACY;
			} else {
				throw std::runtime_error("Invalid --nebutype value specified! Possible choices: legacy steam loki gog");
			}
		});
	m.AddLaunchFlag("version", "Show version of TORVIN", [](const std::string&) {
		throw ExitRequest{ std::string("\n") + TORVIN_VERSION_FULL + " " + s_web_address + "\n\n" + s_licence + "\n" };
	});
	m.AddLaunchFlag("windowed", "Start in windowed mode", set_flag(LF_WINDOWED));
	m.AddLaunchFlag("window-size", "WINDOW_SIZE", "Size of window", [this](const std::string& value) {
		// Looks at the flags gathered so far, so --windowed has to be handled before this option.
		if (!HasLaunchFlag(LF_WINDOWED)) {
			throw std::runtime_error("Window-related options can only be used after --windowed argument!");
		}
		// ParseSize admits sides of up to 32 bits, so the narrower range is checked here:
		// 65536x600 parses but is refused, since 65536 would wrap to 0 in 16 bits.
		const dimensions_t size = ParseSize(value);
		// The window system takes 16-bit sizes; anything else would wrap.
		if (size.width == 0 || size.height == 0 || size.width > 65535 || size.height > 65535) {
			throw std::runtime_error(s_size_error);
		}
		m_window_size = size;
		m_launch_flags |= LF_WINDOW_SIZE;
	});
	m.AddLaunchFlag("quickstart", "Skip intro and main menu and generate/load map directly", set_flag(LF_QUICKSTART));
	m.AddLaunchFlag("quickstart-seed", "SEED", "Generate map with specific seed (A:B:C:D)", [this](const std::string& value) {
		// Stays outside the try block: it also throws std::runtime_error, and inside, its message
		// would be replaced by the one about the seed format.
		RequireQuickstart();
		try {
			m_quickstart_seed = util::random::Random::ParseState(value);
		} catch (const std::runtime_error&) {
			throw std::runtime_error(
				"Invalid seed format! Seed must contain four numbers separated by colon, for example: "
				"1651011033:1377505029:3019448108:3247278135");
		}
		m_launch_flags |= LF_QUICKSTART_SEED;
	});
	m.AddLaunchFlag("quickstart-mapfile", "MAP_FILE", "Load from existing map file (*.tvm)", [this](const std::string& value) {
		RequireQuickstart();
		// Checked now so that a mistyped path ends the start-up with a clear message. The member
		// and its flag are set only once the file is known to exist.
		if (!util::FS::FileExists(value, '/')) {
			throw std::runtime_error("Map file \"" + value + "\" not found!");
		}
		m_quickstart_mapfile = value;
		m_launch_flags |= LF_QUICKSTART_MAP_FILE;
	});
	using game::backend::map::tile::Tiles;
	// The grid's limits are met only once the map is generated, so the help
	// says them.
	static_assert(Tiles::kMaxWidth == Tiles::kMaxHeight);
	// The text names one limit for both W and H, which is correct only while the assertion above
	// holds.
	const std::string mapsize_help = "Generate map of specific size (WxH; W even, W and H at most " +
									 std::to_string(Tiles::kMaxWidth) + ", W*H at most " +
									 std::to_string(Tiles::kMaxRecords) + ")";
	m.AddLaunchFlag("quickstart-mapsize", "MAP_SIZE", mapsize_help, [this](const std::string& value) {
		RequireQuickstart();
		m_quickstart_mapsize = ParseSize(value);
		m_launch_flags |= LF_QUICKSTART_MAP_SIZE;
	});
	add_percentage("quickstart-map-ocean", "ocean coverage", LF_QUICKSTART_MAP_OCEAN, m_quickstart_map_ocean);
	add_percentage("quickstart-map-erosive", "erosive forces", LF_QUICKSTART_MAP_EROSIVE, m_quickstart_map_erosive);
	add_percentage(
		"quickstart-map-lifeforms", "native lifeforms", LF_QUICKSTART_MAP_LIFEFORMS, m_quickstart_map_lifeforms);
	add_percentage("quickstart-map-clouds", "cloud cover", LF_QUICKSTART_MAP_CLOUDS, m_quickstart_map_clouds);
	m.AddLaunchFlag("quickstart-faction", "FACTION", "Play as specific faction", [this](const std::string& value) {
		RequireQuickstart();
		m_quickstart_faction = value;
		m_launch_flags |= LF_QUICKSTART_FACTION;
	});
	m.AddLaunchFlag("mods", "MODS", "Comma-separated list of mods to load", [this](const std::string& value) {
		AddMods(value);
	});
	m.AddLaunchFlag("playername", "PLAYER NAME", "Specify player name for hosting or joining games", set_flag(LF_PLAYERNAME));
	m.AddLaunchFlag("gamename", "GAME NAME", "Specify game name for hosting game", set_flag(LF_GAMENAME));
	m.AddLaunchFlag("host", "Host a TCP/IP game", [this](const std::string&) {
		// The join handler makes the mirrored check, so the pair is refused whichever option comes
		// first.
		if (HasLaunchFlag(LF_JOIN)) {
			throw std::runtime_error("Using --host with --join is not allowed");
		}
		m_launch_flags |= LF_HOST;
	});
	m.AddLaunchFlag("join", "ADDRESS", "Join a TCP/IP game", [this](const std::string& value) {
		if (HasLaunchFlag(LF_HOST)) {
			throw std::runtime_error("Using --host with --join is not allowed");
		}
		m_launch_flags |= LF_JOIN;
		m_join_address = value;
	});
	m.AddLaunchFlag(
		"maxips", "IPS", "Maximum allowed IPS (iterations per second, determine FPS, default: 500)", [this](const std::string& value) {
			m_launch_flags |= LF_MAXIPS;
			int32_t ips = 0;
			// The range is checked on the 32-bit number, before the cast to uint16_t; 70000 would
			// otherwise turn into 4464 and look valid.
			if (!util::String::ParseInt(value, ips) || ips < 1 || ips > 1000) {
				throw std::runtime_error("--maxips value must be a number from 1 to 1000");
			}
			m_max_ips = static_cast<uint16_t>(ips);
		});
	m.AddLaunchFlag(
		"mainscript", "SCRIPT_NAME", "Specify alternate main script to run (default: main)", [this](const std::string& value) {
			m_main_script = value;
		});
	m.AddLaunchFlag(
		"worldscript",
		"SCRIPT_NAME",
		"Specify alternate world generator script to run (default: default)",
		[this](const std::string& value) {
			m_world_script = value;
		});
	m.AddLaunchFlag("single-thread", "Run everything in same thread", set_flag(LF_SINGLE_THREAD));
}

// ExitRequest does not derive from std::exception, so it needs a handler of its own; the second
// one would not catch it. Neither branch returns, so a caller that gets control back has a
// complete configuration.
void Config::Init(int argc, const char* const* argv) {
	try {
		Parse(argc, argv);
	} catch (const ExitRequest& request) {
		util::LogHelper::Println(request.text, true);
		std::exit(0);
	} catch (const std::exception& e) {
		Error(e.what());
	}
}

// If an option throws, LoadConfig is not reached and the exception passes on to the caller.
void Config::Parse(int argc, const char* const* argv) {
	m_manager->ParseArgs(argc, argv);
	m_manager->LoadConfig();
}

void Config::Error(const std::string& message) const {
	util::LogHelper::Println("\nERROR: " + message + "\n\n" + m_manager->GetHelpHint() + "\n", true);
	std::exit(1);
}

// Called first in every handler that needs quickstart. It sees just the flags set so far, which is
// why the message asks for --quickstart to come before the others.
void Config::RequireQuickstart() const {
	if (!HasLaunchFlag(LF_QUICKSTART)) {
		throw std::runtime_error("Quickstart-related options can only be used after --quickstart argument!");
	}
}

// Stores a whole percentage as a fraction, both bounds included: "40" becomes 0.4 and "100"
// becomes 1.0. On bad input it throws before touching target or the flag, so the default stays in
// place.
void Config::SetPercentage(const std::string& name, const std::string& value, launch_flag_t flag, float& target) {
	int32_t percentage = 0;
	if (!util::String::ParseInt(value, percentage) || percentage < 0 || percentage > 100) {
		throw std::runtime_error(
			"Invalid --" + name + " value specified! Expected number ( 0 to 100 ), got: " + value);
	}
	target = static_cast<float>(percentage) / 100.0f;
	m_launch_flags |= flag;
}

// Resolves each name against m_data_path as it is at this moment, so --datapath has to be handled
// before --mods to have an effect. Paths are appended in the order given, and a repeated option
// adds to the list. Empty pieces are skipped: "a,,b" gives two mods, while "," alone gives none
// and throws.
void Config::AddMods(const std::string& value) {
	for (const std::string& mod : util::String::Split(value, ',')) {
		if (mod.empty()) {
			continue;
		}
		const std::string path = util::FS::JoinPath({ m_data_path, "mods", mod }, '/');
		if (!util::FS::DirectoryExists(path, '/')) {
			throw std::runtime_error("Mod path does not exist or is not a directory: " + path);
		}
		m_mod_paths.push_back(path);
	}
	if (m_mod_paths.empty()) {
		throw std::runtime_error("No mod paths were defined");
	}
	m_launch_flags |= LF_MODS;
}

// Splits at the first lower-case 'x': "80x40" gives width 80 and height 40, and "80X40" is
// refused. The test for npos must come first, because the substr calls rely on a real position.
// Zero is accepted here; callers that cannot use it must check.
Config::dimensions_t Config::ParseSize(const std::string& value) {
	const size_t x = value.find('x');
	dimensions_t size;
	if (x == std::string::npos || !ParseDimension(value.substr(0, x), size.width) ||
		!ParseDimension(value.substr(x + 1), size.height)) {
		throw std::runtime_error(s_size_error);
	}
	return size;
}

// The configured directory comes first and the working directory is the fallback. An empty path or
// "." would list the working directory twice, so it collapses to one entry.
std::vector<std::string> Config::GetPossibleNebuPaths() const {
	if (m_nebu_path.empty() || m_nebu_path == ".") {
		return { "." };
	}
	return { m_nebu_path, "." };
}

// The key has to match the option name registered in RegisterOptions, whose handler fills
// m_nebu_path.
void Config::SetNebuPath(const std::string& path) {
	m_manager->Set("nebupath", path);
}

}  // namespace config
