// The configuration as scripts see it (torvin.config).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/Config.h"
#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/context/GlobalContext.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "support/ScriptWorld.h"
#include "support/TempDir.h"
#include "util/ConfigManager.h"

namespace {

using config::Config;
using osk::Value;

// Checks the script-side object that a parsed configuration produces: which settings it shows,
// that scripts cannot write to it, and what becomes of it when the configuration changes or goes
// away. Each test builds a Config from command-line words with Make, turns it into a script object
// with Wrap, and inspects that object from C++. APPDATA points into a temporary directory for the
// length of a test, so SetUp has to run before any Config is made.
class WrappedConfigTest : public ::testing::Test {
protected:
	void SetUp() override {
		const char* appdata = std::getenv("APPDATA");
		if (appdata) {
			m_saved_appdata = appdata;
		}
		setenv("APPDATA", m_dir.Path().c_str(), 1);
		m_world.Run([&]() {
			m_global = new osk::context::GlobalContext(m_world.GetOSK(), "");
			m_world.Keep(m_global);
		});
	}
	void TearDown() override {
		// An optional tells a variable that was unset from one that was set but empty, so each is
		// restored as it was.
		if (m_saved_appdata) {
			setenv("APPDATA", m_saved_appdata->c_str(), 1);
		}
		else {
			unsetenv("APPDATA");
		}
	}

	std::unique_ptr<Config> Make(std::vector<std::string> args) {
		auto config = std::make_unique<Config>("torvin");
		// The program name takes argv[0]. It goes in before any pointer is taken, since inserting
		// moves the strings and would leave earlier c_str() results dangling.
		args.insert(args.begin(), "torvin");
		std::vector<const char*> argv;
		for (const auto& a : args) {
			argv.push_back(a.c_str());
		}
		config->Parse(static_cast<int>(argv.size()), argv.data());
		return config;
	}

	osk::value::Object* Wrap(Config& config) {
		osk::value::Object* object = nullptr;
		m_world.Run([&]() {
			object = static_cast<osk::value::Object*>(config.Wrap(m_world.GetSpace(), m_global, osk::si_t(), m_ep));
			// Kept by the world so that the raw pointer returned here stays usable after Run ends.
			m_world.Keep(object);
		});
		return object;
	}

	test::TempDir m_dir;
	std::optional<std::string> m_saved_appdata;
	test::ScriptWorld m_world;
	osk::context::GlobalContext* m_global = nullptr;
	osk::ExecutionPointer m_ep;
};

TEST_F(WrappedConfigTest, NoOptionsNoMembers) {
	auto config = Make({});
	auto* object = Wrap(*config);
	ASSERT_EQ(object->type, Value::T_OBJECT);
	EXPECT_EQ(object->GetObjectClass(), "Config");
	EXPECT_TRUE(object->GetProperties().empty());
	m_world.Run([&]() {
		// Not even the built-in defaults show.
		EXPECT_EQ(object->Get("worldscript")->type, Value::T_UNDEFINED);
		EXPECT_EQ(object->Get("quickstart")->type, Value::T_UNDEFINED);
	});
}

TEST_F(WrappedConfigTest, OptionsShowAsTexts) {
	auto config = Make({ "--windowed", "--playername", "Bob", "--host", "--gamename", "G1" });
	auto* object = Wrap(*config);
	// Members come out in name order, not command-line order, and an option given without a value
	// shows as an empty text.
	EXPECT_EQ(object->ToString(), "Config{ gamename: G1, host: , playername: Bob, windowed:  }");
	EXPECT_EQ(object->GetWrapobj() != nullptr, true);
}

TEST_F(WrappedConfigTest, AssignmentsAreRefused) {
	auto config = Make({ "--host", "--gamename", "G1" });
	auto* object = Wrap(*config);
	m_world.Run([&]() {
		// One key that exists and one that doesn't: both overwriting and adding must throw.
		for (const char* key : { "host", "newkey" }) {
			try {
				object->Set(key, new osk::value::String(m_world.GetSpace(), "x"), m_world.GetSpace(), m_global,
					osk::si_t(), m_ep);
				ADD_FAILURE() << key;
			}
			catch (const osk::Exception& e) {
				EXPECT_EQ(e.error_class, "OSKInvalidAssignment");
				EXPECT_EQ(e.reason, "Property is read-only");
			}
		}
	});
	EXPECT_EQ(object->ToString(), "Config{ gamename: G1, host:  }");
	// The refused write must not have reached the settings behind the object either.
	EXPECT_EQ(config->GetManager()->GetSettings().at("host").value, "");
	EXPECT_EQ(config->GetManager()->GetSettings().count("newkey"), 0u);
}

TEST_F(WrappedConfigTest, EachObjectShowsTheSettingsOfItsMoment) {
	auto config = Make({ "--windowed" });
	auto* before = Wrap(*config);
	std::filesystem::create_directories(config->GetPrefix());
	// Set between the two wraps, so only the second object may list nebupath.
	config->SetNebuPath("/games/nebu");
	auto* after = Wrap(*config);
	EXPECT_EQ(before->GetProperties().count("nebupath"), 0u);
	EXPECT_EQ(after->ToString(), "Config{ nebupath: /games/nebu, windowed:  }");
	// Both wrap the one view.
	EXPECT_EQ(before->GetWrapobj(), after->GetWrapobj());

	// The view goes with the configuration, and its objects with it.
	config.reset();
	// Only the configuration is gone; m_world still keeps both objects, so they can be asked for
	// their type.
	EXPECT_EQ(before->GetTypeString(), "Undefined");
	EXPECT_EQ(after->GetTypeString(), "Undefined");
}

}  // namespace
