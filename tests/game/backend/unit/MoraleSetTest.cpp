// Morale set blobs as the world snapshot carries them.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "game/backend/unit/MoraleSet.h"
#include "support/BufferItems.h"
#include "types/Buffer.h"

namespace {

using game::backend::unit::MoraleSet;
using test::StringItem;

// Checks the blob of a morale set down to its bytes: the name, then seven level names, each a
// string item with its own type, size and checksum. The list here is the good input. The tests
// write it with Serialize and compare the result with items built by StringItem, read it back, or
// damage the bytes first and expect an error. The blob holds no level numbers, so a level is known
// by its position.
const MoraleSet::morale_levels_t kNativeLevels = {
	"Hatchling", "Larval Mass", "Pre-Boil", "Boil", "Mature Boil", "Great Boil", "Demon Boil"};

TEST(MoraleSetTest, BlobIsTheNameThenSevenLevels) {
	const MoraleSet set("NATIVE", kNativeLevels);
	std::string expected = StringItem("NATIVE");
	for (const auto& level : kNativeLevels) {
		expected += StringItem(level);
	}
	const std::string blob = MoraleSet::Serialize(&set).ToString();
	EXPECT_EQ(blob, expected);

	types::Buffer buf(blob);
	const std::unique_ptr<MoraleSet> read(MoraleSet::Unserialize(buf));
	EXPECT_EQ(read->name, "NATIVE");
	EXPECT_EQ(read->morales, kNativeLevels);
	EXPECT_EQ(buf.GetRemaining(), 0u);
	EXPECT_EQ(MoraleSet::Serialize(read.get()).ToString(), blob);
}

TEST(MoraleSetTest, ReaderStopsAfterTheSeventhLevel) {
	// The unique_ptr made inside the call lives until the full expression ends, so the set still
	// exists while Serialize reads it.
	types::Buffer buf(MoraleSet::Serialize(&*std::make_unique<MoraleSet>("NATIVE", kNativeLevels)).ToString());
	buf.WriteString("next");
	buf.WriteInt(5);
	const std::unique_ptr<MoraleSet> read(MoraleSet::Unserialize(buf));
	EXPECT_EQ(read->morales.size(), MoraleSet::kLevelCount);
	EXPECT_EQ(buf.ReadString(), "next");
	EXPECT_EQ(buf.ReadInt(), 5);
}

TEST(MoraleSetTest, LevelCountOnWrite) {
	auto short_levels = kNativeLevels;
	short_levels.pop_back();
	// Six names make the writer throw, while an eighth is dropped without an error, as the
	// comparison below shows.
	EXPECT_THROW(MoraleSet::Serialize(&*std::make_unique<MoraleSet>("S", short_levels)), std::out_of_range);

	auto long_levels = kNativeLevels;
	long_levels.push_back("Extra");
	const std::string blob = MoraleSet::Serialize(&*std::make_unique<MoraleSet>("NATIVE", long_levels)).ToString();
	EXPECT_EQ(blob, MoraleSet::Serialize(&*std::make_unique<MoraleSet>("NATIVE", kNativeLevels)).ToString());
}

TEST(MoraleSetTest, HostileBlobsBuildNothing) {
	const std::string good = MoraleSet::Serialize(&*std::make_unique<MoraleSet>("NATIVE", kNativeLevels)).ToString();
	std::string wrong_tag = good;
	// The size of the name's item is also the index where the next item starts, so this changes
	// the type byte of the first level.
	wrong_tag[StringItem("NATIVE").size()] = '\x02';
	std::string bad_checksum = good;
	bad_checksum[good.size() - 1] ^= 1;
	std::string huge_size = good;
	// Bytes 1 to 4 hold the size of the name. With the low byte first, 6 becomes 0x7f0000ff, far
	// past the end.
	huge_size[1] = '\xff';
	huge_size[4] = '\x7f';
	const struct {
		const char* name;
		std::string bytes;
		const char* error;
	} cases[] = {
		{"empty", "", "buffer ends prematurely (while reading header)"},
		{"six levels", good.substr(0, good.size() - StringItem("Demon Boil").size()),
			"buffer ends prematurely (while reading header)"},
		{"cut inside a level", good.substr(0, good.size() - 3), "buffer ends prematurely (while reading data)"},
		{"int for a level", wrong_tag, "unexpected type on buffer read ( "},
		{"bad checksum", bad_checksum, "buffer read checksum mismatch ( "},
		{"size past the end", huge_size, "buffer ends prematurely (while reading data)"},
	};
	for (const auto& c : cases) {
		types::Buffer buf(c.bytes);
		try {
			delete MoraleSet::Unserialize(buf);
			ADD_FAILURE() << c.name << ": read";
		} catch (const std::runtime_error& e) {
			// rfind from position 0 can match at the start alone, so this compares a prefix and
			// lets a message go on with details.
			EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << c.name << ": " << e.what();
		}
	}
}

TEST(MoraleSetTest, TextListsTheLevelsWithoutTheName) {
	const MoraleSet set("NATIVE", kNativeLevels);
	std::string expected = "MoraleSet( {\n";
	for (const auto& level : kNativeLevels) {
		// The caller's indent comes first, then four more spaces for a level; the closing brace
		// gets two.
		expected += "  " "    " + level + "\n";
	}
	expected += "  } )";
	EXPECT_EQ(set.ToString("  "), expected);
	EXPECT_EQ(set.ToString("").find("NATIVE"), std::string::npos);
}

}  // namespace
