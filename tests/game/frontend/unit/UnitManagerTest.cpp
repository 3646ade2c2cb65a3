/*
 * Follows units through their manager: definition, spawning, selection, moving and despawning.
 * Spawned units that are owned and can still move wait in a list from which FindNextUnit and the
 * automatic selection choose, but selection happens only in an active turn. Moves run on the test
 * clock and end in Iterate, which reports the move's id to the world. The tests read the world's
 * recorded log, calls and finished ids to see what the manager told the rest of the game.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "game/frontend/FrontendMap.h"
#include "game/frontend/unit/Unit.h"
#include "game/frontend/unit/UnitManager.h"

namespace {

using game::frontend::unit::Unit;

class UnitManagerTest : public ::testing::Test {
protected:
	// With the turn inactive, spawning selects nothing; a test that needs a selection switches the
	// turn on itself.
	UnitManagerTest() { world.turn_active = false; }

	test::FrontendMap map;
	// Both world and um refer into map, so map has to be declared before them.
	test::FrontendWorld& world = map.world;
	game::frontend::unit::UnitManager* um = map.world.um.get();
};

TEST_F(UnitManagerTest, DefinitionsAndSpawnsAreFiledOnce) {
	world.Clear();
	// Defining the unit again changes the id kept in map.forms; the first one is saved so that a
	// later spawn can still name the older definition.
	const uint64_t first = map.forms["MindWorms"];
	map.DefineUnit("MindWorms", 0);
	EXPECT_EQ(world.Logged("Defining unit: "), std::vector<std::string>{ "Defining unit: MindWorms" });
	// A second form is filed beside the first; a spawn names its own: one
	// picture for all, the first's one per morale.
	auto* unit = map.Spawn(1, 2, 2, 0, 1.0f, 3);
	EXPECT_EQ(unit->GetDef()->GetSprite(3)->sprite->name, "Unit_MindWorms");
	map.forms["MindWorms"] = first;
	auto* older = map.Spawn(4, 2, 2, 0, 1.0f, 3);
	EXPECT_EQ(older->GetDef()->GetSprite(3)->sprite->name, "Unit_MindWorms_3");
	// An id that is already in use yields the existing unit, which stays on (2, 2) although (4, 4)
	// was asked for.
	EXPECT_EQ(map.Spawn(1, 4, 4), unit);
	EXPECT_EQ(unit->GetTile(), map.Tile(2, 2));
	// An unknown definition, slot or tile throws, and the lookup below shows that no half-made
	// unit 2 is left. Tile (1, 2) has an odd coordinate sum, unlike the tiles used elsewhere here.
	EXPECT_THROW(map.Spawn(2, 2, 2, 0, 1.0f, 2, 1.0f, "Nobody"), std::out_of_range);
	EXPECT_THROW(map.Spawn(2, 2, 2, 5), std::out_of_range);
	EXPECT_THROW(map.Spawn(2, 1, 2), std::out_of_range);
	EXPECT_EQ(um->GetUnitById(2), nullptr);
	EXPECT_THROW(um->GetSlotBadges(5), std::out_of_range);

	// An undefined definition keeps drawing the units made from it, and
	// those still to be spawned from it: the game may tell of them after.
	um->UndefineUnit("MindWorms");
	auto* later = map.Spawn(3, 4, 4);
	ASSERT_NE(later, nullptr);
	EXPECT_EQ(later->GetDef(), older->GetDef());
	unit->Hide();
	unit->Show();
	EXPECT_TRUE(unit->IsShown());
	um->UndefineUnit("MindWorms");
}

TEST_F(UnitManagerTest, FindNextUnitPrefersTheNearest) {
	auto* a = map.Spawn(1, 2, 2);
	auto* b = map.Spawn(2, 6, 2);
	EXPECT_EQ(um->FindNextUnit(), a);
	auto* c = map.Spawn(3, 3, 3);
	// Set only after the spawns; in an active turn the first of them would have been selected at
	// once.
	world.turn_active = true;
	um->SelectUnit(a, true);
	EXPECT_EQ(um->GetSelectedUnit(), a);
	// From (2, 2), unit c at (3, 3) is nearer than b at (6, 2), although b was spawned earlier.
	EXPECT_EQ(um->FindNextUnit(), c);
	um->RemoveWaitingUnit(c);
	EXPECT_EQ(um->FindNextUnit(), b);
	um->RemoveWaitingUnit(b);
	// With the others gone from the waiting list, the search comes back to the selected unit
	// instead of returning null.
	EXPECT_EQ(um->FindNextUnit(), a);
}

TEST_F(UnitManagerTest, EqualDistancesGoToTheEarlierUnit) {
	auto* a = map.Spawn(1, 4, 4);
	auto* left = map.Spawn(2, 2, 4);
	map.Spawn(3, 6, 4);
	world.turn_active = true;
	um->SelectUnit(a, true);
	// Both candidates are two columns away from (4, 4), so the order of spawning decides.
	EXPECT_EQ(um->FindNextUnit(), left);
}

TEST_F(UnitManagerTest, OnOneTileTheNextIsTheOther) {
	auto* a = map.Spawn(1, 4, 4, 0, 1.0f, 3);
	auto* b = map.Spawn(2, 4, 4, 0, 1.0f, 2);
	map.Spawn(3, 0, 0);
	world.turn_active = true;
	um->SelectUnit(a, true);
	// The search passes over the selected unit itself, which would otherwise win with distance
	// zero, and takes its neighbour on the tile before the one at (0, 0).
	EXPECT_EQ(um->FindNextUnit(), b);
	um->SelectUnit(b, true);
	EXPECT_EQ(um->FindNextUnit(), a);
}

TEST_F(UnitManagerTest, TheFirstActiveUnitOfAnActiveTurnIsSelected) {
	world.turn_active = true;
	world.Clear();
	auto* a = map.Spawn(1, 2, 2);
	EXPECT_EQ(um->GetSelectedUnit(), a);
	EXPECT_TRUE(a->IsBlinking());
	EXPECT_EQ(world.Logged("Select"), (std::vector<std::string>{ "Selecting unit 1", "Selected unit 1" }));
	const auto calls = world.TakeCalls();
	EXPECT_NE(std::find(calls.begin(), calls.end(), "ScrollToTile [ 2 2 ] centre"), calls.end());
	EXPECT_EQ(world.tm->GetSelectedTile(), map.Tile(2, 2));

	auto* b = map.Spawn(2, 4, 4);
	EXPECT_EQ(um->GetSelectedUnit(), a);
	EXPECT_EQ(um->GetWaitingUnits(), (std::vector<Unit*>{ a, b }));

	// A foreign unit is shown, never waiting.
	auto* foreign = map.Spawn(3, 6, 6, 1);
	EXPECT_TRUE(foreign->IsShown());
	EXPECT_EQ(um->GetWaitingUnits().size(), 2u);

	// The selected unit runs out of movement: the next one is selected.
	a->SetMovement(0.0f);
	// Refresh is what makes the new movement count: it takes the unit off the waiting list, stops
	// its blinking and hands the selection on.
	a->Refresh();
	EXPECT_EQ(um->GetSelectedUnit(), b);
	EXPECT_FALSE(a->IsBlinking());
	EXPECT_EQ(um->GetWaitingUnits(), std::vector<Unit*>{ b });
	world.TakeCalls();
	b->SetMovement(0.0f);
	b->Refresh();
	EXPECT_EQ(um->GetSelectedUnit(), nullptr);
	const auto given_up = world.TakeCalls();
	// With nobody left waiting, the manager reselects the tile; the dash stands where a unit's id
	// would be.
	EXPECT_NE(std::find(given_up.begin(), given_up.end(), "ReselectTile -"), given_up.end());
	EXPECT_TRUE(um->GetWaitingUnits().empty());
}

TEST_F(UnitManagerTest, OutsideAnActiveTurnTheSelectionGoesBackToTheTile) {
	auto* a = map.Spawn(1, 2, 2);
	world.turn_active = true;
	um->SelectUnit(a, true);
	world.turn_active = false;
	world.TakeCalls();
	// The tile is reselected with unit 1 named in the call, and the manager lets go of its own
	// selection. SelectNextUnit then does nothing until the turn is active again.
	um->RefreshSelection();
	EXPECT_EQ(world.TakeCalls(), std::vector<std::string>{ "ReselectTile 1" });
	EXPECT_EQ(um->GetSelectedUnit(), nullptr);
	um->SelectNextUnit();
	EXPECT_EQ(um->GetSelectedUnit(), nullptr);
	world.turn_active = true;
	um->RefreshSelection();
	EXPECT_EQ(um->GetSelectedUnit(), a);
}

TEST_F(UnitManagerTest, MovesEndWithTheirReport) {
	auto* unit = map.Spawn(1, 2, 2);
	um->MoveUnit(unit, map.Tile(3, 3), 40);
	// While it moves, the unit is listed on neither tile; it joins the destination only when the
	// move is completed.
	EXPECT_TRUE(map.Tile(2, 2)->GetUnits().empty());
	EXPECT_TRUE(map.Tile(3, 3)->GetUnits().empty());
	EXPECT_TRUE(um->IsMoving(unit));
	// A move lasts 120 ms, so at 110 nothing is reported and the next 10 complete it.
	world.clock.Advance(110);
	um->Iterate();
	EXPECT_TRUE(world.finished.empty());
	world.clock.Advance(10);
	um->Iterate();
	EXPECT_EQ(world.finished, std::vector<size_t>{ 40 });
	EXPECT_FALSE(um->IsMoving(unit));
	EXPECT_EQ(unit->GetTile(), map.Tile(3, 3));
	EXPECT_EQ(map.Tile(3, 3)->GetUnits().size(), 1u);
	EXPECT_EQ(unit->GetRenderCoords(), test::FrontendMap::Place(3, 3));
	// A further Iterate must not report the same move twice.
	um->Iterate();
	EXPECT_EQ(world.finished.size(), 1u);

	// A second move before the first has arrived completes the first at once.
	um->MoveUnit(unit, map.Tile(4, 4), 41);
	world.clock.Advance(50);
	um->Iterate();
	um->MoveUnit(unit, map.Tile(5, 5), 42);
	EXPECT_EQ(world.finished, (std::vector<size_t>{ 40, 41 }));
	// It left the first move's destination again, which it names until it arrives.
	EXPECT_EQ(unit->GetTile(), map.Tile(4, 4));
	EXPECT_TRUE(map.Tile(4, 4)->GetUnits().empty());
	world.clock.Advance(120);
	um->Iterate();
	EXPECT_EQ(world.finished, (std::vector<size_t>{ 40, 41, 42 }));
	EXPECT_EQ(unit->GetTile(), map.Tile(5, 5));
}

TEST_F(UnitManagerTest, MovesAcrossTheSeamTakeTheShortWay) {
	// The map is centred on x = 0 in the program; here its tiles lie at 0 to 3.5,
	// and its period is 4.
	auto* unit = map.Spawn(1, 7, 1);
	um->MoveUnit(unit, map.Tile(0, 0), 5);
	world.clock.Advance(10);
	um->Iterate();
	const types::Vec3 from = test::FrontendMap::Place(7, 1);
	// The wrapped destination lies at 0 + 4, right of the start.
	EXPECT_NEAR(unit->GetRenderCoords().x, from.x + (4.0f - from.x) / 12, 1e-5);
	world.clock.Advance(110);
	um->Iterate();
	EXPECT_EQ(unit->GetTile(), map.Tile(0, 0));
	// On arrival the unit takes the tile's real position, not the wrapped one a period further
	// right.
	EXPECT_EQ(unit->GetRenderCoords(), test::FrontendMap::Place(0, 0));
}

TEST_F(UnitManagerTest, DespawnedUnitsLeaveNothingBehind) {
	auto* a = map.Spawn(1, 2, 2);
	// The second unit has no movement left, so it does not wait, and it stays hidden under the
	// first: the shared sprite has one instance for two units.
	auto* b = map.Spawn(2, 2, 2, 0, 0.0f);
	auto* sprite = a->GetDef()->GetSprite(2)->sprite;
	EXPECT_EQ(test::InstanceCount(sprite), 1u);
	um->DespawnUnit(1);
	EXPECT_EQ(um->GetUnitById(1), nullptr);
	EXPECT_TRUE(um->GetWaitingUnits().empty());
	EXPECT_EQ(map.Tile(2, 2)->GetMostImportantUnit(), b);
	EXPECT_TRUE(b->IsShown());
	// Alone on the tile, the remaining unit needs no stack marker, hence id 0.
	EXPECT_EQ(b->GetFakeBadgeInstanceId(), 0u);
	EXPECT_EQ(world.TakeCalls().back(), "RefreshSelectedTilePreviews -");
	// A moving unit despawned: its move is over.
	um->MoveUnit(b, map.Tile(3, 3), 9);
	// Despawning reports the running move at once, without the clock, so whoever waits for id 9 is
	// not left hanging.
	um->DespawnUnit(2);
	EXPECT_EQ(world.finished, std::vector<size_t>{ 9 });
	EXPECT_EQ(test::InstanceCount(sprite), 0u);
	// Despawning an id that is already gone is accepted and does nothing here.
	um->DespawnUnit(2);
}

}  // namespace
