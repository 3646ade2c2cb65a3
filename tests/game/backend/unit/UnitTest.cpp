// A unit on a real map: its blob read back by another game, hostile blobs
// refused before anything is built, and a move through the animation path
// with the tiles locked by the tile manager.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "UnitWorld.h"
#include "game/backend/unit/Def.h"
#include "game/backend/unit/Unit.h"
#include "types/Buffer.h"

namespace {

using game::FrontendRequest;
using game::backend::Game;
using game::backend::unit::Def;
using game::backend::unit::Unit;

// The requests of one kind among those the game queued.
std::vector<FrontendRequest> OfType(const std::vector<FrontendRequest>& requests, FrontendRequest::request_type_t type) {
	std::vector<FrontendRequest> found;
	for (const auto& request : requests) {
		if (request.type == type) {
			found.push_back(request);
		}
	}
	return found;
}

// A unit blob item by item, as a peer could send it.
struct unit_blob_t {
	int64_t id = 5;
	std::string def;
	int64_t slot = 1;
	int64_t x = 3;
	int64_t y = 1;
	int64_t morale = 2;
	int64_t def_ref = 0;

	std::string Bytes() const {
		types::Buffer buf;
		buf.WriteInt(id);
		buf.WriteString(def);
		buf.WriteInt(slot);
		buf.WriteInt(x);
		buf.WriteInt(y);
		buf.WriteFloat(1.5f);
		buf.WriteInt(morale);
		buf.WriteFloat(0.5f);
		buf.WriteBool(true);
		buf.WriteInt(def_ref);
		return buf.ToString();
	}
};

class UnitTest : public ::testing::Test {
protected:
	void SetUp() override {
		world.DefineWorms();
		world.game.SetGameStateForTest(Game::GS_RUNNING);
	}

	// Spawns a unit of the running game and returns it.
	Unit* Spawn(size_t x, size_t y, const std::string& owner = "p0") {
		const auto outcome = world.Write("return um.spawn_unit({ def: 'MindWorms', owner: " + owner + ", tile: tile(" +
			std::to_string(x) + ", " + std::to_string(y) + "), morale: 2, health: 0.5 }).id;");
		EXPECT_EQ(outcome.reason, "");
		return world.um->GetUnit(std::stoul(outcome.value));
	}

	Unit* Read(test::UnitWorld& into, const std::string& bytes) {
		Unit* unit = nullptr;
		into.Run([&]() {
			types::Buffer buf(bytes);
			osk::ExecutionPointer ep;
			unit = Unit::Unserialize(into.Space(), into.Context(), osk::si_t(), ep, buf, into.um);
		});
		return unit;
	}

