// The map's files and tile forms: what a save writes reads back, and every
// kind of bad file or buffer gives the file-format code, the reason in the
// log and a map without tiles (or, when nothing could be read, the old
// tiles).
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "game/backend/map/Map.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/Tiles.h"
#include "support/GridBody.h"
#include "support/LogCapture.h"
#include "support/ReadFile.h"
#include "support/TempDir.h"
#include "types/Buffer.h"

namespace {

using game::backend::map::Map;
using game::backend::map::map_result_t;
using game::backend::map::MR_INVALID_FILE_FORMAT;
using game::backend::map::MR_OK;
using game::backend::map::tile::Tile;
using game::backend::map::tile::Tiles;
using test::ReadFile;

void WriteFile(const std::string& path, const std::string& bytes) {
	std::ofstream(path, std::ios::binary) << bytes;
}

// A 6 x 4 grid with varied values, validated so the flag is set.
std::string GridBytes(bool validated) {
	Tiles tiles(nullptr, 6, 4);
	tiles.Clear();
	int64_t next = -500;
	for (Tile* tile : tiles.GetTilePointers(nullptr)) {
		tile->elevation_data.bottom = next;
		next += 170;
		tile->moisture = static_cast<uint8_t>(1 + tile->x % 3);
		tile->features = static_cast<uint16_t>(tile->y);
	}
	for (Tile* tile : tiles.GetTilePointers(nullptr)) {
		tile->Update();
	}
	if (validated) {
		tiles.Validate(nullptr);
	}
	return tiles.Serialize().ToString();
}

class MapFileTest : public ::testing::Test {
protected:
	bool Logged(const std::string& text) const {
		for (const auto& line : log.Lines()) {
			if (line.find("> " + text) != std::string::npos) {
				return true;
			}
		}
		return false;
	}
	map_result_t LoadBytes(const std::string& bytes) {
		const std::string path = dir.Path() + "/file.tvm";
		WriteFile(path, bytes);
		return map.LoadFromFile(path);
	}

