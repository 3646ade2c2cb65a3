// The members of a tile object that need its game: custom values written in
// an event's apply step only, and tiles inside serialised script values.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "../../resource/GameWorld.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/TileManager.h"
#include "game/backend/map/tile/Tiles.h"
#include "osk/ValueSerializer.h"
#include "osk/value/Object.h"
#include "types/Buffer.h"

namespace {

using game::backend::map::tile::Tile;
using game::backend::map::tile::TileManager;
using game::backend::map::tile::Tiles;

class TileGameScriptTest : public ::testing::Test {
protected:
	TileGameScriptTest() {
		w.world.Run([&]() {
			tm = new TileManager(&w.game);
			w.world.Keep(tm);
		});
	}

	test::Outcome Read(const std::string& source) { return w.Try(source, Objects()); }
	test::Outcome Write(const std::string& source) { return w.TryRW(source, Objects()); }
	std::map<std::string, osk::Wrappable*> Objects() {
		return { { "tile", tiles.At(3, 1) }, { "same", tiles.At(3, 1) }, { "west", tiles.At(1, 1) } };
	}

	test::GameWorld w;
	Tiles tiles{ nullptr, 8, 6, &w.game };
	TileManager* tm = nullptr;
};

TEST_F(TileGameScriptTest, CustomValuesAreWrittenInEventsOnly) {
	for (const char* source : { "tile.set('pop', 1);", "tile.set();", "tile.unset('pop');", "tile.unset(1, 2);" }) {
		const auto outcome = Read(source);
		EXPECT_EQ(outcome.error_class, "OSKGameError") << source;
		EXPECT_EQ(outcome.reason, "Game state is read-only. Try using events?") << source;
	}
	EXPECT_FALSE(tiles.At(3, 1)->HasCustomValue("pop"));

	auto outcome = Write(
		"tile.set('pop', { worker: 'a' });"
		"const seen = same.get('pop').worker;"
		"const through = west.get_E().has('pop');"
		"tile.unset('missing');"
		"return [ seen, through, tile.has('other') ];");
	EXPECT_EQ(outcome.reason, "");
	EXPECT_EQ(outcome.value, "[ a, true, false ]");
	EXPECT_TRUE(tiles.At(3, 1)->HasCustomValue("pop"));

	// An undefined value removes the key, as unset does.
	outcome = Write("tile.set('pop', undefined); return [ tile.has('pop'), tile.get('pop') ];");
	EXPECT_EQ(outcome.reason, "");
	EXPECT_EQ(outcome.value, "[ false, undefined ]");
	EXPECT_EQ(Write("tile.set('a', 1); tile.unset('a'); return tile.has('a');").value, "false");

	struct case_t {
		const char* source;
		const char* reason;
	};
	const case_t refused[] = {
		{ "tile.set('pop');", "Expected 2 arguments, found 1" },
		{ "tile.set(1, 2);", "Argument 0 is expected to be String, found: Int" },
		{ "tile.unset();", "Expected 1 arguments, found 0" },
		{ "tile.unset(null);", "Argument 0 is expected to be String, found: Null" },
	};
	for (const auto& c : refused) {
		const auto result = Write(c.source);
		EXPECT_EQ(result.error_class, "OSKInvalidCall") << c.source;
		EXPECT_EQ(result.reason, c.reason) << c.source;
	}
}

TEST_F(TileGameScriptTest, TileOfNoGameIsReadOnly) {
	Tiles alone(nullptr, 4, 4);
	const auto outcome = w.TryRW("t.set('a', 1);", { { "t", alone.At(0, 0) } });
	EXPECT_EQ(outcome.error_class, "OSKGameError");
	EXPECT_EQ(outcome.reason, "Game state is read-only. Try using events?");
}

TEST_F(TileGameScriptTest, UnitsAndBaseBeforeTheirCode) {
	const auto outcome = Read("return [ tile.get_units(), tile.get_base() ];");
	EXPECT_EQ(outcome.reason, "");
	EXPECT_EQ(outcome.value, "[ [  ], null ]");
	EXPECT_EQ(Read("tile.get_units(1);").reason, "Expected 0 arguments, found 1");
	EXPECT_EQ(Read("tile.get_base(1);").reason, "Expected 0 arguments, found 1");
}

TEST_F(TileGameScriptTest, TilesInSerializedValues) {
	ASSERT_TRUE(osk::ValueSerializer::IsRegistered("Tile"));
	osk::Value* value = w.Execute("return { where: tile, list: [ west ] };", Objects());
	types::Buffer buffer;
	osk::ValueSerializer::Serialize(&buffer, value);
	// Without a map on the receiving side there is no tile to stand for.
	types::Buffer read(buffer.ToString());
	w.world.Run([&]() {
		osk::ExecutionPointer ep;
		EXPECT_THROW(osk::ValueSerializer::Unserialize(w.Space(), w.context, osk::si_t(), ep, &read, &w.game),
			std::runtime_error);
	});
	// The identity is the two coordinates.
	types::Buffer identity;
	Tile::SerializeWrapped(&identity, tiles.At(3, 1));
	EXPECT_EQ(identity.ReadInt(), 3);
	EXPECT_EQ(identity.ReadInt(), 1);
}

}  // namespace
