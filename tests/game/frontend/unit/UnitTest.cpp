/*
 * Exercises a single unit and the sprites it is drawn with: body, badge, health bar and stack
 * marker. A unit holds instance ids in sprites shared with other units, and showing, hiding,
 * blinking and moving add, remove or shift those instances. Setters only store new values; Refresh
 * compares them with what is shown and swaps sprites or tells the world when something differs.
 * Blinking and moving advance in Iterate by the test clock, which the tests push forward by hand.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game/frontend/FrontendMap.h"
#include "game/frontend/sprite/InstancedSprite.h"
#include "game/frontend/unit/BadgeDefs.h"
#include "game/frontend/unit/SlotBadges.h"
#include "game/frontend/unit/Unit.h"
#include "game/frontend/unit/UnitDef.h"
#include "game/frontend/unit/UnitManager.h"
#include "scene/actor/Instanced.h"
#include "scene/actor/Sprite.h"
#include "types/mesh/Render.h"

namespace {

using game::frontend::unit::BadgeDefs;
using game::frontend::unit::Unit;

// Compares with a small tolerance, because offsets and movement steps are added up in floats and
// need not match bit for bit.
void ExpectNear(const types::Vec3& a, const types::Vec3& b) {
	EXPECT_NEAR(a.x, b.x, 1e-5);
	EXPECT_NEAR(a.y, b.y, 1e-5);
	EXPECT_NEAR(a.z, b.z, 1e-5);
}

class UnitTest : public ::testing::Test {
protected:
	// An inactive turn keeps a spawned unit from being selected, which would start it blinking and
	// disturb the instance checks.
	UnitTest() { map.world.turn_active = false; }

	test::FrontendMap map;
};

TEST_F(UnitTest, SpritesPerDefinitionAndMorale) {
	auto* def = map.Spawn(1, 2, 2, 0, 1.0f, 3)->GetDef();
	auto* sprite = def->GetSprite(3)->sprite;
	EXPECT_EQ(sprite->name, "Unit_MindWorms_3");
	// The cell follows the morale: 2 + 3 * 102 = 308, for cells 100 wide and 2 apart.
	EXPECT_EQ(sprite->xy, (types::Vec2<uint32_t>(308, 233)));
	EXPECT_EQ(sprite->wh, (types::Vec2<uint32_t>(100, 75)));
	EXPECT_EQ(sprite->cxy, (types::Vec2<uint32_t>(359, 284)));
	EXPECT_EQ(sprite->actor->GetSpriteActor()->GetDimensions(), (types::Vec2<float>(1.0f, 0.8f)));
	EXPECT_FLOAT_EQ(sprite->actor->GetZIndex(), 0.6f);
	// The first call makes the sprite and later calls return it, one for each morale of this
	// definition.
	EXPECT_EQ(def->GetSprite(3), def->GetSprite(3));
	EXPECT_NE(def->GetSprite(2), def->GetSprite(3));

	auto* spore = map.Spawn(2, 4, 4, 0, 1.0f, 3, 1.0f, "SporeLauncher")->GetDef();
	// This definition has a single picture, so any morale leads to the same sprite and its name
	// carries no morale suffix.
	EXPECT_EQ(spore->GetSprite(3), spore->GetSprite(0));
	EXPECT_EQ(spore->GetSprite(0)->sprite->name, "Unit_SporeLauncher");
	EXPECT_EQ(spore->GetSprite(0)->sprite->xy, (types::Vec2<uint32_t>(2, 233)));
	EXPECT_EQ(spore->GetStatsString(), "(?) - ? - 1");
	EXPECT_EQ(def->GetStatsString(), "? - ? - 1");
	EXPECT_EQ(map.world.um->GetUnitById(1)->GetMovesString(), "Moves: 1");
}

TEST_F(UnitTest, SpriteBadgeAndHealthBarSitAtTheirPlaces) {
	auto* unit = map.Spawn(1, 2, 2, 0, 1.0f, 3, 0.5f);
	const types::Vec3 at = test::FrontendMap::Place(2, 2);
	ASSERT_TRUE(unit->IsShown());
	EXPECT_EQ(test::PlacedAt(unit->GetDef()->GetSprite(3)->sprite, unit->GetSpriteInstanceId()), at);
	// The offsets are those of BadgeDefs: the badge sits 0.25 to the left and 0.4 along y, the
	// health bar slightly further left and lower in y.
	ExpectNear(test::PlacedAt(unit->GetBadge()->sprite, unit->GetBadgeInstanceId()),
		{ at.x - 0.25f, at.y + 0.4f, at.z });
	ExpectNear(test::PlacedAt(unit->GetHealthBar()->sprite, unit->GetHealthBarInstanceId()),
		{ at.x - 0.292f, at.y + 0.3808f, at.z });
	EXPECT_EQ(unit->GetHealthBar()->sprite->name, "UnitBadge_Healthbar_12");
	EXPECT_EQ(unit->GetBadge()->sprite->name, "UnitBadges_0_3_NORMAL");
	// An active unit gets 200 on top, and the last 4 is eight times the health of 0.5. The sum
	// decides which unit of a stack is shown.
	EXPECT_EQ(unit->GetRenderPriority(), 200u + 6 + 60 + 4);

	// Previews: the three sprites' rectangles of their textures.
	const auto& previews = unit->GetPreviewMeshes();
	// The preview order is fixed: body, badge, health bar.
	EXPECT_EQ(previews[0].texture, unit->GetDef()->GetSprite(3)->sprite->actor->GetSpriteActor()->GetTexture());
	EXPECT_EQ(previews[1].texture, unit->GetBadge()->sprite->actor->GetSpriteActor()->GetTexture());
	EXPECT_EQ(previews[2].texture, unit->GetHealthBar()->sprite->actor->GetSpriteActor()->GetTexture());
	for (const auto& preview : previews) {
		ASSERT_NE(preview.mesh, nullptr);
		EXPECT_EQ(preview.mesh->GetVertexCount(), 4u);
	}
}

TEST_F(UnitTest, InstancesComeFromTheSharedSpriteAndSurviveHiding) {
	auto* a = map.Spawn(1, 2, 2);
	auto* b = map.Spawn(2, 4, 4);
	auto* sprite = a->GetDef()->GetSprite(2);
	EXPECT_EQ(b->GetDef()->GetSprite(2), sprite);
	EXPECT_EQ(a->GetSpriteInstanceId(), 1u);
	EXPECT_EQ(b->GetSpriteInstanceId(), 2u);
	EXPECT_EQ(a->GetBadge(), b->GetBadge());
	EXPECT_NE(a->GetBadgeInstanceId(), b->GetBadgeInstanceId());

	// Showing a shown unit must not add a second instance, and hiding a hidden one is harmless as
	// well.
	a->Show();
	EXPECT_EQ(test::InstanceCount(sprite->sprite), 2u);
	a->Hide();
	EXPECT_FALSE(a->IsShown());
	EXPECT_EQ(test::InstanceCount(sprite->sprite), 1u);
	EXPECT_FALSE(a->GetBadge()->sprite->actor->HasInstance(a->GetBadgeInstanceId()));
	a->Hide();
	a->Show();
	// The id outlives hiding: the instance comes back under 1, and the sprite's counter stays at 3
	// after two units.
	EXPECT_EQ(a->GetSpriteInstanceId(), 1u);
	EXPECT_TRUE(sprite->sprite->actor->HasInstance(1));
	EXPECT_EQ(sprite->next_instance_id, 3u);
}

TEST_F(UnitTest, RefreshActsOnlyOnChanges) {
	auto* unit = map.Spawn(1, 2, 2, 0, 1.0f, 3);
	unit->Refresh();
	// Empties the record, so that the check below sees only what the next Refresh causes.
	map.world.TakeCalls();
	unit->SetMovement(1.0f);
	unit->SetHealth(1.0f);
	unit->Refresh();
	EXPECT_TRUE(map.world.TakeCalls().empty());

	// The own unit runs out of movement: greyed-out badge, no blinking.
	unit->StartBlinking();
	auto* normal = unit->GetBadge();
	unit->SetMovement(0.0f);
	unit->Refresh();
	EXPECT_FALSE(unit->IsActive());
	EXPECT_FALSE(unit->IsBlinking());
	EXPECT_NE(unit->GetBadge(), normal);
	EXPECT_EQ(unit->GetBadge()->sprite->name, "UnitBadges_0_3_GREYEDOUT");
	// Without the 200 for an active unit, 6 + 60 + 8 remain, the 8 coming from full health.
	EXPECT_EQ(unit->GetRenderPriority(), 74u);
	EXPECT_EQ(map.world.TakeCalls(), (std::vector<std::string>{ "RenderTile [ 2 2 ] -", "RefreshObjectWidgets 4 1" }));
	// The tile's redraw showed the new badge.
	EXPECT_TRUE(unit->GetBadge()->sprite->actor->HasInstance(unit->GetBadgeInstanceId()));
	// The instance in the old badge sprite has to go, or both badges would be drawn at once.
	EXPECT_FALSE(normal->sprite->actor->HasInstance(1));

	// Health picks another bar; out of range it takes the nearest end.
	unit->SetHealth(0.49f);
	unit->Refresh();
	EXPECT_EQ(unit->GetHealthBar()->sprite->name, "UnitBadge_Healthbar_12");
	unit->SetHealth(7.0f);
	unit->Refresh();
	EXPECT_EQ(unit->GetHealthBar()->sprite->name, "UnitBadge_Healthbar_24");
	unit->SetHealth(-3.0f);
	unit->Refresh();
	EXPECT_EQ(unit->GetHealthBar()->sprite->name, "UnitBadge_Healthbar_0");
	// The priority takes the health as it is: 6 + 60 - 24.
	EXPECT_EQ(unit->GetRenderPriority(), 42u);
}

TEST_F(UnitTest, ForeignUnitsAreNeverActive) {
	auto* unit = map.Spawn(1, 2, 2, 1, 1.0f, 2);
	EXPECT_FALSE(unit->IsOwned());
	EXPECT_FALSE(unit->IsActive());
	// The progenitor faction's greyed-out row.
	EXPECT_EQ(unit->GetBadge()->sprite->name, "UnitBadges_1_2_GREYEDOUT");
	EXPECT_TRUE(map.world.um->GetWaitingUnits().empty());
	// More movement does not help: a unit of another slot stays inactive and therefore keeps the
	// greyed-out badge.
	unit->SetMovement(3.0f);
	unit->Refresh();
	EXPECT_FALSE(unit->IsActive());
}

TEST_F(UnitTest, BlinkingTogglesBadgeAndHealthBar) {
	auto* unit = map.Spawn(1, 2, 2);
	auto* badge = unit->GetBadge()->sprite->actor;
	unit->StartBlinking();
	// Blinking begins with the hidden phase, so the badge is gone before any time has passed.
	EXPECT_FALSE(badge->HasInstance(unit->GetBadgeInstanceId()));
	// One millisecond short of the 128 ms interval nothing may change; the next one brings badge
	// and bar back.
	map.world.clock.Advance(127);
	unit->Iterate();
	EXPECT_FALSE(badge->HasInstance(unit->GetBadgeInstanceId()));
	map.world.clock.Advance(1);
	unit->Iterate();
	EXPECT_TRUE(badge->HasInstance(unit->GetBadgeInstanceId()));
	EXPECT_TRUE(unit->GetHealthBar()->sprite->actor->HasInstance(unit->GetHealthBarInstanceId()));
	// Three intervals at once: three toggles.
	map.world.clock.Advance(3 * 128);
	unit->Iterate();
	EXPECT_FALSE(badge->HasInstance(unit->GetBadgeInstanceId()));
	// The argument tells whether badge and bar are shown afterwards: true brings them back from
	// the hidden phase, false leaves them off.
	unit->StopBlinking(true);
	EXPECT_FALSE(unit->IsBlinking());
	EXPECT_TRUE(badge->HasInstance(unit->GetBadgeInstanceId()));
	unit->StartBlinking();
	unit->StopBlinking(false);
	EXPECT_FALSE(badge->HasInstance(unit->GetBadgeInstanceId()));
}

TEST_F(UnitTest, StackMarkerMovesOnlyForAnotherIndex) {
	auto* unit = map.Spawn(1, 2, 2);
	unit->ShowFakeBadge(2);
	const uint64_t first = unit->GetFakeBadgeInstanceId();
	ASSERT_NE(first, 0u);
	unit->ShowFakeBadge(2);
	// The same index keeps the instance; another index replaces it under a new id. Id 0 means that
	// no marker is shown.
	EXPECT_EQ(unit->GetFakeBadgeInstanceId(), first);
	unit->ShowFakeBadge(1);
	EXPECT_NE(unit->GetFakeBadgeInstanceId(), first);
	EXPECT_EQ(unit->GetFakeBadgeIndex(), 1u);
	unit->HideFakeBadge();
	EXPECT_EQ(unit->GetFakeBadgeInstanceId(), 0u);
}

TEST_F(UnitTest, AMoveScrollsInTwelveStepsOfTenMilliseconds) {
	auto* unit = map.Spawn(1, 0, 0);
	auto* to = map.Tile(1, 1);
	const types::Vec3 from = test::FrontendMap::Place(0, 0);
	const types::Vec3 target = test::FrontendMap::Place(1, 1);
	// The unit starts out hidden and with a marker, to show that StartMove brings it into view and
	// takes the marker away.
	unit->Hide();
	unit->ShowFakeBadge(1);
	unit->StartMove(to);
	EXPECT_TRUE(unit->IsMoving());
	EXPECT_TRUE(unit->IsShown());
	EXPECT_EQ(unit->GetFakeBadgeInstanceId(), 0u);
	EXPECT_TRUE(unit->GetBadge()->sprite->actor->HasInstance(unit->GetBadgeInstanceId()));
	map.world.clock.Advance(10);
	unit->Iterate();
	// After 10 ms one twelfth of the way is done, in x and y alike.
	ExpectNear(unit->GetRenderCoords(),
		{ from.x + (target.x - from.x) / 12, from.y + (target.y - from.y) / 12, from.z });
	// This makes 110 ms or eleven steps, so the unit is still under way; the twelfth step ends the
	// move exactly on the target.
	map.world.clock.Advance(100);
	unit->Iterate();
	EXPECT_TRUE(unit->IsMoving());
	map.world.clock.Advance(10);
	unit->Iterate();
	EXPECT_FALSE(unit->IsMoving());
	ExpectNear(unit->GetRenderCoords(), target);
	ExpectNear(test::PlacedAt(unit->GetDef()->GetSprite(2)->sprite, unit->GetSpriteInstanceId()), target);
	// The unit stays on its tile until its manager completes the move.
	EXPECT_EQ(unit->GetTile(), map.Tile(0, 0));
}

}  // namespace