	test::LogCapture log;
	test::TempDir dir;
	Map map{ nullptr };
};

TEST_F(MapFileTest, SaveThenLoadGivesTheSameGrid) {
	const std::string saved_validated = GridBytes(true);
	ASSERT_EQ(LoadBytes(saved_validated), MR_OK);
	EXPECT_TRUE(Logged("Loading map from " + dir.Path() + "/file.tvm"));
	ASSERT_NE(map.GetTiles(), nullptr);
	EXPECT_EQ(map.GetWidth(), 6u);
	EXPECT_EQ(map.GetHeight(), 4u);
	EXPECT_EQ(map.GetTile(3, 1)->features, 1);
	// A loaded grid is not validated until it is processed.
	EXPECT_FALSE(map.GetTiles()->IsValidated());

	const std::string path = dir.Path() + "/saved.tvm";
	ASSERT_EQ(map.SaveToFile(path), MR_OK);
	// Byte for byte, but for the trailing validated flag.
	EXPECT_EQ(ReadFile(path), GridBytes(false));
	map.GetTiles()->Validate(nullptr);
	ASSERT_EQ(map.SaveToFile(path), MR_OK);
	EXPECT_EQ(ReadFile(path), saved_validated);
}

TEST_F(MapFileTest, MalformedFilesLeaveNoGrid) {
	const std::string good = GridBytes(false);
	types::Buffer string_first;
	string_first.WriteString("6");
	const struct {
		const char* name;
		std::string bytes;
	} cases[] = {
		{ "truncated inside the last tile", good.substr(0, good.size() - 7 - 20) },
		{ "first item a String", string_first.ToString() + good.substr(14) },
		{ "empty", "" },
		{ "checksum", [&good]() {
			 std::string bad = good;
			 bad[bad.size() / 2] ^= 0x10;
			 return bad;
		 }() },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_EQ(LoadBytes(good), MR_OK);
		log.Clear();
		EXPECT_EQ(LoadBytes(c.bytes), MR_INVALID_FILE_FORMAT);
		EXPECT_EQ(map.GetTiles(), nullptr);
		EXPECT_EQ(map.GetWidth(), 0u);
		// The buffer's reason follows the loading line.
		const auto lines = log.Lines();
		ASSERT_GE(lines.size(), 2u);
		EXPECT_NE(lines[0].find("> Loading map from "), std::string::npos);
		EXPECT_EQ(lines[1].find("> Loading map from "), std::string::npos);
		EXPECT_THROW(map.GetTile(0, 0), std::out_of_range);
	}
}

TEST_F(MapFileTest, MissingFileKeepsTheOldGrid) {
	ASSERT_EQ(LoadBytes(GridBytes(false)), MR_OK);
	const Tiles* before = map.GetTiles();
	EXPECT_EQ(map.LoadFromFile(dir.Path() + "/missing.tvm"), MR_INVALID_FILE_FORMAT);
	EXPECT_EQ(map.GetTiles(), before);
	EXPECT_EQ(map.GetWidth(), 6u);
}

TEST_F(MapFileTest, FailedSaveIsReported) {
	// Without tiles, and into a directory that does not exist.
	EXPECT_EQ(map.SaveToFile(dir.Path() + "/x.tvm"), MR_INVALID_FILE_FORMAT);
	ASSERT_EQ(LoadBytes(GridBytes(false)), MR_OK);
	EXPECT_EQ(map.SaveToFile(dir.Path() + "/no/such/dir/x.tvm"), MR_INVALID_FILE_FORMAT);
	EXPECT_EQ(map.GetWidth(), 6u);
}

TEST_F(MapFileTest, SnapshotTilesItem) {
	ASSERT_EQ(LoadBytes(GridBytes(false)), MR_OK);
	types::Buffer snapshot;
	map.SerializeTiles(&snapshot);
	snapshot.WriteInt(99);
	const std::string item = types::Buffer(snapshot).ReadString();
	EXPECT_EQ(item, GridBytes(false));

	// The reader starts at the buffer's read position and does not move it.
	types::Buffer buffer;
	buffer.WriteInt(5);
	const std::string prefix = buffer.ToString();
	types::Buffer offset(prefix + item);
	EXPECT_EQ(offset.ReadInt(), 5);
	const uint32_t position = offset.GetReadPosition();
	Map joining(nullptr);
	ASSERT_EQ(joining.UnserializeTiles(&offset), MR_OK);
	EXPECT_EQ(offset.GetReadPosition(), position);
	EXPECT_EQ(joining.GetTiles()->Serialize().ToString(), item);

	types::Buffer bad(item.substr(0, 40));
	EXPECT_EQ(joining.UnserializeTiles(&bad), MR_INVALID_FILE_FORMAT);
	EXPECT_EQ(joining.GetTiles(), nullptr);
	EXPECT_THROW(joining.SerializeTiles(&snapshot), std::runtime_error);
}

// A file or a host can make us build some 25 KB of terrain cells for each
// tile: past twice the largest planet's records (180 x 90), or a few times
// either of its sides, a grid is refused whole, however many tiles it brings.
TEST_F(MapFileTest, GridsFarPastTheLargestPlanetAreRefused) {
	const struct {
		uint32_t width;
		uint32_t height;
		map_result_t result;
	} cases[] = {
		{ 180, 90, MR_OK },
		{ 258, 128, MR_INVALID_FILE_FORMAT },
		{ 1024, 8, MR_INVALID_FILE_FORMAT },
		{ 8, 1024, MR_INVALID_FILE_FORMAT },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
		const std::string body = test::GridBody(c.width, c.height);
		EXPECT_EQ(LoadBytes(body), c.result);
		types::Buffer item(body);
		Map joining(nullptr);
		EXPECT_EQ(joining.UnserializeTiles(&item), c.result);
		EXPECT_EQ(joining.GetWidth(), c.result == MR_OK ? c.width : 0u);
	}
}

TEST(MapResultTest, ErrorStrings) {
	EXPECT_EQ(Map::GetErrorString(MR_INVALID_FILE_FORMAT), "Invalid map file format");
	for (const auto code : { 0, 1, 2, 4, 255 }) {
		EXPECT_EQ(Map::GetErrorString(static_cast<map_result_t>(code)), "Unknown error") << code;
	}
}

TEST(MapResultTest, SpriteActorRecord) {
	game::backend::map::sprite_actor_t actor{ "Monolith", { 304, 0 }, 0.078f };
	types::Buffer buffer = actor.Serialize();
	const auto back = game::backend::map::sprite_actor_t::Unserialize(buffer);
	EXPECT_EQ(back.name, "Monolith");
	EXPECT_EQ(back.tex_coords, (types::Vec2<unsigned int>{ 304, 0 }));
	EXPECT_EQ(back.z_index, 0.078f);
	EXPECT_EQ(buffer.GetRemaining(), 0u);
}

}  // namespace
