/*
 * Runs ResourceManager against generated installations and compares its paths, detected type,
 * exact log lines and error messages. Init takes candidate directories and a type; after it, ids
 * resolve through GetPath, and names through TryResolveName or ResolveName, which also look in mod
 * directories and the default tree. A LogCapture is in place before the manager it observes does
 * any work. Because its lines pile up, tests that compare whole lists of lines clear it between
 * runs that share a manager.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/Config.h"
#include "resource/ResourceManager.h"
#include "support/LogCapture.h"
#include "support/SyntheticInstall.h"
#include "support/TempDir.h"

namespace {

using resource::ResourceManager;
using synthinstall::Layout;
using synthinstall::LetterCase;

// Init writes each path it was given between these two, followed by "; ". For the paths a and b
// the message reads "(tried paths: a; b; ). Run from", so the separator also stands after the last
// one.
const std::string NOT_FOUND_PREFIX = "Unable to find NEBU distribution (tried paths: ";
const std::string NOT_FOUND_SUFFIX = "). Run from NEBU directory or pass it with --nebupath argument";
// Expected as a separate log line after the failure message, and only when the type was IT_AUTO.
const std::string HINT =
	"Also try --nebutype with your NEBU installation type (e.g. GoG, Loki, Stellar Bundle), this will give more "
	"descriptive errors if some files are not found.";

// The text after the "<ResourceManager::#id> " prefix of each of the
// manager's log lines.
std::vector<std::string> ManagerLines(const test::LogCapture& log, const ResourceManager& manager) {
	// The full name carries the manager's id, so two managers writing to one log are told apart.
	const std::string prefix = "<" + manager.GetFullName() + "> ";
	std::vector<std::string> result;
	for (const auto& line : log.Lines()) {
		// With a start position of 0, rfind can match only at the beginning of the line, which
		// makes this a test for a prefix.
		if (line.rfind(prefix, 0) == 0) {
			result.push_back(line.substr(prefix.size()));
		}
	}
	return result;
}

bool HasLine(const test::LogCapture& log, const ResourceManager& manager, const std::string& text) {
	for (const auto& line : ManagerLines(log, manager)) {
		if (line == text) {
			return true;
		}
	}
	return false;
}

size_t CountLinesStartingWith(const test::LogCapture& log, const ResourceManager& manager, const std::string& start) {
	size_t count = 0;
	for (const auto& line : ManagerLines(log, manager)) {
		count += line.rfind(start, 0) == 0;
	}
	return count;
}

// Gives the message of the error Init threw, or an empty string if it succeeded. Exceptions not
// derived from std::runtime_error pass through and fail the test.
std::string InitError(ResourceManager& manager, const std::vector<std::string>& paths, resource::install_type_t type) {
	try {
		manager.Init(paths, type);
	} catch (const std::runtime_error& e) {
		return e.what();
	}
	return "";
}

// The file an id resolves to under a layout: the legacy layout takes two
// resources from other files.
std::string ExpectedFile(const ResourceManager& manager, Layout layout, resource::resource_id_t id) {
	// In the manager's table id 64 is arialnb.ttf and id 14 is logo.pcx, so GetFilename would give
	// the wrong file here.
	if (layout == Layout::LEGACY && id == 64) {
		return "arialn.ttf";
	}
	if (layout == Layout::LEGACY && id == 14) {
		return "openinga.pcx";
	}
	return manager.GetFilename(id);
}

// Ids and names come from a fixed table that works without an installation, whereas paths exist
// only after Init.
TEST(ResourceTableTest, IdsAndNamesBeforeInit) {
	const test::LogCapture log;
	const ResourceManager manager("TORVIN_data");
	EXPECT_EQ(manager.GetClassName(), "ResourceManager");
	EXPECT_EQ(manager.GetNamespace(), "ResourceManager::");
	EXPECT_EQ(manager.GetDetectedType(), resource::IT_NONE);

	// An id of 0 means that the name is unknown. GetFilename rejects 0, so it cannot be mistaken
	// for a resource.
	const struct {
		const char* name;
		resource::resource_id_t id;
	} ids[] = {
		{ "palette.pcx", 1 },
		{ "texture.pcx", 9 },
		{ "moon1.pcx", 17 },
		{ "S1L1C1.pcx", 20 },
		{ "S1L1C2.pcx", 21 },
		{ "S1L2C1.pcx", 23 },
		{ "S2L1C1.pcx", 29 },
		{ "S3L3C3.pcx", 46 },
		{ "xi.pcx", 47 },
		{ "usurper.pcx", 62 },
		{ "arialnb.ttf", 64 },
		{ "CPU please don't go.wav", 73 },
		// Byte for byte: no other letter case, no path.
		{ "s1l1c1.pcx", 0 },
		{ "Texture.pcx", 0 },
		{ "cpu please don't go.wav", 0 },
		{ "fx/ok.wav", 0 },
		{ "", 0 },
	};
	for (const auto& entry : ids) {
		EXPECT_EQ(manager.FindResourceId(entry.name), entry.id) << entry.name;
		if (entry.id) {
			EXPECT_EQ(manager.GetFilename(entry.id), entry.name);
		}
	}
	// Every id has its own name and finds itself.
	for (resource::resource_id_t id = 1; id <= 73; id++) {
		EXPECT_EQ(manager.FindResourceId(manager.GetFilename(id)), id);
	}
	// Valid ids run from 1 to 73, so these are the nearest values outside on both sides.
	EXPECT_THROW(manager.GetFilename(0), std::out_of_range);
	EXPECT_THROW(manager.GetFilename(74), std::out_of_range);
	// Id 9 is valid, as the table above shows with texture.pcx, but without Init it has no path
	// yet.
	EXPECT_THROW(manager.GetPath(9), std::out_of_range);
	EXPECT_THROW(manager.GetPath(0), std::out_of_range);
}

// One run of the detection test: the installation to generate, the type handed to Init, and the
// type GetDetectedType must report afterwards. The two types differ only where IT_AUTO was
// requested.
struct DetectionCase {
	Layout layout;
	LetterCase letter_case;
	resource::install_type_t requested;
	resource::install_type_t stored;
};

class ResourceDetectionTest : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(ResourceDetectionTest, DetectsTheLayoutAndResolvesEveryId) {
	const DetectionCase& c = GetParam();
	const test::SyntheticInstall install(c.layout, c.letter_case);
	const test::LogCapture log;
	ResourceManager manager("TORVIN_data");
	manager.Init({ install.GetDirectory() }, c.requested);
	EXPECT_EQ(manager.GetDetectedType(), c.stored);

	for (resource::resource_id_t id = 1; id <= 73; id++) {
		// The installation gives the path as spelled on disk, so equality shows that the manager
		// stored the real spelling and not the one in its table.
		const std::string expected = install.GetPath(ExpectedFile(manager, c.layout, id));
		EXPECT_EQ(manager.GetPath(id), expected) << "id " << int(id);
		EXPECT_TRUE(HasLine(log, manager, "Resolved resource #" + std::to_string(id) + " to " + expected));
	}
	// Autodetection may try a layout and reject it on the way, but must not log the files it
	// missed while doing so.
	EXPECT_EQ(CountLinesStartingWith(log, manager, "Could not"), 0u);
	// The table keeps its own names whatever the layout takes instead.
	EXPECT_EQ(manager.GetFilename(64), "arialnb.ttf");
	EXPECT_EQ(manager.GetFilename(14), "logo.pcx");
}

// Builds the name gtest shows for a case. The requested type is part of it because a layout and
// letter case can occur more than once: the shared layout as is appears with IT_AUTO, IT_GOG and
// IT_STEAM, and gtest refuses duplicate names.
std::string DetectionCaseName(const ::testing::TestParamInfo<DetectionCase>& info) {
	// Indexed by the numeric value of LetterCase, so the order here must follow that enum.
	const char* cases[] = { "AsIs", "Upper", "Capitalised", "Alternating" };
	return std::string(synthinstall::SyntheticInstall::GetTypeName(info.param.layout)) +
		cases[static_cast<int>(info.param.letter_case)] + "_type" + std::to_string(info.param.requested);
}

// All twelve pairs of layout and letter case occur. The as-is spelling is repeated with each
// explicit type, so that detection and an explicit request are both covered for every layout.
INSTANTIATE_TEST_SUITE_P(Layouts, ResourceDetectionTest,
	::testing::Values(
		// Autodetection never stores GOG: the shared layout is stored as Steam.
		DetectionCase{ Layout::GOG_STEAM, LetterCase::AS_IS, resource::IT_AUTO, resource::IT_STEAM },
		DetectionCase{ Layout::GOG_STEAM, LetterCase::AS_IS, resource::IT_GOG, resource::IT_GOG },
		DetectionCase{ Layout::GOG_STEAM, LetterCase::AS_IS, resource::IT_STEAM, resource::IT_STEAM },
		DetectionCase{ Layout::LOKI, LetterCase::AS_IS, resource::IT_AUTO, resource::IT_LOKI },
		DetectionCase{ Layout::LOKI, LetterCase::AS_IS, resource::IT_LOKI, resource::IT_LOKI },
		DetectionCase{ Layout::LEGACY, LetterCase::AS_IS, resource::IT_AUTO, resource::IT_LEGACY },
		DetectionCase{ Layout::LEGACY, LetterCase::AS_IS, resource::IT_LEGACY, resource::IT_LEGACY },
		// Other letter cases on disk; the alternating one is found only by
		// listing directories.
		DetectionCase{ Layout::GOG_STEAM, LetterCase::UPPER, resource::IT_AUTO, resource::IT_STEAM },
		DetectionCase{ Layout::GOG_STEAM, LetterCase::CAPITALISED, resource::IT_GOG, resource::IT_GOG },
		DetectionCase{ Layout::GOG_STEAM, LetterCase::ALTERNATING, resource::IT_AUTO, resource::IT_STEAM },
		DetectionCase{ Layout::LOKI, LetterCase::UPPER, resource::IT_LOKI, resource::IT_LOKI },
		DetectionCase{ Layout::LOKI, LetterCase::CAPITALISED, resource::IT_AUTO, resource::IT_LOKI },
		DetectionCase{ Layout::LOKI, LetterCase::ALTERNATING, resource::IT_AUTO, resource::IT_LOKI },
		DetectionCase{ Layout::LEGACY, LetterCase::UPPER, resource::IT_AUTO, resource::IT_LEGACY },
		DetectionCase{ Layout::LEGACY, LetterCase::CAPITALISED, resource::IT_LEGACY, resource::IT_LEGACY },
		DetectionCase{ Layout::LEGACY, LetterCase::ALTERNATING, resource::IT_LEGACY, resource::IT_LEGACY }),
	DetectionCaseName);

TEST(ResourceLayoutTest, LegacyTakesTwoResourcesFromOtherFiles) {
	const test::SyntheticInstall install(Layout::LEGACY);
	const test::LogCapture log;
	ResourceManager manager("TORVIN_data");
	manager.Init({ install.GetDirectory() }, resource::IT_AUTO);
	// Two ids may share one path: 64 gets the path of 63, and 14 that of 15.
	EXPECT_EQ(manager.GetPath(64), manager.GetPath(63));
	EXPECT_EQ(manager.GetPath(14), manager.GetPath(15));
	EXPECT_EQ(manager.GetPath(64), install.GetPath("arialn.ttf"));
	EXPECT_EQ(manager.GetPath(14), install.GetPath("openinga.pcx"));
}

TEST(ResourceLayoutTest, LokiLooksInItsDataFolderWithUnderscores) {
	const test::SyntheticInstall install(Layout::LOKI, LetterCase::CAPITALISED);
	const test::LogCapture log;
	ResourceManager manager("TORVIN_data");
	manager.Init({ install.GetDirectory() }, resource::IT_AUTO);
	// Capitalising changes the first letter of each path component only, so data/fx/menu_down.wav
	// lies on disk as Data/Fx/Menu_down.wav.
	const std::string data = install.GetDirectory() + "/Data";
	EXPECT_EQ(manager.GetPath(68), data + "/Fx/Menu_down.wav");
	EXPECT_EQ(manager.GetPath(64), data + "/Fonts/Arialnb.ttf");
	// A bare name is given both the subdirectory and the underscores of this layout: "menu
	// down.wav" is found as Fx/Menu_down.wav, although neither part was in the request.
	EXPECT_EQ(manager.TryResolveName("menu down.wav"), data + "/Fx/Menu_down.wav");
	EXPECT_EQ(manager.TryResolveName("psi attack.wav"), data + "/Fx/Psi_attack.wav");
	// A name that brings its own directory is looked up below the data folder as well.
	EXPECT_EQ(manager.TryResolveName("facs/fac001.pcx"), data + "/Facs/Fac001.pcx");
}

TEST(ResourceLayoutTest, ADirectoryOfTwoLayoutsIsDetectedAsSteam) {
	const test::SyntheticInstall install(Layout::GOG_STEAM);
	// Writes a second complete layout into the directory of the first.
	synthinstall::SyntheticInstall(Layout::LOKI, LetterCase::AS_IS).Write(install.GetDirectory());
	const test::LogCapture log;
	// Init succeeding with IT_LOKI proves that the directory really holds a Loki installation. The
	// Steam result below is therefore a matter of precedence, not of missing files.
	ResourceManager loki("TORVIN_data");
	loki.Init({ install.GetDirectory() }, resource::IT_LOKI);
	ResourceManager detected("TORVIN_data");
	detected.Init({ install.GetDirectory() }, resource::IT_AUTO);
	EXPECT_EQ(detected.GetDetectedType(), resource::IT_STEAM);
	EXPECT_EQ(detected.GetPath(66), install.GetPath("ok.wav"));
}

// The log is declared before the manager, so it is constructed first and destroyed last and covers
// the manager's whole life.
class ResourceFailureTest : public ::testing::Test {
protected:
	test::LogCapture m_log;
	ResourceManager m_manager{ "TORVIN_data" };
};

TEST_F(ResourceFailureTest, AnEmptyListFailsAtOnce) {
	// With no paths to list, the prefix and suffix meet directly.
	EXPECT_EQ(InitError(m_manager, {}, resource::IT_AUTO), NOT_FOUND_PREFIX + NOT_FOUND_SUFFIX);
	EXPECT_EQ(ManagerLines(m_log, m_manager), (std::vector<std::string>{ NOT_FOUND_PREFIX + NOT_FOUND_SUFFIX, HINT }));
	EXPECT_EQ(m_manager.GetDetectedType(), resource::IT_NONE);
}

TEST_F(ResourceFailureTest, TypesOutsideTheRangeExamineNothing) {
	const test::SyntheticInstall install(Layout::GOG_STEAM);
	// The first directory holds a full installation, so a failure here can come only from the
	// type. Both paths are still listed in the message although neither was looked at.
	for (const int type : { 0, 6, 255 }) {
		m_log.Clear();
		const std::string message =
			InitError(m_manager, { install.GetDirectory(), "elsewhere" }, static_cast<resource::install_type_t>(type));
		EXPECT_EQ(message, NOT_FOUND_PREFIX + install.GetDirectory() + "; elsewhere; " + NOT_FOUND_SUFFIX);
		// Only the failure itself is logged: no hint, no file examined.
		EXPECT_EQ(ManagerLines(m_log, m_manager), std::vector<std::string>{ message });
		EXPECT_EQ(m_manager.GetDetectedType(), resource::IT_NONE);
	}
}

TEST_F(ResourceFailureTest, AutodetectionPassesSilentlyOverOtherDirectories) {
	const test::TempDir empty;
	const test::SyntheticInstall install(Layout::LOKI);
	// The empty directory comes first, so detection has to reject it and go on to the second.
	m_manager.Init({ empty.Path(), install.GetDirectory() }, resource::IT_AUTO);
	EXPECT_EQ(m_manager.GetDetectedType(), resource::IT_LOKI);
	EXPECT_EQ(CountLinesStartingWith(m_log, m_manager, "Could not"), 0u);
}

TEST_F(ResourceFailureTest, AnExplicitTypeExaminesOnlyTheFirstDirectory) {
	const test::TempDir empty;
	const test::SyntheticInstall install(Layout::LOKI);
	// The second directory would satisfy IT_LOKI, yet Init must fail because the first does not.
	// The message names both all the same.
	const std::string message = InitError(m_manager, { empty.Path(), install.GetDirectory() }, resource::IT_LOKI);
	EXPECT_EQ(message, NOT_FOUND_PREFIX + empty.Path() + "; " + install.GetDirectory() + "; " + NOT_FOUND_SUFFIX);
	// Exactly one marker is reported before the failure, and no hint follows since a type was
	// given.
	EXPECT_EQ(ManagerLines(m_log, m_manager),
		(std::vector<std::string>{ "Could not find file: " + empty.Path() + "/nebu", message }));
}

TEST_F(ResourceFailureTest, MissingMarkersAreNamedOnlyForAnExplicitType) {
	// The file named is the first one missing in the manager's own order, not in the order of
	// removal: arialni.ttf is removed first, but arialnbi.ttf is the one reported.
	const struct {
		Layout layout;
		resource::install_type_t type;
		std::vector<std::string> removed;
		std::string named;
	} cases[] = {
		// Only the first missing file of the list is named.
		{ Layout::GOG_STEAM, resource::IT_GOG, { "arialni.ttf", "arialnbi.ttf" }, "arialnbi.ttf" },
		{ Layout::GOG_STEAM, resource::IT_STEAM, { "vendrax.exe" }, "vendrax.exe" },
		{ Layout::LOKI, resource::IT_LOKI, { "nebux.sh" }, "nebux.sh" },
		{ Layout::LEGACY, resource::IT_LEGACY, { "arialr.ttf", "vendra.exe" }, "vendra.exe" },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.named);
		// The files are in upper case on disk while the log is expected to use the manager's own
		// spelling, so the reported path is the one searched for.
		const test::SyntheticInstall install(c.layout, LetterCase::UPPER);
		for (const auto& name : c.removed) {
			install.Remove(name);
		}
		m_log.Clear();
		const std::string message = InitError(m_manager, { install.GetDirectory() }, c.type);
		EXPECT_EQ(message, NOT_FOUND_PREFIX + install.GetDirectory() + "; " + NOT_FOUND_SUFFIX);
		EXPECT_EQ(ManagerLines(m_log, m_manager),
			(std::vector<std::string>{ "Could not find file: " + install.GetDirectory() + "/" + c.named, message }));

		// The same directory again with IT_AUTO: the message is identical, but the hint takes the
		// place of the missing file's name. Clearing is needed because the whole list of lines is
		// compared.
		m_log.Clear();
		EXPECT_EQ(InitError(m_manager, { install.GetDirectory() }, resource::IT_AUTO), message);
		EXPECT_EQ(ManagerLines(m_log, m_manager), (std::vector<std::string>{ message, HINT }));
	}
}

// Here the layout is recognised and a resource is then missing, which is logged as "Could not
// resolve file" instead of "Could not find file".
TEST_F(ResourceFailureTest, MissingResourcesAreNamedOnlyForAnExplicitType) {
	const struct {
		Layout layout;
		resource::install_type_t type;
		// The name handed to the installation's Remove, which is given without the layout's folder
		// or underscores.
		std::string removed;
		// Below the searched directory, without subdirectory or underscores.
		std::string named;
	} cases[] = {
		{ Layout::GOG_STEAM, resource::IT_GOG, "ok.wav", "ok.wav" },
		{ Layout::GOG_STEAM, resource::IT_STEAM, "S2L2C2.pcx", "S2L2C2.pcx" },
		{ Layout::LOKI, resource::IT_LOKI, "menu up.wav", "data/menu up.wav" },
		{ Layout::LOKI, resource::IT_LOKI, "arialn.ttf", "data/arialn.ttf" },
		// The legacy layout looks for openinga.pcx in place of logo.pcx.
		{ Layout::LEGACY, resource::IT_LEGACY, "openinga.pcx", "openinga.pcx" },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.removed);
		const test::SyntheticInstall install(c.layout);
		install.Remove(c.removed);
		m_log.Clear();
		const std::string message = InitError(m_manager, { install.GetDirectory() }, c.type);
		EXPECT_EQ(message, NOT_FOUND_PREFIX + install.GetDirectory() + "; " + NOT_FOUND_SUFFIX);
		EXPECT_EQ(ManagerLines(m_log, m_manager),
			(std::vector<std::string>{ "Could not resolve file: " + install.GetDirectory() + "/" + c.named, message }));
		// Nothing of a partly resolved installation is kept: the file of id 1 was not the one
		// removed, yet GetPath still throws for it.
		EXPECT_EQ(m_manager.GetDetectedType(), resource::IT_NONE);
		EXPECT_THROW(m_manager.GetPath(1), std::out_of_range);

		m_log.Clear();
		EXPECT_EQ(InitError(m_manager, { install.GetDirectory() }, resource::IT_AUTO), message);
		EXPECT_EQ(ManagerLines(m_log, m_manager), (std::vector<std::string>{ message, HINT }));
	}
}

// A candidate the file system cannot even look at (here a name too long for
// it) holds no installation: autodetection goes on with the next one, and an
// explicit type fails with the usual message.
TEST_F(ResourceFailureTest, ACandidateTheFileSystemRefusesHoldsNothing) {
	const test::SyntheticInstall install(Layout::GOG_STEAM);
	// File systems commonly limit a single name to 255 bytes, so looking at a component of 300
	// gives an error and not a plain "does not exist".
	const std::string refused = install.GetDirectory() + "/" + std::string(300, 'x');
	m_manager.Init({ refused, install.GetDirectory() }, resource::IT_AUTO);
	EXPECT_EQ(m_manager.GetDetectedType(), resource::IT_STEAM);

	// A fresh manager, because m_manager already holds the installation found above.
	ResourceManager explicit_type("TORVIN_data");
	m_log.Clear();
	const std::string message = InitError(explicit_type, { refused }, resource::IT_GOG);
	// A std::filesystem error is a std::runtime_error too, so InitError would return its text as
	// well. Comparing the whole message shows that the manager reported its usual failure and did
	// not let such an error escape.
	EXPECT_EQ(message, NOT_FOUND_PREFIX + refused + "; " + NOT_FOUND_SUFFIX);
	EXPECT_EQ(ManagerLines(m_log, explicit_type),
		(std::vector<std::string>{ "Could not find file: " + refused + "/vendra.exe", message }));
}

TEST_F(ResourceFailureTest, AFailedInitChangesNothing) {
	const test::SyntheticInstall install(Layout::GOG_STEAM);
	const test::TempDir empty;
	m_manager.Init({ install.GetDirectory() }, resource::IT_GOG);
	// Held as a copy, so that a later change to the stored path would show in the comparison
	// below.
	const std::string texture = m_manager.GetPath(9);
	// The failing call uses another directory and another type, so a trace of either in the
	// manager would be noticed.
	EXPECT_FALSE(InitError(m_manager, { empty.Path() }, resource::IT_LOKI).empty());
	EXPECT_EQ(m_manager.GetDetectedType(), resource::IT_GOG);
	EXPECT_EQ(m_manager.GetPath(9), texture);
	// Names are still searched in the first installation, so its directory was kept along with the
	// type and the paths.
	EXPECT_EQ(m_manager.TryResolveName("psi blow.wav"), install.GetPath("psi blow.wav"));
}

// The resolution of names through mods, the default tree and the
// installation.
class ResourceNameTest : public ::testing::Test {
protected:
	// A configuration with mods of the given names, whose directories are
	// made below the data directory's "mods" folder; returns their paths.
	std::vector<std::string> Configure(const std::vector<std::string>& mods) {
		// Laid out like a real command line, with the program's name first.
		std::vector<std::string> args = { "torvin", "--prefix", m_prefix.Path(), "--datapath", m_data.Path() };
		std::vector<std::string> paths;
		std::string list;
		for (const auto& mod : mods) {
			// Commas go between the names only: "first" and "second" become "first,second". The
			// order matters, as an earlier mod wins over a later one.
			list += (list.empty() ? "" : ",") + mod;
			m_data.MakeDirectory("mods/" + mod);
			paths.push_back(m_data.Join("mods/" + mod));
		}
		if (!mods.empty()) {
			args.push_back("--mods");
			args.push_back(list);
		}
		std::vector<const char*> argv;
		for (const auto& arg : args) {
			// These pointers refer to the strings in args, so args must stay unchanged and alive
			// until Parse has returned.
			argv.push_back(arg.c_str());
		}
		m_config = std::make_unique<config::Config>("torvin");
		m_config->Parse(static_cast<int>(argv.size()), argv.data());
		// Checks the setup itself: the mods must come out as these directories in this order, or
		// the precedence tests would prove nothing.
		EXPECT_EQ(m_config->GetModPaths(), paths);
		m_log = std::make_unique<test::LogCapture>(m_config.get());
		m_manager = std::make_unique<ResourceManager>(m_config->GetDataPath());
		return paths;
	}

	// Writes a file below a directory (creating its parents); returns its path.
	static std::string Write(const std::string& directory, const std::string& name, const std::string& content) {
		const std::filesystem::path path = std::filesystem::path(directory) / name;
		std::filesystem::create_directories(path.parent_path());
		// The temporary stream is closed at the end of this statement, so the content is on disk
		// before the path is returned. Binary mode keeps the bytes as given.
		std::ofstream(path, std::ios::binary) << content;
		return path.string();
	}

	bool Logged(const std::string& text) const {
		return HasLine(*m_log, *m_manager, text);
	}

	test::TempDir m_prefix;
	test::TempDir m_data;
	// This and the next two are null until Configure has run, so each test calls it before using
	// them. They are destroyed in reverse order: the manager, the log, then the configuration the
	// log was built with, and the temporary directories last.
	std::unique_ptr<config::Config> m_config;
	std::unique_ptr<test::LogCapture> m_log;
	std::unique_ptr<ResourceManager> m_manager;
};

TEST_F(ResourceNameTest, ModOverDefaultOverInstallation) {
	const test::SyntheticInstall install(Layout::GOG_STEAM, LetterCase::UPPER);
	const auto mods = Configure({ "first", "second" });
	m_manager->Init({ install.GetDirectory() }, resource::IT_AUTO);

	EXPECT_EQ(m_manager->TryResolveName("interface.pcx"), install.GetPath("interface.pcx"));
	EXPECT_TRUE(Logged("Resolved resource \"interface.pcx\" to " + install.GetPath("interface.pcx")));

	// The installation has already answered for this name, but a file that appears later in the
	// default tree still wins. The remembered answer therefore must not be consulted before the
	// mods and the default tree.
	const std::string in_default = m_data.WriteFile("default/interface.pcx", "default");
	EXPECT_EQ(m_manager->TryResolveName("Interface.pcx"), in_default);

	// The later mod directory alone, then both: the first in order wins.
	const std::string in_second = Write(mods[1], "INTERFACE.PCX", "second");
	// The result carries the spelling on disk, INTERFACE.PCX, not the one asked for.
	EXPECT_EQ(m_manager->TryResolveName("interface.pcx"), in_second);
	const std::string in_first = Write(mods[0], "Interface.pcx", "first");
	EXPECT_EQ(m_manager->TryResolveName("interface.pcx"), in_first);

	// Names with directories resolve component by component in any case.
	const std::string sound = Write(mods[0], "FX/MENU UP.WAV", "mod sound");
	EXPECT_EQ(m_manager->TryResolveName("fx/menu up.wav"), sound);
	// A backslash separates directories just as a slash does, and leads to the same file.
	EXPECT_EQ(m_manager->TryResolveName("fx\\Menu Up.wav"), sound);
}

TEST_F(ResourceNameTest, ADirectoryOfTheNameEndsTheSearch) {
	const test::SyntheticInstall install(Layout::GOG_STEAM);
	const auto mods = Configure({ "mod" });
	m_manager->Init({ install.GetDirectory() }, resource::IT_AUTO);
	// The installation has a regular ok.wav, but the mod's directory of that name comes earlier in
	// the search. The lookup ends there with a miss and does not fall through to the file.
	std::filesystem::create_directories(mods[0] + "/ok.wav");
	EXPECT_EQ(m_manager->TryResolveName("ok.wav"), "");
	EXPECT_TRUE(Logged("Failed to resolve resource \"ok.wav\""));
}

TEST_F(ResourceNameTest, ResultsAreRememberedByLowerCaseName) {
	const test::SyntheticInstall install(Layout::GOG_STEAM, LetterCase::CAPITALISED);
	Configure({});
	m_manager->Init({ install.GetDirectory() }, resource::IT_AUTO);
	m_log->Clear();

	// Kept as a reference, because its address is compared with that of the second answer.
	const std::string& first = m_manager->TryResolveName("Interface.PCX");
	EXPECT_EQ(first, install.GetPath("interface.pcx"));
	// The first lookup logs one line. The count stays at 1 after the second, which shows that it
	// was answered without a new search.
	EXPECT_EQ(ManagerLines(*m_log, *m_manager).size(), 1u);

	// The installation is not searched again: the answer is the remembered
	// entry itself, even once the file is gone.
	install.Remove("interface.pcx");
	const std::string& second = m_manager->TryResolveName("interface.pcx");
	EXPECT_EQ(&second, &first);
	EXPECT_EQ(ManagerLines(*m_log, *m_manager).size(), 1u);

	// A miss is remembered too.
	EXPECT_EQ(m_manager->TryResolveName("nothing.pcx"), "");
	// The other letter case finds the same remembered miss, so the failure is logged once for the
	// two calls.
	EXPECT_EQ(m_manager->TryResolveName("NOTHING.pcx"), "");
	EXPECT_EQ(CountLinesStartingWith(*m_log, *m_manager, "Failed to resolve resource "), 1u);
}

TEST_F(ResourceNameTest, MissesBeforeTheInstallationAreLookedUpAgain) {
	const test::SyntheticInstall install(Layout::LOKI, LetterCase::ALTERNATING);
	Configure({});
	// Bound as a reference on purpose: it has to be checked for emptiness before Init, since the
	// later lookup fills the same entry.
	const std::string& early = m_manager->TryResolveName("psi blow.wav");
	EXPECT_EQ(early, "");
	EXPECT_TRUE(Logged("Failed to resolve resource \"psi blow.wav\""));

	// A miss is final only once an installation is known. Init makes the manager search again for
	// names it failed to find earlier.
	m_manager->Init({ install.GetDirectory() }, resource::IT_AUTO);
	const std::string& late = m_manager->TryResolveName("psi blow.wav");
	EXPECT_EQ(late, install.GetPath("psi blow.wav"));
	// The reference handed out early is the same entry and sees the result.
	EXPECT_EQ(&early, &late);
}

TEST_F(ResourceNameTest, NothingIsSearchedFromTheRootBeforeTheInstallation) {
	// Without an installation directory the name must not become a path
	// from the file system's root.
	Configure({});
	// An empty installation directory joined with "/" and this name would give /etc/passwd, a file
	// that Unix systems have.
	EXPECT_EQ(m_manager->TryResolveName("etc/passwd"), "");
	EXPECT_EQ(m_manager->TryResolveName("tmp"), "");
}

TEST_F(ResourceNameTest, NamesNeverLeaveTheirRoot) {
	const test::SyntheticInstall install(Layout::GOG_STEAM);
	const auto mods = Configure({ "mod" });
	m_manager->Init({ install.GetDirectory() }, resource::IT_AUTO);
	// Files the names below would reach if they were followed.
	m_data.WriteFile("secret.txt", "outside the default tree");
	Write(mods[0], "inside/secret.txt", "inside the mod");
	// The last component of the installation's path. With it, "fx/../../<that>/ok.wav" climbs out
	// of the installation and back in to a file that exists, so the miss shows that climbing is
	// refused, not that the target is absent.
	const std::string parent = std::filesystem::path(install.GetDirectory()).filename().string();

	// The names cover parent steps with both separators, absolute paths, drive letters and the
	// empty name. For instance "../secret.txt" taken from the default tree would reach the
	// secret.txt written above in the data directory.
	for (const std::string& name : { std::string("../secret.txt"), std::string("default/../secret.txt"),
			 std::string("..\\secret.txt"), std::string("inside/../../secret.txt"),
			 std::string("fx/../../" + parent + "/ok.wav"), std::string(".."), std::string(m_data.Path() + "/secret.txt"),
			 std::string("\\etc\\passwd"), std::string("C:\\secret.txt"), std::string("c:secret.txt"), std::string("") }) {
		SCOPED_TRACE(name);
		EXPECT_EQ(m_manager->TryResolveName(name), "");
		// The log repeats the name exactly as asked, backslashes and letter case included.
		EXPECT_TRUE(Logged("Failed to resolve resource \"" + name + "\""));
		try {
			m_manager->ResolveName(name);
			// Reached only if ResolveName returned. ADD_FAILURE records the failure without
			// throwing, so the handler below does not swallow it.
			ADD_FAILURE() << "no error";
		} catch (const std::runtime_error& e) {
			EXPECT_EQ(std::string(e.what()),
				"could not resolve resource (path does not exist or is not a file: " + name + ")");
		}
	}
	// Dots that stay inside are fine.
	EXPECT_EQ(m_manager->TryResolveName("inside/./secret.txt"), mods[0] + "/inside/./secret.txt");
	// Two dots within a longer component are not a parent step. No file has this name, so this is
	// an ordinary miss.
	EXPECT_EQ(m_manager->TryResolveName("..secret..txt"), "");
}

TEST_F(ResourceNameTest, NamesTooLongForTheFileSystemResolveToNothing) {
	const test::SyntheticInstall install(Layout::GOG_STEAM);
	Configure({ "mod" });
	m_manager->Init({ install.GetDirectory() }, resource::IT_AUTO);
	// The first name has a single component of 304 characters, beyond the usual limit of 255. The
	// second also makes the whole path longer than the 4096 bytes Linux allows.
	for (const std::string& name : { std::string(300, 'a') + ".pcx", "fx/" + std::string(5000, 'b') }) {
		// Too long a name must count as a miss; an exception from the file system would fail the
		// test here.
		EXPECT_EQ(m_manager->TryResolveName(name), "");
		EXPECT_TRUE(Logged("Failed to resolve resource \"" + name + "\""));
	}
}

TEST_F(ResourceNameTest, ResolveNameThrowsWhatTryResolveNameMisses) {
	const test::SyntheticInstall install(Layout::LEGACY);
	Configure({});
	m_manager->Init({ install.GetDirectory() }, resource::IT_AUTO);
	EXPECT_EQ(m_manager->ResolveName("gaians.txt"), install.GetPath("gaians.txt"));
	// The legacy layout has no file of that name; only the resource id
	// reaches its replacement.
	EXPECT_THROW(
		{
			try {
				m_manager->ResolveName("arialnb.ttf");
			} catch (const std::runtime_error& e) {
				EXPECT_EQ(std::string(e.what()),
					"could not resolve resource (path does not exist or is not a file: arialnb.ttf)");
				// Thrown on so that EXPECT_THROW sees it. Without this the inner handler would end
				// the exception and the check would report that nothing was thrown.
				throw;
			}
		},
		std::runtime_error);
}

}  // namespace
