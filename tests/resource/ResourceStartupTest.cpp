/*
 * Generates an installation for each case, passes its directory through a command line, and checks
 * which type the resource manager settles on. Config has to parse first, since the manager gets
 * its data path, search paths and type from it. Comparing one resolved file path as well shows
 * that the manager found the generated directory and not some other one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/Config.h"
#include "resource/ResourceManager.h"
#include "support/LogCapture.h"
#include "support/SyntheticInstall.h"
#include "support/TempDir.h"

namespace {

using synthinstall::Layout;
using synthinstall::LetterCase;

// What the program does at start: the directories and the type come from the
// command line, the manager searches them.
TEST(ResourceStartupTest, TheCommandLineFindsAGeneratedInstallationOfEachLayout) {
	// A null nebutype leaves --nebutype out, so the type must be detected. GOG_STEAM fits two
	// types: it is detected as IT_STEAM, and IT_GOG has to be asked for.
	const struct {
		Layout layout;
		const char* nebutype;
		resource::install_type_t stored;
	} cases[] = {
		{ Layout::GOG_STEAM, nullptr, resource::IT_STEAM },
		{ Layout::GOG_STEAM, "gog", resource::IT_GOG },
		{ Layout::GOG_STEAM, "steam", resource::IT_STEAM },
		{ Layout::LOKI, nullptr, resource::IT_LOKI },
		{ Layout::LOKI, "loki", resource::IT_LOKI },
		{ Layout::LEGACY, nullptr, resource::IT_LEGACY },
		{ Layout::LEGACY, "legacy", resource::IT_LEGACY },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::string(synthinstall::SyntheticInstall::GetTypeName(c.layout)) + " " +
			(c.nebutype ? c.nebutype : "autodetect"));
		const test::SyntheticInstall install(c.layout, LetterCase::UPPER);
		const test::TempDir prefix;
		std::vector<const char*> argv = { "torvin", "--prefix", prefix.Path().c_str(), "--nebupath",
			install.GetDirectory().c_str() };
		if (c.nebutype) {
			argv.push_back("--nebutype");
			argv.push_back(c.nebutype);
		}
		config::Config config("torvin");
		config.Parse(static_cast<int>(argv.size()), argv.data());
		const test::LogCapture log(&config);
		resource::ResourceManager manager(config.GetDataPath());
		manager.Init(config.GetPossibleNebuPaths(), config.GetNebuType());
		EXPECT_EQ(manager.GetDetectedType(), c.stored);
		EXPECT_EQ(manager.GetPath(2), install.GetPath("interface.pcx"));
	}
}

}  // namespace
