/*
 * Checks which objects on one tile get a sprite, which are reduced to a stacked marker and which
 * stay hidden. The tests put units and a base on tile (2, 2), call Render with the id of the
 * selected unit, or 0 for none, and read the outcome back from the units' own instance ids. A
 * marker id of 0 means that the unit has no marker at that moment. Spawning already renders the
 * tile, so some checks need no call to Render.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/TileState.h"
#include "game/frontend/FrontendMap.h"
#include "game/frontend/base/Base.h"
#include "game/frontend/base/BaseManager.h"
#include "game/frontend/tile/Tile.h"
#include "game/frontend/unit/Unit.h"
#include "game/frontend/unit/UnitManager.h"

namespace {

using game::frontend::TileObject;
using game::frontend::unit::Unit;

// Whether the unit's sprite is on the map, and which marker it shows.
bool Drawn(const Unit* unit) {
	return unit->IsShown();
}

class TileContentsTest : public ::testing::Test {
protected:
	// Priorities: an active unit of morale 3 at full health has 274, an
	// exhausted one 74.
	Unit* Active(size_t id, size_t x = 2, size_t y = 2) { return map.Spawn(id, x, y, 0, 1.0f, 3, 1.0f); }
	Unit* Exhausted(size_t id, size_t x = 2, size_t y = 2) { return map.Spawn(id, x, y, 0, 0.0f, 3, 1.0f); }

	test::FrontendMap map{ true };
	// Taken from map, so it has to be declared after it: members are initialised in order of
	// declaration.
	game::frontend::tile::Tile* tile = map.Tile(2, 2);
};

TEST_F(TileContentsTest, DrawsTheMostImportantUnitAndStacksTheOthers) {
	// Outside an active turn nothing is selected by spawning.
	map.world.turn_active = false;
	auto* b = Exhausted(2);
	auto* c = Exhausted(3);
	auto* a = Active(1);
	EXPECT_EQ(a->GetRenderPriority(), 274u);
	// The two helpers differ only in the fifth argument, 1.0 against 0.0, and that accounts for
	// the gap of 200.
	EXPECT_EQ(b->GetRenderPriority(), 74u);
	EXPECT_EQ(tile->GetMostImportantUnit(), a);
	EXPECT_EQ(tile->GetMostImportantObject(), a);

	tile->Render(0);
	EXPECT_TRUE(Drawn(a));
	EXPECT_NE(a->GetBadgeInstanceId(), 0u);
	EXPECT_TRUE(a->GetBadge()->sprite->actor->HasInstance(a->GetBadgeInstanceId()));
	EXPECT_EQ(a->GetFakeBadgeInstanceId(), 0u);
	EXPECT_FALSE(Drawn(b));
	EXPECT_FALSE(Drawn(c));
	// The unit stacked last has marker 0, the one before it 1.
	const auto order = game::frontend::tile::Tile::SortUnitIds(tile->GetUnits());
	ASSERT_EQ(order.size(), 3u);
	EXPECT_EQ(order[0], 1u);
	// The two exhausted units tie at 74, so the test takes their places from the sorted ids and
	// does not assume which comes second.
	auto* second = map.world.um->GetUnitById(order[1]);
	auto* third = map.world.um->GetUnitById(order[2]);
	EXPECT_NE(second->GetFakeBadgeInstanceId(), 0u);
	EXPECT_EQ(second->GetFakeBadgeIndex(), 1u);
	EXPECT_NE(third->GetFakeBadgeInstanceId(), 0u);
	EXPECT_EQ(third->GetFakeBadgeIndex(), 0u);

	// With the last stacked unit selected, it is drawn instead; the other
	// exhausted unit and then the leader are stacked, with markers 1 and 0.
	tile->Render(third->GetId());
	EXPECT_TRUE(Drawn(third));
	EXPECT_FALSE(Drawn(a));
	EXPECT_FALSE(third->IsBlinking());
	// The marker from the render before has to be gone, or the unit would show twice on the tile.
	EXPECT_EQ(third->GetFakeBadgeInstanceId(), 0u);
	EXPECT_EQ(second->GetFakeBadgeIndex(), 1u);
	EXPECT_NE(a->GetFakeBadgeInstanceId(), 0u);
	EXPECT_EQ(a->GetFakeBadgeIndex(), 0u);

	// A selected active unit blinks: its badge is taken down for the blink.
	tile->Render(a->GetId());
	EXPECT_TRUE(Drawn(a));
	EXPECT_TRUE(a->IsBlinking());
	EXPECT_FALSE(a->GetBadge()->sprite->actor->HasInstance(a->GetBadgeInstanceId()));
}

// Fourteen equal units cover each case: position 0 in the order is drawn, positions 1 to 11 become
// markers, and positions 12 and 13 show nothing. Markers count down towards the back, so position
// 1 has 10 and position 11 has 0.
TEST_F(TileContentsTest, StacksElevenUnitsAtMost) {
	map.world.turn_active = false;
	std::vector<Unit*> units;
	for (size_t id = 1; id <= 14; id++) {
		units.push_back(Exhausted(id));
	}
	tile->Render(0);
	const auto order = game::frontend::tile::Tile::SortUnitIds(tile->GetUnits());
	size_t drawn = 0, stacked = 0;
	for (auto* unit : units) {
		drawn += Drawn(unit);
		stacked += unit->GetFakeBadgeInstanceId() != 0;
	}
	EXPECT_EQ(drawn, 1u);
	EXPECT_EQ(stacked, 11u);
	EXPECT_TRUE(Drawn(map.world.um->GetUnitById(order[0])));
	// The last two are neither drawn nor stacked, even when selected.
	auto* beyond = map.world.um->GetUnitById(order[13]);
	EXPECT_EQ(beyond->GetFakeBadgeInstanceId(), 0u);
	tile->Render(beyond->GetId());
	EXPECT_FALSE(Drawn(beyond));
	EXPECT_EQ(beyond->GetFakeBadgeInstanceId(), 0u);
	// A selection past the limit falls back to the first unit in the order.
	EXPECT_TRUE(Drawn(map.world.um->GetUnitById(order[0])));
	EXPECT_EQ(map.world.um->GetUnitById(order[11])->GetFakeBadgeIndex(), 0u);
	EXPECT_EQ(map.world.um->GetUnitById(order[1])->GetFakeBadgeIndex(), 10u);
}

TEST_F(TileContentsTest, ABaseHidesItsUnitsUnlessTheSelectedOneIsThere) {
	map.world.turn_active = false;
	map.world.bm->SpawnBase(7, 0, { 2, 2 }, test::FrontendMap::Place(2, 2), "Base");
	auto* base = map.world.bm->GetBaseById(7);
	auto* a = Active(1);
	auto* b = Exhausted(2);
	auto* c = Exhausted(3);
	tile->Render(0);
	EXPECT_TRUE(base->IsShown());
	for (auto* unit : { a, b, c }) {
		EXPECT_FALSE(Drawn(unit));
		EXPECT_EQ(unit->GetFakeBadgeInstanceId(), 0u);
	}
	EXPECT_EQ(tile->GetMostImportantObject(), base);
	EXPECT_EQ(tile->GetOrderedObjects().size(), 4u);
	EXPECT_EQ(tile->GetOrderedObjects()[1], a);

	// Selecting b brings the tile's units out: b is drawn beside the base, and a and c turn into
	// markers although a outranks b.
	tile->Render(b->GetId());
	EXPECT_TRUE(base->IsShown());
	EXPECT_TRUE(Drawn(b));
	EXPECT_FALSE(Drawn(a));
	EXPECT_NE(a->GetFakeBadgeInstanceId(), 0u);
	EXPECT_NE(c->GetFakeBadgeInstanceId(), 0u);

	map.world.bm->DespawnBase(7);
	EXPECT_EQ(tile->GetBase(), nullptr);
	EXPECT_EQ(tile->GetMostImportantObject(), a);
	EXPECT_EQ(tile->GetOrderedObjects().size(), 3u);
}

TEST_F(TileContentsTest, AddingOrRemovingTwiceChangesNothing) {
	map.world.turn_active = false;
	auto* a = Active(1);
	auto* b = Exhausted(2);
	const uint64_t marker = b->GetFakeBadgeInstanceId();
	// With no marker to begin with, the comparison below would prove nothing.
	ASSERT_NE(marker, 0u);
	// A second add would re-render and take a new marker id.
	tile->AddUnit(b);
	EXPECT_EQ(b->GetFakeBadgeInstanceId(), marker);
	EXPECT_EQ(tile->GetUnits().size(), 2u);
	// Tile (4, 4) does not hold a, so the call must leave the unit's sprite alone.
	map.Tile(4, 4)->RemoveUnit(a);
	EXPECT_TRUE(Drawn(a));
	tile->RemoveUnit(a);
	EXPECT_FALSE(Drawn(a));
	EXPECT_TRUE(Drawn(b));
	EXPECT_EQ(b->GetFakeBadgeInstanceId(), 0u);
	EXPECT_EQ(tile->GetMostImportantUnit(), b);
	// RemoveUnit took the unit off the tile but did not destroy it; this puts it back.
	tile->AddUnit(a);
}

TEST_F(TileContentsTest, AnUpdatedTileMovesItsObjects) {
	map.world.turn_active = false;
	auto* a = Active(1);
	game::backend::map::tile::Tile backend;
	game::backend::map::tile::TileState ts;
	// The y coordinate changes sign on the way from the backend state to the drawn position: 2
	// here becomes -2 below.
	ts.layers[0].coords.center = { 1.0f, 2.0f, 3.0f };
	tile->Update(&backend, &ts);
	EXPECT_EQ(a->GetRenderCoords(), types::Vec3(1.0f, -2.0f, 3.0f));
	// The unit's coordinates could be right while its sprite stays behind, so the instance held by
	// the sprite is checked as well.
	EXPECT_EQ(test::PlacedAt(map.world.um->GetUnitById(1)->GetDef()->GetSprite(3)->sprite, a->GetSpriteInstanceId()),
		types::Vec3(1.0f, -2.0f, 3.0f));
	EXPECT_EQ(a->GetType(), TileObject::TOT_UNIT);
}

}  // namespace
