// The members of a tile object that need its game: custom values written in
// an event's apply step only, and tiles inside serialised script values.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "../../resource/GameWorld.h"
#include "game/backend/map/Map.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/TileManager.h"
#include "game/backend/map/tile/Tiles.h"
#include "game/backend/Player.h"
#include "game/backend/State.h"
#include "game/backend/base/Base.h"
#include "game/backend/resource/Resource.h"
#include "game/backend/resource/ResourceManager.h"
#include "game/backend/slot/Slot.h"
#include "game/backend/slot/Slots.h"
#include "game/backend/unit/MoraleSet.h"
#include "game/backend/unit/SpriteRender.h"
#include "game/backend/unit/StaticDef.h"
#include "game/backend/unit/Unit.h"
#include "game/backend/unit/UnitManager.h"
#include "osk/ValueSerializer.h"
#include "osk/value/Object.h"
#include "types/Buffer.h"

namespace {

using game::backend::map::tile::Tile;
using game::backend::map::tile::TileManager;
using game::backend::map::tile::Tiles;

// Runs scripts against tiles that belong to a game and checks what they may read, write and
// serialise. The fixture holds one game world, an 8x6 grid bound to its game and a tile manager,
// and each script sees tiles of that grid as named objects. Read runs a script without write
// access and Write runs it with access, so the same source can be tried both ways. The tile
// manager is not attached to the game at first; the test that needs it there sets it and takes it
// out again.
class TileGameScriptTest : public ::testing::Test {
protected:
	TileGameScriptTest() {
		w.world.Run([&]() {
			tm = new TileManager(&w.game);
			w.world.Keep(tm);
		});
	}

	test::ScriptOutcome Read(const std::string& source) { return w.Try(source, Objects()); }
	test::ScriptOutcome Write(const std::string& source) { return w.TryRW(source, Objects()); }
	// Two names stand for the tile at 3,1, which lets a script write through one and read through
	// the other. The tile at 1,1 is its western neighbour, because tiles of one row are two
	// columns apart.
	std::map<std::string, osk::Wrappable*> Objects() {
		return { { "tile", tiles.At(3, 1) }, { "same", tiles.At(3, 1) }, { "west", tiles.At(1, 1) } };
	}

