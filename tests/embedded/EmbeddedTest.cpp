/*
 * Compares the embedded file table with the default data tree on disk, in both directions, then
 * checks the structure of the built-in font. The tree is read under TORVIN_SOURCE_DIR while the
 * test runs, so the sources must still be there.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "embedded/Embedded.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
	std::ifstream in(path, std::ios::binary);
	return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// The table must hold exactly the files of the default tree in the sources
// and the built-in font, byte for byte.
TEST(EmbeddedTest, TableMatchesTheDefaultTreeAndTheFont) {
	const auto& files = embedded::GetFiles();
	EXPECT_EQ(&files, &embedded::GetFiles());

	const fs::path data = fs::path(TORVIN_SOURCE_DIR) / "data";
	std::set<std::string> expected;
	for (const auto& entry : fs::recursive_directory_iterator(data / "TORVIN_data" / "default")) {
		// Dot files are left out of the expected set, so one that got into the table fails the key
		// comparison at the end.
		if (!entry.is_regular_file() || entry.path().filename().string()[0] == '.') {
			continue;
		}
		const std::string key = fs::relative(entry.path(), data).generic_string();
		expected.insert(key);
		const auto it = files.find(key);
		ASSERT_NE(it, files.end()) << key;
		EXPECT_EQ(it->second, ReadFile(entry.path())) << key;
	}
	// A known file shows that the walk really reached the tree.
	EXPECT_TRUE(expected.count("TORVIN_data/default/textures/demotex.png"));
	expected.insert(embedded::BUILTIN_FONT);

	std::set<std::string> keys;
	for (const auto& [key, bytes] : files) {
		keys.insert(key);
	}
	EXPECT_EQ(keys, expected);
}

TEST(EmbeddedTest, BuiltinFontIsATrueTypeFile) {
	const auto& files = embedded::GetFiles();
	const auto it = files.find(embedded::BUILTIN_FONT);
	ASSERT_NE(it, files.end());
	const std::string_view font = it->second;
	ASSERT_GT(font.size(), 12u);
	// The explicit length is needed because the literal starts with a zero byte, where a plain
	// conversion would stop.
	EXPECT_EQ(font.substr(0, 4), std::string_view("\0\1\0\0", 4));
	// The font is stored whole: its table directory ends inside the data.
	const size_t tables = (static_cast<uint8_t>(font[4]) << 8) | static_cast<uint8_t>(font[5]);
	// A 12-byte header precedes records of 16 bytes: ten tables end at 172.
	ASSERT_LE(12 + tables * 16, font.size());
	for (size_t i = 0; i < tables; i++) {
		const auto at = [&](size_t pos) {
			return (static_cast<uint32_t>(static_cast<uint8_t>(font[pos])) << 24) |
				(static_cast<uint32_t>(static_cast<uint8_t>(font[pos + 1])) << 16) |
				(static_cast<uint32_t>(static_cast<uint8_t>(font[pos + 2])) << 8) |
				static_cast<uint32_t>(static_cast<uint8_t>(font[pos + 3]));
		};
		const size_t record = 12 + i * 16;
		// Offset plus length is summed in 64 bits, so huge values cannot wrap round and pass.
		EXPECT_LE(static_cast<uint64_t>(at(record + 8)) + at(record + 12), font.size());
	}
}

}  // namespace
