#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "util/Util.h"

namespace YAML {
class Node;
}

namespace config {
class Config;
}

namespace util {

// The generic half of the configuration: a table of options, the command
// line and config.yml turned into handler calls, and the settings that were
// actually given. What the options mean is the owner's business.
class ConfigManager : public Util {
	TORVIN_CLASS(Util, "ConfigManager")
public:
	typedef std::function<void(const std::string& value)> handler_t;

	struct Argument {
		std::string name;
		bool has_value;
		std::string value_placeholder;
		std::string description;
		handler_t handler;
	};

	struct Setting {
		// Persistent settings are the ones written back to config.yml.
		bool persistent;
		std::string value;
	};

	// Both maps order their names byte-wise, which is also the order of the
	// usage lines and of the keys in a saved config.yml.
	typedef std::map<std::string, Setting> settings_t;
	typedef std::map<std::string, Argument> arguments_t;

	ConfigManager(const std::string& program_path, const config::Config* owner);

	// Registers an option without a value.
	void AddLaunchFlag(const std::string& name, const std::string& description, const handler_t& handler);
	// Registers an option that takes a value.
	void AddLaunchFlag(
		const std::string& name,
		const std::string& value_placeholder,
		const std::string& description,
		const handler_t& handler);

	std::string GetUsage() const;
	std::string GetHelpHint() const;
	const settings_t& GetSettings() const { return m_settings; }

	// Runs one option's handler and records it. With overwrite false an option
	// that is already set is left alone. Throws std::runtime_error.
	const Argument& ProcessArgument(
		const std::string& name,
		const std::optional<std::string>& value,
		const std::string& message_prefix,
		bool persistent,
		bool overwrite);

	void ParseArgs(int argc, const char* const* argv);

	std::string GetConfigPath() const;
	// Reads a settings file (the prefix's config.yml for an empty path); an
	// absent file is not an error. Keys already set are skipped, so the file
	// never overrides the command line.
	void LoadConfig(const std::string& path = "");
	// Processes settings text as if it had been read from the given path.
	void LoadConfigText(const std::string& text, const std::string& path);
	// Writes the persistent settings through a temporary file renamed into
	// place; a failed write throws std::runtime_error.
	void SaveConfig() const;
	// Stores a persistent setting without running a handler, then saves.
	void Set(const std::string& key, const std::string& value);

private:
	void Register(Argument&& argument);
	void ProcessConfigNode(const YAML::Node& root, const std::string& message_prefix);

	const config::Config* m_owner;
	settings_t m_settings;
	std::string m_program_path;
	arguments_t m_arguments;
	const size_t m_indent = 8;
	size_t m_width = 0;
};

}  // namespace util
