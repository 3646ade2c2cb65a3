/*
 * Tests the option registry that passes command line arguments and the keys of config.yml to
 * registered handlers, and that writes settings back to that file. The fixture's handlers log
 * their calls, its helpers turn a thrown runtime_error into text, and the tests compare the log,
 * the stored settings and the error. Options are registered before anything is parsed. The command
 * line is parsed before the file is loaded, because the file skips the keys already given there.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "config/Config.h"
#include "support/TempDir.h"
#include "util/ConfigManager.h"

namespace {

using util::ConfigManager;

// Option name and value for each handler call, kept as a list because the order and the repeats
// are part of what is tested.
typedef std::vector<std::pair<std::string, std::string>> calls_t;

// A manager with options of its own; its owner only supplies the prefix,
// which is the test's directory.
class ConfigManagerTest : public ::testing::Test {
protected:
	ConfigManagerTest()
		: m_owner("torvin") {
		const std::string prefix = "--prefix=" + m_dir.Path();
		const char* argv[] = { "torvin", prefix.c_str() };
		// The owner needs its prefix before Reset builds a manager on it, as the path of
		// config.yml is derived from that prefix.
		m_owner.Parse(2, argv);
		Reset();
	}

	// A fresh manager with two flags and two options that take a value.
	void Reset() {
		// The log belongs to the fixture and not to the manager, so it has to be emptied
		// separately. A config.yml already on disk is left in place.
		m_calls.clear();
		m_manager = std::make_unique<ConfigManager>("prog", &m_owner);
		for (const char* flag : { "flag", "other" }) {
			m_manager->AddLaunchFlag(flag, "A flag", Recorder(flag));
		}
		for (const char* option : { "name", "prefix" }) {
			m_manager->AddLaunchFlag(option, "VALUE", "An option", Recorder(option));
		}
	}

	ConfigManager::handler_t Recorder(const std::string& name) {
		// name is copied into the handler because the callers pass a temporary string. this is
		// captured as well, so the handlers may not outlive the fixture.
		return [this, name](const std::string& value) {
			m_calls.emplace_back(name, value);
		};
	}

	// Parses the arguments after the program path; returns the error text.
	std::string ParseArgs(const std::vector<std::string>& args) {
		// The pointers refer to the strings in args, which stay alive for the whole call. The
		// first entry takes the place of the program path.
		std::vector<const char*> argv = { "prog" };
		for (const auto& a : args) {
			argv.push_back(a.c_str());
		}
		// An empty result means success. Exceptions of other types are not caught here and fail
		// the test.
		try {
			m_manager->ParseArgs(static_cast<int>(argv.size()), argv.data());
		} catch (const std::runtime_error& e) {
			return e.what();
		}
		return "";
	}

	std::string LoadConfig(const std::string& content) {
		// The file is rewritten on each call, while the manager keeps the settings it already has.
		m_dir.WriteFile("config.yml", content);
		try {
			m_manager->LoadConfig();
		} catch (const std::runtime_error& e) {
			return e.what();
		}
		return "";
	}

	// Writes each setting as name=value, with (p) after a persistent one, in name order. A flag
	// from the file and an option from the command line give "flag=(p) name=cli ".
	std::string SettingsText() const {
		std::string text;
		for (const auto& [name, setting] : m_manager->GetSettings()) {
			text += name + "=" + setting.value + (setting.persistent ? "(p) " : " ");
		}
		return text;
	}

	test::TempDir m_dir;
	config::Config m_owner;
	std::unique_ptr<ConfigManager> m_manager;
	calls_t m_calls;
};

TEST_F(ConfigManagerTest, NamesAndPaths) {
	EXPECT_EQ(m_manager->GetNamespace(), "Util::ConfigManager::");
	EXPECT_EQ(m_manager->GetClassName(), "ConfigManager");
	EXPECT_EQ(m_manager->GetConfigPath(), m_dir.Path() + "/config.yml");
	EXPECT_EQ(m_manager->GetHelpHint(), "Run\n\tprog --help\nfor list of supported options.");
}

// The help column is the least multiple of 8 that fits every option with its
// placeholder; a replaced option keeps the column it widened.
TEST_F(ConfigManagerTest, UsageColumns) {
	ConfigManager manager("p", &m_owner);
	const auto none = [](const std::string&) {};
	manager.AddLaunchFlag("a", "one", none);
	EXPECT_EQ(manager.GetUsage(), "Usage:\n\tp [options]\n\nOptions:\n        --a    one\n");
	manager.AddLaunchFlag("ccc", "XYZW", "three", none);  // needs 13: column 16
	manager.AddLaunchFlag("bb", "two", none);
	// bb was added last but is listed before ccc: the order is by name, not by registration.
	EXPECT_EQ(
		manager.GetUsage(),
		"Usage:\n\tp [options]\n\nOptions:\n"
		"        --a            one\n"
		"        --bb           two\n"
		"        --ccc XYZW     three\n");
	manager.AddLaunchFlag("ccc", "now a flag", none);
	EXPECT_EQ(
		manager.GetUsage(),
		"Usage:\n\tp [options]\n\nOptions:\n"
		"        --a            one\n"
		"        --bb           two\n"
		"        --ccc          now a flag\n");
}

// The calls and settings are those expected when parsing ends, also in the failing cases: what was
// handled before the error stays. Cases that succeed leave error at its default.
struct ArgsCase {
	const char* name;
	std::vector<std::string> args;
	calls_t calls;
	std::string settings;
	std::string error = "";
};

TEST_F(ConfigManagerTest, CommandLineSyntax) {
	// A flag never consumes the argument after it. For "--flag word" the handler receives "word",
	// the setting is stored empty, and then "word" is processed by itself and rejected. An option
	// that takes a value consumes the next argument whatever it looks like, so "--prefix --flag"
	// makes one call. With an equals sign the split is at the first one, so "--name=a=b" gives
	// "a=b".
	const std::vector<ArgsCase> cases = {
		{ "twice", { "--name", "a", "--name", "b" }, { { "name", "a" }, { "name", "b" } }, "name=b " },
		{ "empty after equals", { "--name=" }, { { "name", "" } }, "name= " },
		{ "equals consumes one", { "--prefix=x", "--flag" }, { { "prefix", "x" }, { "flag", "" } }, "flag= prefix=x " },
		{ "value looks like an option", { "--prefix", "--flag" }, { { "prefix", "--flag" } }, "prefix=--flag " },
		{ "value after equals", { "--name=a=b" }, { { "name", "a=b" } }, "name=a=b " },
		// A flag sees the next argument but leaves it to be processed on its own.
		{ "flag sees next", { "--flag", "--other" }, { { "flag", "--other" }, { "other", "" } }, "flag= other= " },
		{ "flag with equals", { "--flag=v" }, { { "flag", "v" } }, "flag= " },
		{ "single dash", { "-flag" }, {}, "", "unknown argument \"-flag\"!" },
		{ "bare word", { "--flag", "word" }, { { "flag", "word" } }, "flag= ", "unknown argument \"word\"!" },
		{ "empty", { "" }, {}, "", "unknown argument \"\"!" },
		{ "dashes only", { "--" }, {}, "", "invalid argument --" },
		{ "dashes and equals", { "--=x" }, {}, "", "invalid argument --" },
		{ "not registered", { "--flag", "--nope", "--other" }, { { "flag", "--nope" } }, "flag= ", "invalid argument --nope" },
		{ "value missing", { "--name" }, {}, "", "argument --name requires a value!" },
	};
	for (const ArgsCase& c : cases) {
		// Calls and settings add up within a manager, so each case needs a fresh one.
		Reset();
		EXPECT_EQ(ParseArgs(c.args), c.error) << c.name;
		EXPECT_EQ(m_calls, c.calls) << c.name;
		EXPECT_EQ(SettingsText(), c.settings) << c.name;
	}
}

TEST_F(ConfigManagerTest, HandlerErrorsPassThrough) {
	m_manager->AddLaunchFlag("bad", "V", "", [](const std::string& value) {
		throw std::runtime_error("rejected " + value);
	});
	EXPECT_EQ(ParseArgs({ "--flag", "--bad", "x", "--other" }), "rejected x");
	// What came before the error stays done; what follows never runs.
	EXPECT_EQ(m_calls, (calls_t{ { "flag", "--bad" } }));
	// bad is absent: an option whose handler throws is not stored.
	EXPECT_EQ(SettingsText(), "flag= ");
}

// Keys run in file order and become persistent settings; a key the command
// line gave is skipped and stays as the command line set it.
TEST_F(ConfigManagerTest, ConfigFileNeverOverridesCommandLine) {
	ASSERT_EQ(ParseArgs({ "--name", "cli" }), "");
	// From here on the log holds just the calls made for the file.
	m_calls.clear();
	// A null, written as ~ or as nothing, counts as no value and suits a flag. The quoted empty
	// string is a real value, so prefix accepts it although it requires one.
	EXPECT_EQ(LoadConfig("other: ~\nname: file\nprefix: \"\"\nflag:\n"), "");
	EXPECT_EQ(m_calls, (calls_t{ { "other", "" }, { "prefix", "" }, { "flag", "" } }));
	EXPECT_EQ(SettingsText(), "flag=(p) name=cli other=(p) prefix=(p) ");

	// The command line's key is not written back.
	m_manager->Set("extra", "1");
	// Entries are sorted by name rather than kept in file order, and the file closes with \r\n
	// after the last one.
	EXPECT_EQ(m_dir.ReadFile("config.yml"), "extra: 1\nflag: \"\"\nother: \"\"\nprefix: \"\"\r\n");
}

TEST_F(ConfigManagerTest, ConfigFileErrors) {
	const std::string path = m_dir.Path() + "/config.yml";
	// The cases share one manager, since a failed load does not hinder the next. A bare null is a
	// missing value when it stands as a value, but as a key it is read as the plain name "null".
	const std::vector<std::pair<std::string, std::string>> cases = {
		{ "flag:\nnope: 1\n", "invalid setting " + path + ": nope" },
		{ "name:\n", "setting " + path + ": name requires a value!" },
		{ "name: null\n", "setting " + path + ": name requires a value!" },
		{ "null: 1\n", "invalid setting " + path + ": null" },
		{ "- flag\n", "setting " + path + ": expected option names with values, found a list" },
		{ "name: {a: b}\n", "setting " + path + ": name must have a single value" },
		{ "[flag]: 1\n", "setting " + path + ": option names must be plain text" },
	};
	for (const auto& [content, error] : cases) {
		EXPECT_EQ(LoadConfig(content), error) << content;
	}
	// Broken YAML names the file before the library's own text.
	const std::string broken = LoadConfig("flag: [\n");
	// The 10 is the length of "setting " plus that of ": ", 8 + 2. The size check below then
	// requires some library text to follow.
	EXPECT_EQ(broken.substr(0, path.size() + 10), "setting " + path + ": ");
	EXPECT_GT(broken.size(), path.size() + 10);
}

TEST_F(ConfigManagerTest, EmptyAbsentAndPlainFilesHoldNothing) {
	m_manager->LoadConfig();  // no file at all
	// A lone scalar at the top level is accepted as holding nothing, unlike the list in
	// ConfigFileErrors, which is an error.
	for (const char* content : { "", "# only a comment\n", "just text\n", "~\n" }) {
		EXPECT_EQ(LoadConfig(content), "") << content;
	}
	EXPECT_TRUE(m_calls.empty());
	EXPECT_TRUE(m_manager->GetSettings().empty());
}

TEST_F(ConfigManagerTest, LoadConfigFromGivenPath) {
	m_dir.WriteFile("elsewhere.yml", "flag:\n");
	m_manager->LoadConfig(m_dir.Join("elsewhere.yml"));
	EXPECT_EQ(m_calls, (calls_t{ { "flag", "" } }));
}

// Values that YAML would read as something else come back as the same text.
TEST_F(ConfigManagerTest, SavedValuesReadBackUnchanged) {
	// The value with an embedded NUL is built with its length, 3, because a plain literal would
	// end after the a.
	const std::vector<std::string> values = {
		"", "null", "~", "true", "a: b", "x #y", " lead", "trail ", "-", "'q", "\"dq", "[x", "@a", "1e3", "a\nb", "C:\\p",
		"\r", "a\r", "C:\\p\r\n", "\ra", "\t", "a\t", "h\xc3\xa9", "\x01\x7f", std::string("a\0b", 3), "--- a",
	};
	for (const std::string& value : values) {
		SCOPED_TRACE(::testing::PrintToString(value));
		// Once inside the file and once at its end.
		ConfigManager writer("prog", &m_owner);
		// Set accepts names that were never registered. The writer starts without settings and
		// does not load the file, so each round replaces what the last one left.
		writer.Set("name", value);
		// other sorts after name and so comes last, directly before the closing \r\n, where a
		// value that ends in \r or \n is hardest to keep apart from the line end.
		writer.Set("other", value);
		// A second manager makes sure the values come from the file and not from the writer's
		// memory.
		ConfigManager reader("prog", &m_owner);
		std::map<std::string, std::string> read;
		for (const char* name : { "name", "other" }) {
			// read is captured by reference because the handlers run later, inside LoadConfig.
			reader.AddLaunchFlag(name, "V", "", [&read, name](const std::string& v) {
				read[name] = v;
			});
		}
		EXPECT_NO_THROW(reader.LoadConfig()) << m_dir.ReadFile("config.yml");
		EXPECT_EQ(read, (std::map<std::string, std::string>{ { "name", value }, { "other", value } }))
			<< m_dir.ReadFile("config.yml");
	}
}

TEST_F(ConfigManagerTest, SetReplacesAndSavesThroughATemporaryFile) {
	m_manager->Set("b", "1");
	m_manager->Set("a", "2");
	m_manager->Set("b", "3");
	EXPECT_EQ(m_dir.ReadFile("config.yml"), "a: 2\nb: 3\r\n");
	// Set stores and saves a value without running a handler.
	EXPECT_TRUE(m_calls.empty());
	// The directory is listed to show that the temporary file is gone once the saves are done.
	std::vector<std::string> names;
	for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path())) {
		names.push_back(entry.path().filename().string());
	}
	EXPECT_EQ(names, std::vector<std::string>{ "config.yml" });
}

TEST_F(ConfigManagerTest, FailedSaveIsReported) {
	config::Config owner("torvin");
	// This directory does not exist, so the save inside Set has nowhere to write.
	const std::string prefix = "--prefix=" + m_dir.Join("missing/dir");
	const char* argv[] = { "torvin", prefix.c_str() };
	owner.Parse(2, argv);
	ConfigManager manager("prog", &owner);
	EXPECT_THROW(manager.Set("a", "1"), std::runtime_error);
	// The setting stays stored for this run.
	EXPECT_EQ(manager.GetSettings().at("a").value, "1");
	// Saving does not create missing directories on the way.
	EXPECT_FALSE(std::filesystem::exists(m_dir.Join("missing")));
}

}  // namespace
