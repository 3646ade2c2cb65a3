/*
 * Checks the lookup that takes a root directory and a relative name in any letter case and returns
 * the path as it is spelled on disk, or empty text when nothing matches. The tests write files
 * below a temporary directory first, then compare the returned string with the root plus the
 * stored spelling. The last test instead looks up names that exist only in the embedded file
 * table. Names that differ only in case must be able to coexist, so the tests need a
 * case-sensitive file system.
 */
#include <gtest/gtest.h>

#include "support/TempDirectory.h"
#include "util/FS.h"

namespace {

using util::FS;

class FSCaseTest : public ::testing::Test {
protected:
	std::string Resolve(const std::string& name) const { return FS::ResolvePathCaseInsensitive(m_root, name); }

	// Must stay declared before m_root, whose initializer reads its path: members are initialized
	// in declaration order.
	test::TempDirectory m_dir;
	const std::string m_root = m_dir.Path().string();
};

TEST_F(FSCaseTest, FindsEachStoredCaseForm) {
	// Stored name, and what a lookup of interface.pcx must return.
	const std::pair<const char*, const char*> cases[] = {
		{ "exact/interface.pcx", "exact/interface.pcx" },
		{ "upper/INTERFACE.PCX", "upper/INTERFACE.PCX" },
		{ "capital/Interface.pcx", "capital/Interface.pcx" },
		{ "capital_ext/Interface.PCX", "capital_ext/Interface.PCX" },
		{ "listing/iNTERFACE.pcx", "listing/iNTERFACE.pcx" },
	};
	for (const auto& [stored, found] : cases) {
		m_dir.WriteFile(stored, "");
	}
	for (const auto& [stored, found] : cases) {
		// The text before the slash picks the directory to search: "upper/INTERFACE.PCX" gives
		// "upper". One directory per stored form keeps the forms from competing.
		const std::string dir = std::string(stored).substr(0, std::string(stored).find('/'));
		EXPECT_EQ(FS::ResolvePathCaseInsensitive(m_root + "/" + dir, "interface.pcx"), m_root + "/" + found);
	}
	// The name the caller writes need not be lower case either.
	EXPECT_EQ(FS::ResolvePathCaseInsensitive(m_root + "/listing", "Interface.PCX"), m_root + "/listing/iNTERFACE.pcx");
}

TEST_F(FSCaseTest, PairsThatDifferOnlyInCase) {
	m_dir.WriteFile("both/interface.pcx", "");
	m_dir.WriteFile("both/INTERFACE.PCX", "");
	EXPECT_EQ(FS::ResolvePathCaseInsensitive(m_root + "/both", "interface.pcx"), m_root + "/both/interface.pcx");
	EXPECT_EQ(FS::ResolvePathCaseInsensitive(m_root + "/both", "INTERFACE.PCX"), m_root + "/both/INTERFACE.PCX");
	// Upper case is tried before lower case.
	EXPECT_EQ(FS::ResolvePathCaseInsensitive(m_root + "/both", "Interface.pcx"), m_root + "/both/INTERFACE.PCX");

	// Neither of these is a tried form of FOO.tXt: the listing decides, and
	// the entry that sorts first wins.
	m_dir.WriteFile("listed/foO.txt", "");
	// Byte order decides at the second letter: 'O' (0x4F) sorts before 'o' (0x6F), so fOo.txt
	// comes before foO.txt, although it is written later.
	m_dir.WriteFile("listed/fOo.txt", "");
	EXPECT_EQ(FS::ResolvePathCaseInsensitive(m_root + "/listed", "FOO.tXt"), m_root + "/listed/fOo.txt");
}

TEST_F(FSCaseTest, ResolvesComponentByComponent) {
	m_dir.WriteFile("Data/Sub DIR/Opening Menu.wav", "");
	EXPECT_EQ(Resolve("data/sub dir/opening menu.wav"), m_root + "/Data/Sub DIR/Opening Menu.wav");
	// Backslashes in the requested name separate components too; the result uses forward slashes.
	EXPECT_EQ(Resolve("DATA\\sub dir\\OPENING MENU.WAV"), m_root + "/Data/Sub DIR/Opening Menu.wav");
	EXPECT_EQ(Resolve("Data/Sub DIR/Opening Menu.wav"), m_root + "/Data/Sub DIR/Opening Menu.wav");
	// A directory resolves like a file.
	EXPECT_EQ(Resolve("data"), m_root + "/Data");
	EXPECT_EQ(Resolve("data/sub dir"), m_root + "/Data/Sub DIR");
}

TEST_F(FSCaseTest, MissingNamesGiveTheEmptyText) {
	m_dir.WriteFile("Data/file.txt", "");
	EXPECT_EQ(Resolve("missing.pcx"), "");
	EXPECT_EQ(Resolve("data/missing.pcx"), "");
	EXPECT_EQ(Resolve("missing/file.txt"), "");
	// A regular file in the middle of the path ends the lookup without an error.
	EXPECT_EQ(Resolve("data/file.txt/more"), "");
	EXPECT_EQ(FS::ResolvePathCaseInsensitive(m_root + "/nowhere", "file.txt"), "");
}

TEST_F(FSCaseTest, EmbeddedFilesAreFound) {
	// These relative roots are looked up from a fresh working directory, so a hit can only come
	// from the embedded table.
	test::TempDirectory cwd(true);
	EXPECT_EQ(FS::ResolvePathCaseInsensitive("TORVIN_data/default", "textures/demotex.png"),
		"TORVIN_data/default/textures/demotex.png");
	EXPECT_EQ(FS::ResolvePathCaseInsensitive("TORVIN_data/default/textures", "demotex.png"),
		"TORVIN_data/default/textures/demotex.png");
	EXPECT_EQ(FS::ResolvePathCaseInsensitive("TORVIN_data/default", "textures/missing.png"), "");
}

}  // namespace
