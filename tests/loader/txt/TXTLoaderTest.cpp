/*
 * Tests turning text into named sections of lines, caching the parsed result by path, and picking
 * a faction's base names out of it. Parsing runs on strings in memory; the loader tests write real
 * files to a temporary directory or use a generated installation. Control goes from a file name
 * through the resource manager to a path, then to the cached parse, then to the base name lists.
 * Loaders are not handed an engine, so an engine object has to be alive before a name or id can be
 * resolved. Cache hits are proved by comparing addresses of returned records, not their contents.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "loader/txt/FactionTXTLoader.h"
#include "loader/txt/TXTLoader.h"
#include "loader/txt/TXTLoaders.h"
#include "resource/ResourceManager.h"
#include "support/ErrorOf.h"
#include "support/InstalledEngine.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

using loader::txt::FactionTXTLoader;
using loader::txt::TXTLoader;
using loader::txt::txt_t;
using Lines = std::vector<std::string>;

// Puts the end after the last line too, so {"a", "b"} with "\r\n" becomes "a\r\nb\r\n". The parser
// adds no empty line for that final end, which lets the input list double as the expected list of
// lines.
std::string WithLineEnds(const Lines& lines, const std::string& end) {
	std::string text;
	for (const auto& line : lines) {
		text += line + end;
	}
	return text;
}

TEST(TXTParseTest, SectionRules) {
	// In the case with a blank in the header, the first "#BASES 2" stands outside a section and is
	// dropped, while the second follows "#BASES" and is kept as content. In the tab case "#\tT "
	// ends in a blank, so it opens nothing and " x\t" is dropped with it; only "#\tT" opens the
	// section "\tT".
	const struct {
		const char* what;
		Lines file;
		std::vector<std::pair<std::string, Lines>> sections;
	} cases[] = {
		{ "sections end at #END, empty lines are skipped, lines outside sections are dropped",
			{ "Zero", "#BASES", "Alpha", "", "Beta", "#END", "Gamma", "#WATERBASES", "Delta" },
			{ { "BASES", { "Alpha", "Beta" } }, { "WATERBASES", { "Delta" } } } },
		{ "a header with a blank is a content line",
			{ "#BASES 2", "#BASES", "#BASES 2", "x" }, { { "BASES", { "#BASES 2", "x" } } } },
		{ "#ENDING closes, #end is a name, # alone names the empty section",
			{ "#A", "a", "#ENDING", "dropped", "#end", "e", "#", "empty" },
			{ { "A", { "a" } }, { "end", { "e" } }, { "", { "empty" } } } },
		{ "a repeated header appends to its section",
			{ "#BASES", "One", "#END", "#OTHER", "o", "#BASES", "Two" },
			{ { "BASES", { "One", "Two" } }, { "OTHER", { "o" } } } },
		{ "a header opens the next section without #END",
			{ "#A", "a", "#B", "b" }, { { "A", { "a" } }, { "B", { "b" } } } },
		{ "nothing is trimmed; a tab is no blank",
			{ "#\tT ", " x\t", "#\tT", "  y  " }, { { "\tT", { "  y  " } } } },
		{ "a header without lines gives an empty section", { "#EMPTY", "#END" }, { { "EMPTY", {} } } },
	};
	for (const auto& c : cases) {
		for (const char* end : { "\n", "\r\n" }) {
			// The assertions below are shared by the whole table, so the trace is what tells which
			// case and line end failed.
			SCOPED_TRACE(std::string(c.what) + (end[0] == '\r' ? " (CR LF)" : " (LF)"));
			const txt_t txt = TXTLoader::Parse(WithLineEnds(c.file, end));
			// The raw lines keep headers, empty lines and dropped lines; only the sections are
			// filtered.
			EXPECT_EQ(txt.lines, c.file);
			// Equal sizes plus a lookup of each expected name rule out extra sections. A failed
			// ASSERT leaves the whole test, so later cases do not run.
			ASSERT_EQ(txt.sections.size(), c.sections.size());
			for (const auto& [name, lines] : c.sections) {
				ASSERT_TRUE(txt.sections.count(name)) << name;
				EXPECT_EQ(txt.sections.at(name), lines) << name;
			}
		}
	}
}

TEST(TXTParseTest, LineEnds) {
	// One carriage return is taken off each line; a last line without a line
	// feed still counts, a final line feed adds no empty line.
	EXPECT_EQ(TXTLoader::Parse("#BASES\r\nA\r\r\nB").lines, (Lines{ "#BASES", "A\r", "B" }));
	// "A\r\r\n" loses one carriage return and keeps the other, and the section holds the same
	// "A\r" as the raw lines.
	EXPECT_EQ(TXTLoader::Parse("#BASES\r\nA\r\r\nB").sections.at("BASES"), (Lines{ "A\r", "B" }));
	EXPECT_EQ(TXTLoader::Parse("a\n\nb\n").lines, (Lines{ "a", "", "b" }));
	EXPECT_TRUE(TXTLoader::Parse("").lines.empty());
	// A carriage return alone is no line end.
	EXPECT_EQ(TXTLoader::Parse("#A\rx\n").sections.count("A\rx"), 1u);
}

TEST(TXTParseTest, GetSection) {
	const txt_t txt = TXTLoader::Parse("#BASES\nA\n");
	EXPECT_EQ(TXTLoader::GetSection(txt, "BASES"), Lines{ "A" });
	// Section names are case-sensitive, and the message repeats the name as it was asked for.
	EXPECT_EQ(test::ErrorOf([&]() { TXTLoader::GetSection(txt, "bases"); }), "file does not contain section #bases");
	EXPECT_EQ(test::ErrorOf([&]() { TXTLoader::GetSection(txt, "WATERBASES"); }),
		"file does not contain section #WATERBASES");
}

TEST(TXTLoaderTest, CachesEachPathOnce) {
	const test::TempDir dir;
	const std::string path = dir.WriteFile("gaians.txt", "#BASES\r\nOld\r\n");
	TXTLoader loader;
	const txt_t& first = loader.LoadTXT(path);
	EXPECT_EQ(TXTLoader::GetSection(first, "BASES"), Lines{ "Old" });

	// Changes on disk are not seen again under the same path.
	dir.WriteFile("gaians.txt", "#BASES\nNew\n");
	// The same address means the same record. The reference must also stay valid when a second
	// path is added below.
	EXPECT_EQ(&loader.LoadTXT(path), &first);
	EXPECT_EQ(TXTLoader::GetSection(first, "BASES"), Lines{ "Old" });

	// Another spelling of the same file is another entry, read anew.
	const txt_t& other = loader.LoadTXT(dir.Path() + "/./gaians.txt");
	EXPECT_NE(&other, &first);
	EXPECT_EQ(TXTLoader::GetSection(other, "BASES"), Lines{ "New" });
}

TEST(TXTLoaderTest, MissingFileCachesNothing) {
	const test::TempDir dir;
	const std::string path = dir.Join("missing.txt");
	TXTLoader loader;
	// The failed load must leave no entry behind, or the load after the file is written could not
	// succeed.
	EXPECT_EQ(test::ErrorOf([&]() { loader.LoadTXT(path); }),
		"file \"" + path + "\" does not exist or is not a file");
	dir.WriteFile("missing.txt", "#A\na\n");
	EXPECT_EQ(TXTLoader::GetSection(loader.LoadTXT(path), "A"), Lines{ "a" });
}

TEST(FactionTXTLoaderTest, BaseNamesFromLFAndCRLF) {
	const test::TempDir dir;
	const Lines file = { "; comment", "#PEACE", "PEACE, faction", "#END", "#BASES", "Base One", "Base Two", "#END",
		"#WATERBASES", "Sea One", "#END" };
	FactionTXTLoader loader;
	for (const char* end : { "\n", "\r\n" }) {
		// The two variants need different file names: one loader serves both, and a reused path
		// would return the record of the first.
		const std::string path = dir.WriteFile(end[0] == '\r' ? "crlf.txt" : "lf.txt", WithLineEnds(file, end));
		const auto& data = loader.LoadFactionData(path);
		EXPECT_EQ(data.land_base_names, (Lines{ "Base One", "Base Two" })) << path;
		EXPECT_EQ(data.water_base_names, Lines{ "Sea One" }) << path;
		EXPECT_EQ(&loader.LoadFactionData(path), &data);
	}
}

TEST(FactionTXTLoaderTest, MissingSectionThrowsEveryTimeWithoutReadingAgain) {
	const test::TempDir dir;
	FactionTXTLoader loader;
	const std::string no_water = dir.WriteFile("nowater.txt", "#BASES\nA\n#END\n");
	const std::string no_land = dir.WriteFile("noland.txt", "#WATERBASES\nA\n#END\n");
	const std::string none = dir.WriteFile("none.txt", "nothing\n");
	EXPECT_EQ(test::ErrorOf([&]() { loader.LoadFactionData(no_water); }), "file does not contain section #WATERBASES");
	// The land section is looked up first.
	EXPECT_EQ(test::ErrorOf([&]() { loader.LoadFactionData(none); }), "file does not contain section #BASES");
	EXPECT_EQ(test::ErrorOf([&]() { loader.LoadFactionData(no_land); }), "file does not contain section #BASES");

	// The parsed file is cached, so the second attempt fails the same way
	// although the file is gone, and a fixed file on disk is not seen.
	std::filesystem::remove(no_water);
	// Reading the disk again would give the message for a missing file instead of the one for a
	// missing section.
	EXPECT_EQ(test::ErrorOf([&]() { loader.LoadFactionData(no_water); }), "file does not contain section #WATERBASES");
	dir.WriteFile("noland.txt", "#BASES\nB\n#WATERBASES\nW\n");
	// The file now has both sections, but the lookup still uses the earlier parse, which holds
	// only WATERBASES.
	EXPECT_EQ(test::ErrorOf([&]() { loader.LoadFactionData(no_land); }), "file does not contain section #BASES");
}

TEST(FactionTXTLoaderTest, ByNameFromAGeneratedInstallation) {
	for (const auto letter_case : { synthinstall::LetterCase::AS_IS, synthinstall::LetterCase::ALTERNATING }) {
		const test::InstalledEngine engine(synthinstall::Layout::GOG_STEAM, letter_case);
		loader::txt::TXTLoaders loaders;
		FactionTXTLoader& factions = *loaders.factions;
		const auto& data = factions.GetFactionDataByName("gaians.txt");
		// This has to be an ASSERT, since front() and back() on an empty vector are undefined.
		ASSERT_EQ(data.land_base_names.size(), 12u);
		EXPECT_EQ(data.land_base_names.front(), "GAIANS Base 1");
		EXPECT_EQ(data.land_base_names.back(), "GAIANS Base 12");
		ASSERT_EQ(data.water_base_names.size(), 6u);
		EXPECT_EQ(data.water_base_names.front(), "GAIANS Sea Base 1");
		// Cached under the resolved path, so the name in other letters is the
		// same record.
		EXPECT_EQ(&factions.GetFactionDataByName("GAIANS.TXT"), &data);
		// Loading by name and loading by resolved path share one cache, so both lead to the same
		// record.
		EXPECT_EQ(&factions.LoadFactionData(engine.GetInstall().GetPath("gaians.txt")), &data);

		// The error comes from resolving the name, before a file is opened, and so differs from
		// the message LoadTXT gives for a missing path.
		EXPECT_EQ(test::ErrorOf([&]() { factions.GetFactionDataByName("nobody.txt"); }),
			"could not resolve resource (path does not exist or is not a file: nobody.txt)");
	}
}

TEST(LoaderTest, ForwardsToTheResourceManager) {
	{
		// The block ends this engine's life before the next one is built, and leaves none for the
		// last checks.
		const test::InstalledEngine engine;
		FactionTXTLoader loader;
		EXPECT_EQ(loader.GetFilename(2), "interface.pcx");
		EXPECT_EQ(loader.GetPath(2), engine.GetResourceManager()->GetPath(2));
		// Comparing addresses shows that the loader passes on the manager's own string and not a
		// copy.
		EXPECT_EQ(&loader.TryResolveName("hive.txt"), &engine.GetResourceManager()->TryResolveName("hive.txt"));
		EXPECT_EQ(loader.TryResolveName("nobody.txt"), "");
		EXPECT_THROW(loader.ResolveName("nobody.txt"), std::runtime_error);
		// std::out_of_range derives from std::logic_error, so a bad id cannot be mistaken for the
		// std::runtime_error of an unresolved name.
		EXPECT_THROW(loader.GetFilename(74), std::out_of_range);
		EXPECT_THROW(loader.GetFactionData(0), std::out_of_range);
	}
	{
		// An engine whose manager has found no installation yet.
		const test::TempDir data;
		// Declared before the engine, which gets a pointer to it, so that it is destroyed after
		// the engine.
		resource::ResourceManager manager(data.Path());
		Engine engine(nullptr, nullptr, &manager, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
			nullptr, nullptr, nullptr);
		EXPECT_THROW(FactionTXTLoader().GetFactionData(49), std::out_of_range);
	}
	// Without an engine nothing resolves.
	EXPECT_THROW(FactionTXTLoader().GetPath(2), std::out_of_range);
	EXPECT_THROW(FactionTXTLoader().ResolveName("gaians.txt"), std::out_of_range);
}

TEST(LoaderTest, Names) {
	// The loaders are const here, so both getters must be callable on const objects.
	const FactionTXTLoader factions;
	EXPECT_EQ(factions.GetNamespace(), "Loader::TXTLoader::FactionTXTLoader::");
	EXPECT_EQ(factions.GetClassName(), "FactionTXTLoader");
	const TXTLoader txt;
	EXPECT_EQ(txt.GetNamespace(), "Loader::TXTLoader::");
	EXPECT_EQ(txt.GetClassName(), "TXTLoader");
}

}  // namespace