	// The world is declared before the grid because the grid's initialiser takes the address of
	// its game. Members are destroyed in reverse, so the grid goes first.
	test::GameWorld w;
	Tiles tiles{ nullptr, 8, 6, &w.game };
	TileManager* tm = nullptr;
};

TEST_F(TileGameScriptTest, CustomValuesAreWrittenInEventsOnly) {
	// Two of these calls also have wrong arguments, yet they get the same reason: write access is
	// checked before the arguments.
	for (const char* source : { "tile.set('pop', 1);", "tile.set();", "tile.unset('pop');", "tile.unset(1, 2);" }) {
		const auto outcome = Read(source);
		EXPECT_EQ(outcome.error_class, "OSKGameError") << source;
		EXPECT_EQ(outcome.reason, "Game state is read-only. Try using events?") << source;
	}
	EXPECT_FALSE(tiles.At(3, 1)->HasCustomValue("pop"));

	// The value is written through one object and read through another of the same tile, then
	// found again by going east from the western neighbour. Unsetting a key that was never set
	// raises nothing.
	auto outcome = Write(
		"tile.set('pop', { worker: 'a' });"
		"const seen = same.get('pop').worker;"
		"const through = west.get_E().has('pop');"
		"tile.unset('missing');"
		"return [ seen, through, tile.has('other') ];");
	EXPECT_EQ(outcome.reason, "");
	EXPECT_EQ(outcome.value, "[ a, true, false ]");
	// The value sits on the tile and not on the script's object, so it is still there after the
	// script has ended.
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
	// With write access granted, the argument checks are reached: first the count, then the type
	// of the key.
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
	// This grid is built without a game. Running the script with write access does not help, since
	// the tile has no game of its own to allow the write.
	Tiles alone(nullptr, 4, 4);
	const auto outcome = w.TryRW("t.set('a', 1);", { { "t", alone.At(0, 0) } });
	EXPECT_EQ(outcome.error_class, "OSKGameError");
	EXPECT_EQ(outcome.reason, "Game state is read-only. Try using events?");
}

TEST_F(TileGameScriptTest, UnitsInIdOrderAndTheBase) {
	using game::backend::unit::Unit;
	// The slot list has to be given its size before slot 0 can be fetched and handed to the
	// player.
	w.state->slots->Resize(1);
	auto* player = new game::backend::Player("Lal", game::backend::Player::PR_SINGLE, nullptr, "citizen");
	w.state->AddPlayer(player);
	game::backend::slot::Slot* slot = w.state->slots->GetSlot(0);
	slot->SetPlayer(player, 0, "");
	game::backend::unit::UnitManager* um = nullptr;
	std::vector<Unit*> units;
	w.world.Run([&]() {
		um = new game::backend::unit::UnitManager(&w.game);
		w.world.Keep(um);
		auto* moraleset = new game::backend::unit::MoraleSet("M", { "a", "b", "c", "d", "e", "f", "g" });
		um->DefineMoraleSet(moraleset);
		um->DefineUnit(new game::backend::unit::StaticDef("Worm", moraleset, "Worm", game::backend::unit::MT_LAND,
			1.0f, 10, new game::backend::unit::SpriteRender("u.pcx", 0, 0, 1, 1, 0, 0, 0)));
		osk::ExecutionPointer ep;
		// The ids are created in descending order, so a result of 3 before 7 shows sorting by id
		// and not order of creation.
		for (const size_t id : { 7, 3 }) {
			units.push_back(new Unit(w.Space(), w.context, osk::si_t(), ep, um, id, um->GetUnitDef("Worm"), slot,
				tiles.At(3, 1), 1.0f, 0, 1.0f, false));
		}
	});
	// The test does not put the units or the base on the tile itself; they are given the tile when
	// constructed, and the script then finds them there.
	game::backend::base::Base base(&w.game, 12, slot, nullptr, tiles.At(3, 1), "Home", {}, {}, 1);

	const auto outcome = Read(
		"let us = tile.get_units(); "
		"return [ us[0].id, us[1].id, tile.get_base().id, tile.get_base().name, west.get_units(), west.get_base() ];");
	EXPECT_EQ(outcome.reason, "");
	// A tile without units gives an empty array, printed with two spaces between its brackets, and
	// a tile without a base gives null.
	EXPECT_EQ(outcome.value, "[ 3, 7, 12, Home, [  ], null ]");
	EXPECT_EQ(Read("tile.get_units(1);").reason, "Expected 0 arguments, found 1");
	EXPECT_EQ(Read("tile.get_base(1);").reason, "Expected 0 arguments, found 1");

	// The grid belongs to the fixture and outlives the local base, so the tile's pointer to it is
	// cleared before the base is destroyed.
	tiles.At(3, 1)->base = nullptr;
	for (Unit* unit : units) {
		// The entry is erased first because the id is read from the unit, and the tile must not
		// keep a pointer to a deleted one.
		tiles.At(3, 1)->units.erase(unit->GetId());
		delete unit;
	}
}

TEST_F(TileGameScriptTest, ResourcesCompletedWithEveryDefinedResource) {
	w.state->slots->Resize(1);
	auto* player = new game::backend::Player("Lal", game::backend::Player::PR_SINGLE, nullptr, "citizen");
	w.state->AddPlayer(player);
	w.state->slots->GetSlot(0)->SetPlayer(player, 0, "");
	game::backend::resource::ResourceManager* rm = nullptr;
	w.world.Run([&]() {
		rm = new game::backend::resource::ResourceManager(&w.game);
		w.world.Keep(rm);
	});
	for (const char* id : { "NUTRIENTS", "MINERALS", "ENERGY" }) {
		rm->DefineResource(new game::backend::resource::Resource(id, id, {}));
	}
	// Outside a game (no tile or resource manager) there is nothing to ask.
	EXPECT_EQ(Read("tile.get_resources();").reason, "Tile resources are not available outside a game");
	// From here on the game has both managers, so the next calls get past the check above.
	w.game.SetTM(tm);
	w.game.SetRM(rm);

	// No handler is registered yet, and triggering an event without one gives false, which is
	// refused because an object is needed.
	EXPECT_EQ(Read("tile.get_resources();").reason, "get_tile_resources must return object, got: false");
	std::map<std::string, osk::Wrappable*> objects = Objects();
	objects.emplace("tm", tm);
	// The handler answers by position. The tile at 1,1 gets a value that is too large, row 3 gets
	// a resource that was never defined, and other tiles get a valid but partial answer.
	ASSERT_EQ(w.Try("tm.on('get_tile_resources', (e) => { "
					"if (e.tile.x == 1) { return { NUTRIENTS: 256 }; } "
					"if (e.tile.y == 3) { return { SPICE: 1 }; } "
					"return { NUTRIENTS: 2 }; });",
				  objects)
				  .reason,
		"");
	auto outcome = Read("let r = tile.get_resources(); return [ r.NUTRIENTS, r.MINERALS, r.ENERGY ];");
	EXPECT_EQ(outcome.reason, "");
	// Defined resources that the handler left out are filled in with 0.
	EXPECT_EQ(outcome.value, "[ 2, 0, 0 ]");
	// 256 is one more than the 8-bit amounts of the native table can hold, so it is refused rather
	// than wrapped to 0.
	EXPECT_EQ(Read("west.get_resources();").reason,
		"get_tile_resources returned invalid value for resource NUTRIENTS, must be between 0 and 255, got: 256");
	EXPECT_EQ(w.Try("t.get_resources();", { { "t", tiles.At(4, 3) } }).reason,
		"get_tile_resources returned unknown resource: SPICE");
	// The one optional argument is a player, so another wrapped object such as a tile is refused
	// by its class.
	EXPECT_EQ(Read("tile.get_resources(1, 2);").reason, "Expected at most 1 arguments, found 2");
	EXPECT_EQ(Read("tile.get_resources(west);").reason,
		"Argument 0 is expected to be object of class Player, found class: Tile");

	// The native table for the frontend's widget.
	w.world.Run([&]() {
		osk::ExecutionPointer ep;
		const auto table =
			tiles.At(3, 1)->GetResources(w.Space(), w.context, osk::si_t(), ep, w.state->slots->GetSlot(0));
		// The native call goes through the same handler and also lists the resources that were
		// left out, with 0.
		EXPECT_EQ(table, (std::unordered_map<std::string, uint8_t>{ { "NUTRIENTS", 2 }, { "MINERALS", 0 }, { "ENERGY", 0 } }));
	});
	// The game gets back the null managers it started with before the fixture is torn down.
	w.game.SetTM(nullptr);
	w.game.SetRM(nullptr);
}

TEST_F(TileGameScriptTest, TilesInSerializedValues) {
	ASSERT_TRUE(osk::ValueSerializer::IsRegistered("Tile"));
	// One tile is a property and the other an array element, so tiles are serialised at both kinds
	// of nesting.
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
	// Reading consumes the buffer, so the order matters: x was written first, then y.
	EXPECT_EQ(identity.ReadInt(), 3);
	EXPECT_EQ(identity.ReadInt(), 1);

	// On a map, coordinates a peer sent that name no tile are the protocol
	// error the event readers catch, never a logic error that passes them.
	game::backend::map::Map map(&w.game);
	// The map gets its tiles from the serialised bytes of a separate grid of the same 8x6 size, so
	// valid columns are 0 to 7 and valid rows 0 to 5.
	types::Buffer grid(Tiles(nullptr, 8, 6).Serialize().ToString());
	ASSERT_EQ(map.UnserializeTiles(&grid), game::backend::map::MR_OK);
	w.game.SetMapForTest(&map);
	const auto identify = [&](int64_t x, int64_t y) {
		types::Buffer buffer;
		buffer.WriteInt(x);
		buffer.WriteInt(y);
		osk::Value* value = nullptr;
		w.world.Run([&]() {
			osk::ExecutionPointer ep;
			value = Tile::UnserializeWrapped(w.Space(), w.context, osk::si_t(), ep, &w.game, &buffer);
		});
		return value;
	};
	const auto* found = static_cast<const osk::value::Object*>(identify(3, 1));
	EXPECT_EQ(found->GetObjectClass(), "Tile");
	EXPECT_EQ(found->Get("x")->ToString(), "3");
	// 8 and 6 are the first column and row past the edge. 2,1 is inside the bounds, but odd rows
	// hold tiles at odd columns only. 2 to the 40th would become 0 if cut to 32 bits and so name a
	// real tile.
	for (const auto& [x, y] : std::vector<std::pair<int64_t, int64_t>>{
			 { -1, 1 }, { 3, -1 }, { 8, 0 }, { 0, 6 }, { 2, 1 }, { int64_t(1) << 40, 0 } }) {
		SCOPED_TRACE(std::to_string(x) + "x" + std::to_string(y));
		try {
			identify(x, y);
			ADD_FAILURE() << "accepted";
		} catch (const std::runtime_error& e) {
			// This handler must stand before the general one, since a runtime error is also a
			// std::exception. A logic error such as std::out_of_range falls through to the second
			// handler and fails the test.
			EXPECT_NE(std::string(e.what()).find("tile coordinates out of range"), std::string::npos) << e.what();
		} catch (const std::exception& e) {
			ADD_FAILURE() << "not a protocol error: " << e.what();
		}
	}
	// The map is a local object, so the game must drop its pointer before the test returns.
	w.game.SetMapForTest(nullptr);
}

}  // namespace
