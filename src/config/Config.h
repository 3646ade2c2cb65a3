#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/Module.h"
#include "resource/Types.h"
#include "util/random/Types.h"

namespace util {
class ConfigManager;
}
namespace gc {
class Space;
}
namespace osk {
class ExecutionPointer;
class Value;
struct si_t;
namespace context {
class Context;
}
}  // namespace osk

namespace config {

namespace wrapped {
class Config;
}

// The launch configuration of one run: every setting with its default, the
// launch flags, and the options of the command line and config.yml that
// change them. Read-only once Init has returned, so any thread may read it
// without locking.
class Config : public common::Module {
	TORVIN_CLASS(common::Module, "Config")
public:
	enum launch_flag_t : uint32_t {
		LF_NONE = 0,
		LF_BENCHMARK = 1 << 0,
		LF_SHOWFPS = 1 << 1,
		LF_NOSOUND = 1 << 2,
		LF_SKIPINTRO = 1 << 3,
		LF_WINDOWED = 1 << 4,
		LF_WINDOW_SIZE = 1 << 5,
		LF_QUICKSTART = 1 << 6,
		LF_QUICKSTART_SEED = 1 << 7,
		LF_QUICKSTART_MAP_FILE = 1 << 8,
		LF_QUICKSTART_MAP_SIZE = 1 << 9,
		LF_QUICKSTART_MAP_OCEAN = 1 << 10,
		LF_QUICKSTART_MAP_EROSIVE = 1 << 11,
		LF_QUICKSTART_MAP_LIFEFORMS = 1 << 12,
		LF_QUICKSTART_MAP_CLOUDS = 1 << 13,
		LF_QUICKSTART_FACTION = 1 << 14,
		LF_MODS = 1 << 15,
		LF_PLAYERNAME = 1 << 16,
		LF_GAMENAME = 1 << 17,
		LF_HOST = 1 << 18,
		LF_JOIN = 1 << 19,
		LF_MAXIPS = 1 << 20,
		LF_SINGLE_THREAD = 1 << 21,
	};

	// Width and height as given in the form WIDTHxHEIGHT.
	struct dimensions_t {
		size_t width = 0;
		size_t height = 0;
	};

	// Thrown out of Parse by "--help" and "--version": the text to print
	// before the program ends successfully.
	struct ExitRequest {
		std::string text;
	};

	explicit Config(const std::string& program_path);
	~Config() override;

	Config(const Config&) = delete;
	Config& operator=(const Config&) = delete;

	// Parses the command line, then config.yml. Prints the usage or version
	// text and exits with code 0 when asked for them; any error goes through
	// Error.
	void Init(int argc, const char* const* argv);
	// What Init does, but reports instead of exiting: configuration errors as
	// std::runtime_error, "--help" and "--version" as ExitRequest.
	void Parse(int argc, const char* const* argv);

	// Prints the message with the help hint and exits with code 1.
	[[noreturn]] void Error(const std::string& message) const;

	bool HasLaunchFlag(launch_flag_t flag) const { return (m_launch_flags & flag) != 0; }

	// Ends with the path separator.
	const std::string& GetPrefix() const { return m_prefix; }
	const std::string& GetDataPath() const { return m_data_path; }
	resource::install_type_t GetNebuType() const { return m_nebu_type; }
	const dimensions_t& GetWindowSize() const { return m_window_size; }
	const util::random::state_t& GetQuickstartSeed() const { return m_quickstart_seed; }
	const std::string& GetQuickstartMapFile() const { return m_quickstart_mapfile; }
	const dimensions_t& GetQuickstartMapSize() const { return m_quickstart_mapsize; }
	float GetQuickstartMapOcean() const { return m_quickstart_map_ocean; }
	float GetQuickstartMapErosive() const { return m_quickstart_map_erosive; }
	float GetQuickstartMapLifeforms() const { return m_quickstart_map_lifeforms; }
	float GetQuickstartMapClouds() const { return m_quickstart_map_clouds; }
	const std::string& GetQuickstartFaction() const { return m_quickstart_faction; }
	const std::vector<std::string>& GetModPaths() const { return m_mod_paths; }
	const std::string& GetJoinAddress() const { return m_join_address; }
	const std::string& GetMainScript() const { return m_main_script; }
	const std::string& GetWorldScript() const { return m_world_script; }
	uint16_t GetMaxIPS() const { return m_max_ips; }

	// Directories to search for the legacy installation, in order.
	std::vector<std::string> GetPossibleNebuPaths() const;
	// Stores the path in config.yml for the next start; this run keeps its own.
	void SetNebuPath(const std::string& path);

	// The option manager, whose settings the script view shows.
	util::ConfigManager* GetManager() const { return m_manager.get(); }

	// A new script object of the settings as they are now (torvin.config).
	// The view behind it is made on the first call, on the main thread, and
	// lasts as long as the configuration; its objects are undefined after.
	osk::Value* Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep);

private:
	void RegisterOptions();
	void RequireQuickstart() const;
	void SetPercentage(const std::string& name, const std::string& value, launch_flag_t flag, float& target);
	void AddMods(const std::string& value);
	static dimensions_t ParseSize(const std::string& value);

	std::unique_ptr<util::ConfigManager> m_manager;
	std::unique_ptr<wrapped::Config> m_wrapped;

	const std::string m_default_prefix;
	std::string m_prefix;
	std::string m_data_path = "TORVIN_data";
	std::string m_nebu_path;
	resource::install_type_t m_nebu_type = resource::IT_AUTO;
	uint32_t m_launch_flags = LF_NONE;
	dimensions_t m_window_size;
	util::random::state_t m_quickstart_seed = {};
	std::string m_quickstart_mapfile;
	dimensions_t m_quickstart_mapsize;
	float m_quickstart_map_ocean = 0.4f;
	float m_quickstart_map_erosive = 0.75f;
	float m_quickstart_map_lifeforms = 0.5f;
	float m_quickstart_map_clouds = 0.5f;
	std::string m_quickstart_faction;
	std::vector<std::string> m_mod_paths;
	std::string m_join_address;
	std::string m_main_script = "main";
	std::string m_world_script = "default";
	uint16_t m_max_ips = 500;
};

}  // namespace config