	test::UnitWorld world;
};

TEST_F(UnitTest, BlobReadsBackIntoAnotherGame) {
	Unit* unit = Spawn(3, 1, "p1");
	ASSERT_NE(unit, nullptr);
	ASSERT_EQ(world.Write("const u = um.get_unit(" + std::to_string(unit->GetId()) +
				  "); u.movement = 1.5; u.moved_this_turn = true;")
				  .reason,
		"");
	const std::string blob = Unit::Serialize(unit, 0).ToString();

	// The reference 0 names the definition the reader registered: the unit
	// is of that very form.
	test::UnitWorld other;
	other.DefineWorms();
	Unit* read = Read(other, blob);
	ASSERT_NE(read, nullptr);
	EXPECT_EQ(read->GetDef(), other.um->GetUnitDef("MindWorms"));
	EXPECT_EQ(Unit::Serialize(read, 0).ToString(), blob);
	EXPECT_EQ(read->GetTile(), other.Tile(3, 1));
	EXPECT_EQ(other.Tile(3, 1)->units.at(read->GetId()), read);
	EXPECT_EQ(read->GetOwner(), other.state->slots->GetSlot(1));
	EXPECT_EQ(read->GetMoveAnimationId(), 0u);
	// Read, not spawned: the caller spawns it, and the manager then owns it.
	EXPECT_EQ(other.um->GetUnit(read->GetId()), nullptr);
	other.Run([&]() {
		osk::ExecutionPointer ep;
		other.um->SpawnUnit(other.Space(), other.Context(), osk::si_t(), ep, read);
	});
}

TEST_F(UnitTest, HostileBlobsBuildNothing) {
	const std::string def = Def::Serialize(world.um->GetUnitDef("MindWorms")).ToString();
	test::UnitWorld other;
	other.DefineWorms();
	const struct {
		const char* what;
		unit_blob_t blob;
	} cases[] = {
		{ "slot past the last", { 5, def, 2, 3, 1, 2 } },
		{ "x off the map", { 5, def, 1, 8, 1, 2 } },
		{ "y off the map", { 5, def, 1, 3, 9, 2 } },
		{ "negative coordinates", { 5, def, 1, -1, -1, 2 } },
		{ "coordinates between two tiles", { 5, def, 1, 4, 1, 2 } },
		{ "id 0", { 0, def, 1, 3, 1, 2 } },
		{ "morale past the set", { 5, def, 1, 3, 1, 7 } },
		{ "definition that is no blob", { 5, "nonsense", 1, 3, 1, 2 } },
		{ "reference to a form the section did not list", { 5, def, 1, 3, 1, 2, 1 } },
		{ "negative reference", { 5, def, 1, 3, 1, 2, -1 } },
	};
	for (const auto& c : cases) {
		// Every refusal is the protocol error the snapshot reader catches.
		EXPECT_THROW(Read(other, c.blob.Bytes()), std::runtime_error) << c.what;
		EXPECT_TRUE(other.Tile(3, 1)->units.empty()) << c.what;
	}
	// A definition the reader has not registered.
	test::UnitWorld bare;
	EXPECT_THROW(Read(bare, unit_blob_t{ 5, def, 1, 3, 1, 2 }.Bytes()), std::runtime_error);
	EXPECT_TRUE(bare.Tile(3, 1)->units.empty());

	// Without a map there is no tile to stand on.
	EXPECT_EQ(world.um->GetTile(3, 1), world.Tile(3, 1));
	auto* map = world.map;
	world.game.SetMapForTest(nullptr);
	EXPECT_THROW(world.um->GetTile(3, 1), std::runtime_error);
	world.game.SetMapForTest(map);
}

TEST_F(UnitTest, MoveLocksBothTilesUntilTheAnimationFinishes) {
	Unit* unit = Spawn(2, 2);
	ASSERT_NE(unit, nullptr);
	world.um->PushUpdates();
	auto requests = world.Requests();
	const auto spawned = OfType(requests, FrontendRequest::FR_UNIT_SPAWN);
	ASSERT_EQ(spawned.size(), 1u);
	const types::Vec3 at_source = world.game.GetTileRenderCoords(world.Tile(2, 2));
	EXPECT_FALSE(at_source == types::Vec3());
	EXPECT_TRUE(spawned[0].data.unit_spawn.render_coords == at_source);

	// A lock callback waiting for exactly the move's two tiles completes.
	bool lock_completed = false;
	world.tm->AddTileLockCallback({ world.Tile(2, 2), world.Tile(3, 3) }, [&]() { lock_completed = true; });
	const std::string u = "let u = um.get_unit(" + std::to_string(unit->GetId()) + ");";
	ASSERT_EQ(world.Write(u + "u.move_to_tile(tile(3, 3), () => { u.moved_this_turn = true; });").reason, "");
	EXPECT_TRUE(lock_completed);
	EXPECT_EQ(world.tm->GetTileLockCallbackCount(), 0u);
	EXPECT_TRUE(world.Tile(2, 2)->IsLockedBy(world.game.GetSlotNum()));
	EXPECT_TRUE(world.Tile(3, 3)->IsLockedBy(world.game.GetSlotNum()));
	EXPECT_EQ(unit->GetTile(), world.Tile(2, 2));
	requests = world.Requests();
	const auto moves = OfType(requests, FrontendRequest::FR_UNIT_MOVE);
	ASSERT_EQ(moves.size(), 1u);
	const size_t running = moves[0].data.unit_move.running_animation_id;
	EXPECT_EQ(running, unit->GetMoveAnimationId());
	EXPECT_EQ(moves[0].data.unit_move.dst_tile_x, 3u);
	EXPECT_EQ(moves[0].data.unit_move.dst_tile_y, 3u);

	// Another unit cannot step onto a locked tile.
	Unit* other = Spawn(4, 4);
	ASSERT_NE(other, nullptr);
	const auto refused = world.Write(
		"let o = um.get_unit(" + std::to_string(other->GetId()) + "); o.move_to_tile(tile(3, 3), () => {});");
	EXPECT_EQ(refused.error_class, "OSKGameError");
	EXPECT_EQ(refused.reason, "Tile [ 3 3 ] is locked");
	EXPECT_TRUE(world.Tile(4, 4)->units.count(other->GetId()));

	// The view's report finishes the move: unlocked, moved, callback run.
	world.Run([&]() { world.am->FinishAnimation(running); });
	EXPECT_FALSE(world.Tile(2, 2)->IsLocked());
	EXPECT_FALSE(world.Tile(3, 3)->IsLocked());
	EXPECT_EQ(unit->GetTile(), world.Tile(3, 3));
	EXPECT_TRUE(world.Tile(2, 2)->units.empty());
	EXPECT_EQ(world.Tile(3, 3)->units.at(unit->GetId()), unit);
	EXPECT_TRUE(unit->HasMovedThisTurn());
	EXPECT_EQ(unit->GetMoveAnimationId(), 0u);

	// The refresh the callback caused carries the new tile's coordinates.
	world.um->PushUpdates();
	const auto updates = OfType(world.Requests(), FrontendRequest::FR_UNIT_UPDATE);
	ASSERT_EQ(updates.size(), 1u);
	EXPECT_EQ(updates[0].data.unit_update.tile_x, 3u);
	EXPECT_EQ(updates[0].data.unit_update.tile_y, 3u);
	const types::Vec3 at_destination = world.game.GetTileRenderCoords(world.Tile(3, 3));
	EXPECT_FALSE(at_destination == at_source);
	EXPECT_TRUE(updates[0].data.unit_update.render_coords == at_destination);
}

TEST_F(UnitTest, MovingWithoutATileManagerIsRefused) {
	Unit* unit = Spawn(2, 2);
	ASSERT_NE(unit, nullptr);
	world.game.SetTM(nullptr);
	const auto outcome = world.Write(
		"let u = um.get_unit(" + std::to_string(unit->GetId()) + "); u.move_to_tile(tile(3, 3), () => {});");
	world.game.SetTM(world.tm);
	EXPECT_EQ(outcome.error_class, "OSKGameError");
	EXPECT_EQ(outcome.reason, "Unit can't move without a tile manager");
	EXPECT_FALSE(world.Tile(2, 2)->IsLocked());
	EXPECT_FALSE(world.Tile(3, 3)->IsLocked());
}

}  // namespace
