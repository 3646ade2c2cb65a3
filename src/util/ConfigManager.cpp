/*
 * Turns command line options and YAML settings into handler calls. Options must be registered
 * first, since ParseArgs and the Load methods pass each name to ProcessArgument, which throws for
 * one missing from m_arguments. It runs the handler and records the value in m_settings, which
 * both sources share. Command line values overwrite and file values do not, so the command line
 * wins in either order; parsing it first also keeps the file's value from reaching the handler.
 */
#include "util/ConfigManager.h"

#include <stdexcept>

#include <yaml-cpp/yaml.h>

#include "config/Config.h"
#include "util/FS.h"
#include "util/String.h"
#include "util/YAMLWriter.h"

namespace util {

namespace {

const std::string s_argument_prefix = "argument --";

}  // namespace

ConfigManager::ConfigManager(const std::string& program_path, const config::Config* owner)
	: m_owner(owner)
	, m_program_path(program_path) {}

void ConfigManager::AddLaunchFlag(const std::string& name, const std::string& description, const handler_t& handler) {
	Register({ name, false, "", description, handler });
}

void ConfigManager::AddLaunchFlag(
	const std::string& name,
	const std::string& value_placeholder,
	const std::string& description,
	const handler_t& handler) {
	Register({ name, true, value_placeholder, description, handler });
}

void ConfigManager::Register(Argument&& argument) {
	// The help column is the least multiple of the indent that fits every
	// option with its placeholder and a gap of at least two blanks.
	const size_t need = argument.name.size() + argument.value_placeholder.size() + 6;
	// A 5-letter name with a 3-letter placeholder needs 14, so the width goes from 0 to 8 to 16;
	// it never shrinks.
	while (m_width < need) {
		m_width += m_indent;
	}
	// Copied before the move, so the key does not refer into the object being emptied. Registering
	// a name again replaces the option.
	const std::string name = argument.name;
	m_arguments.insert_or_assign(name, std::move(argument));
}

std::string ConfigManager::GetUsage() const {
	std::string usage = "Usage:\n\t" + m_program_path + " [options]\n\nOptions:\n";
	const std::string indent(m_indent, ' ');
	for (const auto& [name, argument] : m_arguments) {
		const size_t used = 4 + name.size() + argument.value_placeholder.size();
		// Register keeps the width at least two above used, so 5 and 3 letters at width 16 leave
		// 16 - 12 = 4 blanks.
		const size_t gap = m_width > used ? m_width - used : 1;
		usage += indent + "--" + name + " " + argument.value_placeholder + std::string(gap, ' ') +
				 argument.description + "\n";
	}
	return usage;
}

std::string ConfigManager::GetHelpHint() const {
	return "Run\n\t" + m_program_path + " --help\nfor list of supported options.";
}

const ConfigManager::Argument& ConfigManager::ProcessArgument(
	const std::string& name,
	const std::optional<std::string>& value,
	const std::string& message_prefix,
	bool persistent,
	bool overwrite) {
	const auto it = m_arguments.find(name);
	if (it == m_arguments.end()) {
		throw std::runtime_error("invalid " + message_prefix + name);
	}
	const Argument& argument = it->second;
	// Checked before the already-set test, so a file entry lacking its value fails even if the
	// command line has set the option.
	if (argument.has_value && !value) {
		throw std::runtime_error(message_prefix + name + " requires a value!");
	}
	if (!overwrite && m_settings.count(name)) {
		return argument;
	}
	static const std::string s_empty;
	// Runs before the setting is recorded, so a handler that throws leaves m_settings as it was.
	argument.handler(value ? *value : s_empty);
	m_settings.insert_or_assign(
		name, Setting{ persistent, argument.has_value ? *value : std::string() });
	return argument;
}

void ConfigManager::ParseArgs(int argc, const char* const* argv) {
	int i = 1;
	while (i < argc) {
		const std::string arg = argv[i];
		if (arg.compare(0, 2, "--") != 0) {
			throw std::runtime_error("unknown argument \"" + arg + "\"!");
		}
		// Splits at the first '=', so --a=b=c gives option a the value b=c, and --a= gives an
		// empty value that still counts as one.
		const size_t eq = arg.find('=', 2);
		if (eq != std::string::npos) {
			ProcessArgument(arg.substr(2, eq - 2), arg.substr(eq + 1), s_argument_prefix, false, true);
			i++;
		} else {
			std::optional<std::string> value;
			if (i + 1 < argc) {
				value = argv[i + 1];
			}
			// The following argument is offered before it is known whether the option takes one;
			// the returned entry then decides whether to step over it.
			const Argument& argument = ProcessArgument(arg.substr(2), value, s_argument_prefix, false, true);
			i += argument.has_value ? 2 : 1;
		}
	}
}

std::string ConfigManager::GetConfigPath() const {
	return m_owner->GetPrefix() + "config.yml";
}

void ConfigManager::LoadConfig(const std::string& path) {
	const std::string config_path = path.empty() ? GetConfigPath() : path;
	if (!FS::FileExists(config_path, '/')) {
		return;
	}
	LoadConfigText(FS::ReadTextFile(config_path, '/'), config_path);
}

void ConfigManager::LoadConfigText(const std::string& text, const std::string& path) {
	const std::string message_prefix = "setting " + path + ": ";
	YAML::Node root;
	try {
		root = YAML::Load(text);
	} catch (const YAML::Exception& e) {
		// The library's text alone does not say which file is broken.
		throw std::runtime_error(message_prefix + e.what());
	}
	ProcessConfigNode(root, message_prefix);
}

void ConfigManager::ProcessConfigNode(const YAML::Node& root, const std::string& message_prefix) {
	if (!root.IsMap()) {
		if (root.IsSequence()) {
			throw std::runtime_error(message_prefix + "expected option names with values, found a list");
		}
		// An empty or plain-text document holds no settings.
		return;
	}
	for (const auto& pair : root) {
		const YAML::Node& key = pair.first;
		const YAML::Node& value = pair.second;
		if (!key.IsScalar() && !key.IsNull()) {
			throw std::runtime_error(message_prefix + "option names must be plain text");
		}
		// A null key reads as "null", which no option is called.
		const std::string name = key.IsNull() ? "null" : key.Scalar();
		// A key with nothing after it suits a flag, while an option that takes a value throws
		// here.
		if (value.IsNull()) {
			ProcessArgument(name, std::nullopt, message_prefix, true, false);
		} else if (value.IsScalar()) {
			ProcessArgument(name, value.Scalar(), message_prefix, true, false);
		} else {
			throw std::runtime_error(message_prefix + name + " must have a single value");
		}
	}
}

void ConfigManager::SaveConfig() const {
	YAML::Node root(YAML::NodeType::Map);
	for (const auto& [name, setting] : m_settings) {
		if (setting.persistent) {
			root[name] = setting.value;
		}
	}
	FS::WriteTextFile(GetConfigPath(), YAMLWriter::Dump(root) + String::NewLine(), '/');
}

void ConfigManager::Set(const std::string& key, const std::string& value) {
	// The key is not checked against m_arguments, yet LoadConfig throws for an unregistered name
	// it finds in the file.
	m_settings.insert_or_assign(key, Setting{ true, value });
	SaveConfig();
}

}  // namespace util
