/*
 * Exercises the file layer from pure text handling of paths up to reads, writes and listings on a
 * real disk. The path tests compare strings, while the disk tests run inside a temporary working
 * directory, so relative names land there. Reads look for a regular file on disk first and fall
 * back to the table of embedded files, whose keys are normalized path texts. The expected embedded
 * content comes from the source tree, so TORVIN_SOURCE_DIR has to point at it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "embedded/Embedded.h"
#include "support/TempDirectory.h"
#include "util/FS.h"

namespace {

namespace fs = std::filesystem;
using util::FS;
typedef std::vector<std::string> list_t;

// Serves both as an embedded key and, below "data/", as the location of the same file in the
// source tree.
const std::string DEMOTEX = "TORVIN_data/default/textures/demotex.png";

// A file that cannot be opened gives empty text rather than an error, so a caller has to rule out
// an empty result before using it as the expected content.
std::string ReadSourceFile(const std::string& relative) {
	std::ifstream in(fs::path(TORVIN_SOURCE_DIR) / relative, std::ios::binary);
	return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

std::string AsText(const std::vector<uint8_t>& bytes) {
	return std::string(bytes.begin(), bytes.end());
}

TEST(FSPathTest, NamesAndExtensions) {
	EXPECT_EQ(FS::GetDirName("a/b/c", '/'), "a/b");
	EXPECT_EQ(FS::GetDirName("c", '/'), "");
	// A name directly below the root gives the same empty directory as a name without a separator,
	// so the result alone cannot tell the two apart.
	EXPECT_EQ(FS::GetDirName("/c", '/'), "");
	// The split is at the last separator: "a/b/" divides into "a/b" and an empty base name.
	EXPECT_EQ(FS::GetDirName("a/b/", '/'), "a/b");
	EXPECT_EQ(FS::GetDirName("a\\b", '\\'), "a");
	EXPECT_EQ(FS::GetBaseName("a/b/", '/'), "");
	EXPECT_EQ(FS::GetBaseName("c", '/'), "c");
	EXPECT_EQ(FS::GetBaseName("x/y.pcx", '/'), "y.pcx");

	EXPECT_EQ(FS::GetExtension("x/y.tar.gz", '/'), ".gz");
	EXPECT_EQ(FS::GetExtension("x.y/z", '/'), "");
	// A leading dot starts an extension here, unlike in std::filesystem, where ".hidden" has none.
	EXPECT_EQ(FS::GetExtension(".hidden", '/'), ".hidden");
	EXPECT_EQ(FS::GetExtension("name.", '/'), ".");
	EXPECT_EQ(FS::GetExtension("none", '/'), "");

	EXPECT_EQ(FS::GetExtensions("main.trv.js", '/'), (list_t{ ".trv", ".js" }));
	EXPECT_EQ(FS::GetExtensions("a.b/c", '/'), list_t{});
	EXPECT_EQ(FS::GetExtensions(".a.b", '/'), (list_t{ ".a", ".b" }));
	// Dots in directory names do not count; the list covers the last component alone, from left to
	// right.
	EXPECT_EQ(FS::GetExtensions("d.x/f.y.z", '/'), (list_t{ ".y", ".z" }));
	EXPECT_EQ(FS::GetExtensions("", '/'), list_t{});
}

TEST(FSPathTest, JoinConvertStripAbsolute) {
	EXPECT_EQ(FS::JoinPath({}, '/'), "");
	// Empty parts are kept, which is why two separators meet.
	EXPECT_EQ(FS::JoinPath({ "a", "", "b" }, '/'), "a//b");
	EXPECT_EQ(FS::JoinPath({ "TORVIN_data", "default", "main" }, '/'), "TORVIN_data/default/main");
	EXPECT_EQ(FS::ConvertPath("a\\b\\c", '/'), "a/b/c");
	// Conversion replaces backslashes by the given separator and leaves forward slashes alone, so
	// asking for backslashes changes nothing.
	EXPECT_EQ(FS::ConvertPath("a\\b/c", '\\'), "a\\b/c");

	EXPECT_TRUE(FS::IsDriveLetter("C:"));
	EXPECT_FALSE(FS::IsDriveLetter("c:"));
	EXPECT_FALSE(FS::IsDriveLetter("C:/"));

	EXPECT_EQ(FS::StripLeadingDotSlash("././name", '/'), "name");
	EXPECT_EQ(FS::StripLeadingDotSlash(".", '/'), "");
	EXPECT_EQ(FS::StripLeadingDotSlash("./", '/'), "");
	// Each leading "./" is removed, but the "." left over stays. A text that is just "." from the
	// start becomes empty.
	EXPECT_EQ(FS::StripLeadingDotSlash("./.", '/'), ".");
	EXPECT_EQ(FS::StripLeadingDotSlash("../x", '/'), "../x");
	EXPECT_EQ(FS::StripLeadingDotSlash("a/./b", '/'), "a/./b");
	EXPECT_EQ(FS::StripLeadingDotSlash("x", '/'), "x");
	EXPECT_EQ(FS::StripLeadingDotSlash("", '/'), "");

	EXPECT_TRUE(FS::IsAbsolutePath("/", '/'));
	EXPECT_TRUE(FS::IsAbsolutePath("/x", '/'));
	// A leading backslash makes a path absolute even when the separator is a slash.
	EXPECT_TRUE(FS::IsAbsolutePath("\\x", '/'));
	EXPECT_FALSE(FS::IsAbsolutePath("x/y", '/'));
	EXPECT_FALSE(FS::IsAbsolutePath("", '/'));
	EXPECT_FALSE(FS::IsAbsolutePath("C:", '/'));

	const std::string cwd = fs::current_path().string();
	EXPECT_EQ(FS::GetCurrentDirectory('/'), cwd);
	// The result is built from the working directory and the text; no file named x has to exist.
	EXPECT_EQ(FS::GetAbsolutePath("x", '/'), cwd + "/x");
	EXPECT_EQ(FS::GetAbsolutePath("././x/y", '/'), cwd + "/x/y");
	EXPECT_EQ(FS::GetAbsolutePath("/abs/x", '/'), "/abs/x");
	EXPECT_EQ(FS::ListDrives(), list_t{ "/" });
}

TEST(FSPathTest, EmbeddedKeyIsMadeFromTheTextAlone) {
	// Backslashes become slashes, then "." and ".." are resolved without asking the disk. In
	// "a/../../b" the first ".." cancels a, and the second has nothing left to cancel and stays,
	// giving "../b". Below the root a surplus ".." is dropped instead, so "/../a" gives "/a". When
	// the last name is cancelled the slash before it remains: "a/b/.." gives "a/".
	const std::pair<const char*, const char*> cases[] = {
		{ "", "" },
		{ "TORVIN_data/default/main.trv.js", "TORVIN_data/default/main.trv.js" },
		{ "TORVIN_data\\default\\main.trv.js", "TORVIN_data/default/main.trv.js" },
		{ "./TORVIN_data//default/./main.trv.js", "TORVIN_data/default/main.trv.js" },
		{ "TORVIN_data/default/game/../factions.trv.js", "TORVIN_data/default/factions.trv.js" },
		{ "a/..", "." },
		{ ".", "." },
		{ "a/b/..", "a/" },
		{ "a/.", "a/" },
		{ "../a", "../a" },
		{ "../", ".." },
		{ "a/../../b", "../b" },
		{ "/..", "/" },
		{ "/../a", "/a" },
		{ "//a//b//", "/a/b/" },
	};
	for (const auto& [path, key] : cases) {
		EXPECT_EQ(FS::GetEmbeddedKey(path), key) << "path: " << path;
	}
}

// A working directory without a TORVIN_data folder.
class FSDiskTest : public ::testing::Test {
protected:
	// GoogleTest builds a new fixture for each test, so files left by one test are not seen by the
	// next.
	test::TempDirectory m_dir{ true };
};

TEST_F(FSDiskTest, EmbeddedFilesWithoutADataFolder) {
	const std::string png = ReadSourceFile("data/" + DEMOTEX);
	ASSERT_FALSE(png.empty());
	// Four spellings that reduce to one key: backslashes, a leading "./" and a ".." in the middle.
	for (const char* path : { "TORVIN_data/default/textures/demotex.png", "TORVIN_data\\default\\textures\\demotex.png",
			 "./TORVIN_data/default/textures/demotex.png", "TORVIN_data/default/ui/../textures/demotex.png" }) {
		EXPECT_TRUE(FS::Exists(path, '/')) << path;
		EXPECT_TRUE(FS::FileExists(path, '/')) << path;
		EXPECT_TRUE(FS::IsFile(path, '/')) << path;
		EXPECT_FALSE(FS::IsDirectory(path, '/')) << path;
		EXPECT_EQ(AsText(FS::ReadBinaryFile(path, '/')), png) << path;
		EXPECT_EQ(FS::ReadTextFile(path, '/'), png) << path;
	}
	// Keys compare byte for byte, and folders of the embedded tree are not
	// directories.
	EXPECT_FALSE(FS::FileExists("TORVIN_data/default/textures/Demotex.png", '/'));
	EXPECT_FALSE(FS::DirectoryExists("TORVIN_data/default", '/'));
	EXPECT_FALSE(FS::Exists("TORVIN_data/default/textures", '/'));
	// The leading slash survives normalization, so this key differs from the stored one.
	EXPECT_FALSE(FS::Exists("/" + DEMOTEX, '/'));

	// The call to at() throws if the font is not in the table, so a missing entry fails the test
	// too.
	EXPECT_EQ(FS::ReadBinaryFile(embedded::BUILTIN_FONT, '/').size(), embedded::GetFiles().at(embedded::BUILTIN_FONT).size());
}

TEST_F(FSDiskTest, DiskFilesOverrideEmbeddedOnesOneByOne) {
	// An empty data folder hides nothing.
	fs::create_directory("TORVIN_data");
	EXPECT_TRUE(FS::FileExists(DEMOTEX, '/'));
	EXPECT_EQ(FS::ReadBinaryFile(DEMOTEX, '/').size(), ReadSourceFile("data/" + DEMOTEX).size());

	// A file on disk is read in place of the embedded one; its neighbours
	// still come from the table.
	m_dir.WriteFile(DEMOTEX, "on disk");
	EXPECT_TRUE(FS::FileExists(DEMOTEX, '/'));
	EXPECT_EQ(FS::ReadTextFile(DEMOTEX, '/'), "on disk");
	// The backslashes have to be converted before the disk is asked. Otherwise the disk file would
	// be missed and the embedded content returned.
	EXPECT_EQ(FS::ReadTextFile("TORVIN_data\\default\\textures\\demotex.png", '/'), "on disk");
	// The folder now really exists, so it counts as a directory, which an embedded folder does
	// not.
	EXPECT_TRUE(FS::DirectoryExists("TORVIN_data/default/textures", '/'));
	m_dir.WriteFile("TORVIN_data/default/extra.trv.js", "x");
	EXPECT_EQ(FS::ReadTextFile("TORVIN_data/default/extra.trv.js", '/'), "x");
	EXPECT_TRUE(FS::FileExists(embedded::BUILTIN_FONT, '/'));

	// A directory in the embedded file's place: existence still answers from
	// the table, and so does the read, since the directory is not a file.
	fs::remove(DEMOTEX);
	fs::create_directory(DEMOTEX);
	EXPECT_TRUE(FS::IsFile(DEMOTEX, '/'));
	EXPECT_EQ(FS::ReadBinaryFile(DEMOTEX, '/').size(), ReadSourceFile("data/" + DEMOTEX).size());
}

TEST_F(FSDiskTest, ReadFailuresNameThePathAsGiven) {
	// Returns the text of the error, or "no error" if the read succeeds, so a read that fails to
	// throw shows up as a plain mismatch. Exceptions of other types pass through and fail the
	// test.
	const auto message = [](const std::string& path) {
		try {
			FS::ReadTextFile(path, '/');
		}
		catch (const std::runtime_error& e) {
			return std::string(e.what());
		}
		return std::string("no error");
	};
	EXPECT_EQ(message("missing/./x.txt"), "file \"missing/./x.txt\" does not exist or is not a file");
	fs::create_directory("folder");
	EXPECT_EQ(message("folder"), "file \"folder\" does not exist or is not a file");
	EXPECT_EQ(message(""), "file \"\" does not exist or is not a file");
	EXPECT_THROW(FS::ReadBinaryFile("folder", '/'), std::runtime_error);

	// A regular file whose content the system refuses to hand out.
	if (fs::is_regular_file("/proc/self/mem")) {
		// The guard above skips this part on systems without such a file. Only the start of the
		// message is compared, because rfind with position 0 can match nowhere else.
		const std::string text = message("/proc/self/mem");
		EXPECT_EQ(text.rfind("file \"/proc/self/mem\" cannot be read", 0), 0u) << text;
	}
}

// A status the system cannot give is no error of the caller's: such a path
// is simply not there.
TEST_F(FSDiskTest, PathsWhoseStatusCannotBeReadAreAbsent) {
	// Needed for the case "file.txt/x", where a regular file stands in the place of a directory.
	FS::WriteTextFile("file.txt", "x", '/');
	// The link points at itself, so following it can never end.
	fs::create_symlink("loop", "loop");
	// Longer than the 255 bytes that common file systems allow for one name.
	const std::string long_name(300, 'a');
	for (const std::string& path : { long_name, "dir/" + long_name + "/x", "x/../" + long_name, std::string("loop"),
			 std::string("loop/x"), std::string("file.txt/x") }) {
		// Cuts the trace to 40 characters so that the long names do not flood the output.
		SCOPED_TRACE(path.substr(0, 40));
		EXPECT_FALSE(FS::Exists(path, '/'));
		EXPECT_FALSE(FS::IsFile(path, '/'));
		EXPECT_FALSE(FS::IsDirectory(path, '/'));
		EXPECT_FALSE(FS::FileExists(path, '/'));
		EXPECT_FALSE(FS::DirectoryExists(path, '/'));
		EXPECT_THROW(FS::ReadTextFile(path, '/'), std::runtime_error);
	}
}

TEST_F(FSDiskTest, ReadsAndWritesAreByteExact) {
	// The explicit length of 14 keeps the zero byte and the 0xff after it; without it the string
	// would end at the zero. Line endings must come back unchanged as well.
	const std::string text = std::string("line\r\nnext\r\n\0\xff", 14);
	FS::WriteTextFile("file.txt", text, '/');
	EXPECT_EQ(FS::ReadTextFile("file.txt", '/'), text);
	EXPECT_EQ(AsText(FS::ReadBinaryFile("./file.txt", '/')), text);
	// The new content is shorter than the old, so any leftover tail would show in the next read.
	FS::WriteTextFile("file.txt", "short", '/');
	EXPECT_EQ(FS::ReadTextFile(m_dir / "file.txt", '/'), "short");
	FS::WriteTextFile("empty.txt", "", '/');
	// An empty file is a successful read with no content, not a failure.
	EXPECT_EQ(FS::ReadTextFile("empty.txt", '/'), "");
	EXPECT_TRUE(FS::ReadBinaryFile("empty.txt", '/').empty());
	// Written through a temporary file that is gone afterwards.
	EXPECT_EQ(FS::ListDirectory(".", false, '/'), (list_t{ "empty.txt", "file.txt" }));
}

TEST_F(FSDiskTest, FailedWritesAreReported) {
	EXPECT_THROW(FS::WriteTextFile("no/such/dir/file.txt", "x", '/'), std::runtime_error);
	// A failed write must not create the missing parent directories.
	EXPECT_FALSE(fs::exists("no"));
	fs::create_directory("folder");
	try {
		FS::WriteTextFile("folder", "x", '/');
		FAIL() << "writing over a directory succeeded";
	}
	catch (const std::runtime_error& e) {
		EXPECT_EQ(std::string(e.what()).rfind("file \"folder\" cannot be written: ", 0), 0u) << e.what();
	}
	EXPECT_TRUE(fs::is_directory("folder"));
	// The listing also proves that the failed write left no temporary file behind.
	EXPECT_EQ(FS::ListDirectory(".", false, '/'), list_t{ "folder" });
}

TEST_F(FSDiskTest, WritesKeepPermissionsAndLinks) {
	FS::WriteTextFile("secret.yml", "a", '/');
	fs::permissions("secret.yml", fs::perms::owner_read | fs::perms::owner_write);
	// The content goes through a temporary file, so the mode of the existing file has to be
	// carried over; otherwise this rewrite could widen access to the file.
	FS::WriteTextFile("secret.yml", "b", '/');
	EXPECT_EQ(fs::status("secret.yml").permissions(), fs::perms::owner_read | fs::perms::owner_write);

	fs::create_symlink("secret.yml", "link.yml");
	FS::WriteTextFile("link.yml", "through the link", '/');
	// The write must reach the target and leave the link in place. Replacing the link itself would
	// leave "b" in secret.yml.
	EXPECT_TRUE(fs::is_symlink("link.yml"));
	EXPECT_EQ(FS::ReadTextFile("secret.yml", '/'), "through the link");
}

TEST_F(FSDiskTest, DirectoriesAndListings) {
	FS::CreateDirectoryIfNotExists("a/b/c", '/');
	EXPECT_TRUE(fs::is_directory("a/b/c"));
	EXPECT_TRUE(FS::DirectoryExists("a/b", '/'));
	EXPECT_FALSE(FS::FileExists("a/b", '/'));
	// Creating a directory that is already there is not an error.
	FS::CreateDirectoryIfNotExists("a/b/c", '/');
	FS::CreateDirectoryIfNotExists("a\\b\\d", '/');
	EXPECT_TRUE(fs::is_directory("a/b/d"));

	m_dir.WriteFile("a/b/zeta", "");
	m_dir.WriteFile("a/b/Zeta", "");
	m_dir.WriteFile("a/b/alpha", "");
	// Files and directories are sorted together by byte value, so "Zeta" comes before "alpha": 'Z'
	// is 0x5A and 'a' is 0x61.
	EXPECT_EQ(FS::ListDirectory("a/b", false, '/'), (list_t{ "Zeta", "alpha", "c", "d", "zeta" }));
	EXPECT_EQ(FS::ListDirectory("a/b/", false, '/'), (list_t{ "Zeta", "alpha", "c", "d", "zeta" }));
	EXPECT_EQ(FS::ListDirectory("a/b", true, '/'), (list_t{ "a/b/Zeta", "a/b/alpha", "a/b/c", "a/b/d", "a/b/zeta" }));
	EXPECT_EQ(FS::ListDirectory("a/b/", true, '/').front(), "a/b/Zeta");
	// The separator applies to the whole returned path, including the part the caller passed with
	// slashes.
	EXPECT_EQ(FS::ListDirectory("a/b", true, '\\').front(), "a\\b\\Zeta");
	// Listing a file or a missing path gives an empty list and does not throw.
	EXPECT_EQ(FS::ListDirectory("a/b/zeta", false, '/'), list_t{});
	EXPECT_EQ(FS::ListDirectory("missing", false, '/'), list_t{});
	EXPECT_FALSE(FS::ListDirectory("", false, '/').empty());

	EXPECT_EQ(FS::GetNativePath("a/b/../b/./c", '/'), (m_dir.Path() / "a/b/c").string());
	// An existing path comes back absolute. Here the first component is missing, so the text is
	// only simplified and stays relative, even though "a" exists.
	EXPECT_EQ(FS::GetNativePath("missing/../a", '/'), "a");
	EXPECT_EQ(FS::GetNativePath("missing/x", '/'), "missing/x");
	// The ".." is resolved in the text first; the system itself would fail on the missing
	// directory.
	EXPECT_TRUE(FS::IsDirectory("missing/../a/b", '/'));
}

}  // namespace
