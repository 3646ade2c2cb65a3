// Script handlers that despawn, move or throw while the unit manager is in
// the middle of a spawn, a despawn or a move: every table stays consistent,
// nothing freed is touched and nothing is lost or leaked.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "UnitWorld.h"
#include "game/backend/unit/Unit.h"
#include "osk/Exception.h"

namespace {

using game::backend::Game;
using game::backend::unit::Unit;

const std::string kSpawnAt22 = "um.spawn_unit({ def: 'MindWorms', owner: p0, tile: tile(2, 2), morale: 2, health: 1.0 })";

class UnitHandlersTest : public ::testing::Test {
protected:
	void SetUp() override {
		world.DefineWorms();
		world.game.SetGameStateForTest(Game::GS_RUNNING);
	}

	// The running animation of the unit's move in flight.
	size_t MoveOf(size_t unit_id) {
		const Unit* unit = world.um->GetUnit(unit_id);
		return unit ? unit->GetMoveAnimationId() : 0;
	}
	void Finish(size_t running_animation_id) {
		world.Run([&]() { world.am->FinishAnimation(running_animation_id); });
	}

	test::UnitWorld world;
};

TEST_F(UnitHandlersTest, AMoveWhoseFinishedMoveDespawnedTheUnitIsRefused) {
	const auto outcome = world.Write("let u = " + kSpawnAt22 +
		";\n"
		"u.move_to_tile(tile(3, 3), () => { um.despawn_unit(u); });\n"
		"let reason = 'moved';\n"
		"try { u.move_to_tile(tile(4, 4), () => {}); } catch { : (e) => { reason = e.reason; } }\n"
		"return reason;");
	EXPECT_EQ(outcome.value, "Unit no longer exists");
	EXPECT_TRUE(world.um->GetUnits().empty());
	for (const auto& [x, y] : { std::pair{ 2, 2 }, { 3, 3 }, { 4, 4 } }) {
		EXPECT_TRUE(world.Tile(x, y)->units.empty()) << x << " " << y;
		EXPECT_FALSE(world.Tile(x, y)->IsLocked()) << x << " " << y;
	}
}

TEST_F(UnitHandlersTest, ASpawnHandlerThatDespawnsLeavesTheCallerAGoneUnit) {
	const auto outcome = world.Write(
		"um.on('unit_spawn', (e) => { um.despawn_unit(e.unit); });\n"
		"let u = " + kSpawnAt22 + ";\n"
		"return #is_defined(u);");
	EXPECT_EQ(outcome.reason, "");
	EXPECT_EQ(outcome.value, "false");
	EXPECT_TRUE(world.um->GetUnits().empty());
	EXPECT_TRUE(world.Tile(2, 2)->units.empty());
}

TEST_F(UnitHandlersTest, AThrowingSpawnHandlerLosesNoQueuedUnit) {
	world.game.SetGameStateForTest(Game::GS_INITIALIZED);
	ASSERT_EQ(world.Write("um.on('unit_spawn', (e) => { if (e.unit.tile.x == 2) { throw Broken('first'); } });\n" +
				  kSpawnAt22 +
				  ";\n"
				  "um.spawn_unit({ def: 'MindWorms', owner: p0, tile: tile(4, 2), morale: 2, health: 1.0 });\n"
				  "um.spawn_unit({ def: 'MindWorms', owner: p1, tile: tile(6, 2), morale: 2, health: 1.0 });")
				  .reason,
		"");
	world.game.SetGameStateForTest(Game::GS_RUNNING);
	std::string reason;
	world.Run([&]() {
		osk::ExecutionPointer ep;
		try {
			world.um->SpawnQueuedUnits(world.Space(), world.Context(), osk::si_t(), ep);
		} catch (const osk::Exception& e) {
			reason = e.reason;
		}
	});
	EXPECT_EQ(reason, "first");
	ASSERT_EQ(world.um->GetUnits().size(), 3u);
	for (const auto& [id, unit] : world.um->GetUnits()) {
		EXPECT_EQ(unit->GetTile()->units.at(id), unit);
	}
	// Spawned, so the manager owns them now and none is spawned twice.
	world.Run([&]() {
		osk::ExecutionPointer ep;
		world.um->SpawnQueuedUnits(world.Space(), world.Context(), osk::si_t(), ep);
	});
	EXPECT_EQ(world.um->GetUnits().size(), 3u);
}

TEST_F(UnitHandlersTest, AThrowingDespawnHandlerStillDestroysTheUnit) {
	const auto outcome = world.Write("let u = " + kSpawnAt22 +
		";\n"
		"um.on('unit_despawn', (e) => { throw Broken('kept?'); });\n"
		"let reason = '';\n"
		"try { um.despawn_unit(u); } catch { : (e) => { reason = e.reason; } }\n"
		"return [ reason, #is_defined(u) ];");
	EXPECT_EQ(outcome.value, "[ kept?, false ]");
	EXPECT_TRUE(world.um->GetUnits().empty());
	EXPECT_TRUE(world.Tile(2, 2)->units.empty());
}

// A despawn finishes the unit's move in flight first; a move callback that
// throws there is reported, and the unit goes all the same. A
// "unit_despawn" handler that throws too loses neither error: the move's
// goes on to the caller, the handler's is shown.
TEST_F(UnitHandlersTest, ADespawnWhoseFinishedMoveThrowsStillDespawns) {
	for (const bool handler_throws : { false, true }) {
		SCOPED_TRACE(handler_throws);
		const auto outcome = world.Write("let u = " + kSpawnAt22 +
			";\n"
			"let heard = [];\n"
			"let h = um.on('unit_despawn', (e) => { heard += [ e.unit.id ]; " +
			(handler_throws ? "throw Broken('despawned'); " : "") +
			"});\n"
			"u.move_to_tile(tile(3, 3), () => { throw Broken('moved'); });\n"
			"let reason = '';\n"
			"try { um.despawn_unit(u); } catch { : (e) => { reason = e.reason; } }\n"
			"um.off('unit_despawn', h);\n"
			"return [ reason, #is_defined(u), #sizeof(heard) ];");
		EXPECT_EQ(outcome.reason, "");
		EXPECT_EQ(outcome.value, "[ moved, false, 1 ]");
		EXPECT_TRUE(world.um->GetUnits().empty());
		for (const auto& [x, y] : { std::pair{ 2, 2 }, { 3, 3 } }) {
			EXPECT_TRUE(world.Tile(x, y)->units.empty()) << x << " " << y;
			EXPECT_FALSE(world.Tile(x, y)->IsLocked()) << x << " " << y;
		}
		std::vector<std::string> shown;
		for (const auto& request : world.Requests()) {
			if (request.type == game::FrontendRequest::FR_ERROR) {
				shown.push_back(*request.data.error.what);
			}
		}
		if (handler_throws) {
			ASSERT_EQ(shown.size(), 1u);
			EXPECT_NE(shown[0].find("despawned"), std::string::npos) << shown[0];
		} else {
			EXPECT_TRUE(shown.empty());
		}
	}
}

// The finished move's callback may start another move of the unit it is
// despawning; that move outlives the unit, and its end leaves alone the
// unit that holds the id by then.
TEST_F(UnitHandlersTest, AMoveThatOutlivesItsUnitMovesNoOtherUnitOfItsId) {
	const auto outcome = world.Write("let u = " + kSpawnAt22 +
		";\n"
		"u.move_to_tile(tile(3, 3), () => { u.move_to_tile(tile(4, 4), () => {}); });\n"
		"let id = u.id;\n"
		"um.despawn_unit(u);\n"
		"return id;");
	ASSERT_EQ(outcome.reason, "");
	const std::string id = outcome.value;
	size_t running = 0;
	for (const auto& request : world.Requests()) {
		if (request.type == game::FrontendRequest::FR_UNIT_MOVE) {
			running = request.data.unit_move.running_animation_id;
		}
	}
	ASSERT_NE(running, 0u);
	ASSERT_EQ(world.Write("um.spawn_unit({ id: " + id +
				  ", def: 'MindWorms', owner: p1, tile: tile(6, 6), morale: 2, health: 1.0 });")
				  .reason,
		"");
	Finish(running);
	const Unit* again = world.um->GetUnit(std::stoul(id));
	ASSERT_NE(again, nullptr);
	EXPECT_EQ(again->GetTile(), world.Tile(6, 6));
	EXPECT_EQ(world.Tile(6, 6)->units.size(), 1u);
	for (const auto& [x, y] : { std::pair{ 2, 2 }, { 3, 3 }, { 4, 4 } }) {
		EXPECT_TRUE(world.Tile(x, y)->units.empty()) << x << " " << y;
		EXPECT_FALSE(world.Tile(x, y)->IsLocked()) << x << " " << y;
	}
}

// A unit is gone for its "unit_despawn" handlers: what they change of it is
// ignored, so the view hears the despawn alone (or nothing, of a unit it
// never saw) and no move starts.
TEST_F(UnitHandlersTest, ADespawnHandlerThatChangesItsUnitChangesNothing) {
	ASSERT_EQ(world.Write("um.on('unit_despawn', (e) => {\n"
						  "  e.unit.health = 0.0; e.unit.movement = 0.0; e.unit.morale = 1.0;\n"
						  "  e.unit.moved_this_turn = true;\n"
						  "  e.unit.move_to_tile(tile(3, 3), () => { throw Broken('moved'); });\n"
						  "});")
				  .reason,
		"");
	using game::FrontendRequest;
	// The unit requests; the turn status changes as the own units go.
	const auto unit_requests = [&]() {
		auto types = world.RequestTypes();
		std::erase(types, FrontendRequest::FR_TURN_STATUS);
		return types;
	};
	for (const bool shown : { true, false }) {
		SCOPED_TRACE(shown);
		ASSERT_EQ(world.Write(kSpawnAt22 + ";").reason, "");
		if (shown) {
			ASSERT_EQ(unit_requests(), std::vector{ FrontendRequest::FR_UNIT_SPAWN });
		}
		ASSERT_EQ(world.um->GetUnits().size(), 1u);
		const size_t id = world.um->GetUnits().begin()->first;
		ASSERT_EQ(world.Write("um.despawn_unit(" + std::to_string(id) + ");").reason, "");
		EXPECT_TRUE(world.um->GetUnits().empty());
		EXPECT_TRUE(world.Tile(2, 2)->units.empty());
		EXPECT_FALSE(world.Tile(3, 3)->IsLocked());
		const auto types = unit_requests();
		if (shown) {
			EXPECT_EQ(types, std::vector{ FrontendRequest::FR_UNIT_DESPAWN });
		} else {
			EXPECT_TRUE(types.empty());
		}
	}
}

// A move whose finished predecessor's callback throws starts nothing and
// keeps nothing; a callable waiting for two moves lives until both end.
TEST_F(UnitHandlersTest, MoveCallbacksLiveExactlyAsLongAsTheirMoves) {
	osk::Value* second = nullptr;
	world.game.WithRW([&]() {
		second = world.Execute("let u = " + kSpawnAt22 +
			";\n"
			"u.move_to_tile(tile(3, 3), () => { throw Broken('first move'); });\n"
			"let second = () => {};\n"
			"try { u.move_to_tile(tile(4, 4), second); } catch { : (e) => {} }\n"
			"return second;");
	});
	ASSERT_NE(second, nullptr);
	EXPECT_FALSE(world.um->IsPersisted(second));
	ASSERT_EQ(world.um->GetUnits().size(), 1u);
	const size_t id = world.um->GetUnits().begin()->first;
	EXPECT_EQ(MoveOf(id), 0u);
	EXPECT_FALSE(world.Tile(4, 4)->IsLocked());

	// Shared by two moves of the unit, in a scope that is gone when the
	// collector runs: the first move's end must not release it.
	ASSERT_EQ(world.Write("let u = um.get_unit(" + std::to_string(id) +
				  ");\n"
				  "(() => {\n"
				  "  let done = () => { u.health = u.health + 1.0; };\n"
				  "  u.move_to_tile(tile(2, 2), done);\n"
				  "  u.move_to_tile(tile(4, 4), done);\n"
				  "})();")
				  .reason,
		"");
	const size_t running = MoveOf(id);
	ASSERT_NE(running, 0u);
	while (world.Space()->Collect()) {
	}
	Finish(running);
	EXPECT_FLOAT_EQ(world.um->GetUnit(id)->GetHealth(), 3.0f);
	EXPECT_EQ(world.um->GetUnit(id)->GetTile(), world.Tile(4, 4));
}

// An array holds the bound properties it is given as they are: read after
// the unit is gone, they give the unit's last values.
TEST_F(UnitHandlersTest, BoundValuesKeptFromAGoneUnitReadItsLastValues) {
	const auto outcome = world.Write("let u = " + kSpawnAt22 +
		";\n"
		"let kept = [ u.movement, u.health ];\n"
		"kept :+ u.morale;\n"
		"kept :+ u.moved_this_turn;\n"
		"u.health = 0.5;\n"
		"um.despawn_unit(u);\n"
		"return [ kept[0] + 0.0, kept[1] + 0.0, kept[2] + 0, kept[3] == false ];");
	EXPECT_EQ(outcome.reason, "");
	EXPECT_EQ(outcome.value, "[ 2.0, 0.5, 2, true ]");
}

}  // namespace
