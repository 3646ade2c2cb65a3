/*
 * Checks how bases are put on the map, redrawn and taken away, down to the instances they hold in
 * sprites shared with other bases. Requests go through the base manager: a pop has to be defined
 * before a base can list it, and a slot has to be known before a base can be spawned for it. An
 * update passes faction, name and pops together; the sprite then follows from faction and pop
 * count, the badge from slot, pop count and whether units stand on the tile. Pointer comparisons
 * show what is shared, instance counts show what is left behind.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "game/backend/base/PopDef.h"
#include "game/frontend/FrontendMap.h"
#include "game/frontend/base/Base.h"
#include "game/frontend/base/BaseManager.h"
#include "game/frontend/base/PopDef.h"
#include "game/frontend/base/SlotBadges.h"
#include "game/frontend/faction/Faction.h"
#include "game/frontend/sprite/InstancedSprite.h"
#include "game/frontend/text/InstancedFont.h"
#include "game/frontend/text/InstancedText.h"
#include "loader/texture/TextureLoader.h"
#include "scene/actor/Instanced.h"
#include "scene/actor/Sprite.h"
#include "types/Color.h"
#include "types/texture/Texture.h"

namespace {

using game::frontend::base::Base;
using game::FrontendRequest;

class BaseManagerTest : public ::testing::Test {
protected:
	// The turn is off so that spawning a unit selects nothing, and the worker is defined up front
	// because SetPops lists it.
	BaseManagerTest() {
		world.turn_active = false;
		bm->DefinePop(&worker, worker.form);
	}

	// Returns whatever base holds the id afterwards: for an id already in use that is the earlier
	// base, not a new one.
	Base* Spawn(size_t id, size_t x, size_t y, size_t slot = 0, const std::string& name = "Haven") {
		bm->SpawnBase(id, slot, { x, y }, test::FrontendMap::Place(x, y), name);
		return bm->GetBaseById(id);
	}
	// Changes only the pops as long as the other arguments match what the base has, since an
	// update carries faction and name too. A base in another slot needs its slot and faction
	// passed again.
	void SetPops(size_t id, size_t count, const std::string& faction = "GAIANS", size_t slot = 0,
		const std::string& name = "Haven") {
		FrontendRequest::pops_t pops(count, { "WORKER", 0, worker.form });
		bm->UpdateBase(id, slot, faction, name, pops);
	}

	// Owns the world that the two members below refer to, so it has to come first.
	test::FrontendMap map{ true };
	test::FrontendWorld& world = map.world;
	game::frontend::base::BaseManager* bm = world.bm.get();
	const game::backend::base::PopDef worker{
		"WORKER", "Worker", { { "aliencit.pcx", 1, 1, 20, 30 } }, { { "aliencit.pcx", 40, 1, 20, 30 } }, 1
	};
};

// Definitions are filed by form: a second form of an id is filed beside the
// first, and an undefined id keeps its forms for the pops still listed.
TEST_F(BaseManagerTest, PopDefinitionsCutTheirPicturesAndStayByForm) {
	const auto* def = bm->GetPopDef(worker.form);
	EXPECT_EQ(def->name, "Worker");
	ASSERT_EQ(def->renders_human.size(), 1u);
	ASSERT_EQ(def->renders_progenitor.size(), 1u);
	// The far corner is position plus size: 1 + 20 = 21 and 1 + 30 = 31.
	EXPECT_EQ(def->renders_human[0], world.TextureLoader()->GetTextureRegion(6, 1, 1, 21, 31, 0, 1.0f, 0));
	bm->DefinePop(&worker, worker.form);
	EXPECT_EQ(bm->GetPopDef(worker.form), def);
	// Same id but other contents, so its form differs and both definitions stay reachable.
	game::backend::base::PopDef again("WORKER", "Other", {}, {}, 0);
	bm->DefinePop(&again, again.form);
	EXPECT_EQ(bm->GetPopDef(again.form)->name, "Other");
	EXPECT_EQ(bm->GetPopDef(worker.form), def);
	game::backend::base::PopDef foreign("TALENT", "Talent", { { "nowhere.pcx", 0, 0, 1, 1 } }, {}, 0);
	try {
		bm->DefinePop(&foreign, foreign.form);
		ADD_FAILURE() << "defined";
	} catch (const std::runtime_error& e) {
		EXPECT_STREQ(e.what(), "could not load texture: nowhere.pcx");
	}
	// A definition that fails on its picture is not filed under its form.
	EXPECT_THROW(bm->GetPopDef(foreign.form), std::out_of_range);
	bm->UndefinePop("WORKER");
	EXPECT_EQ(bm->GetPopDef(worker.form), def);
	auto* base = Spawn(3, 2, 2);
	// The id is undefined by now, yet pops that carry the worker's form still find their
	// definition.
	SetPops(3, 2);
	ASSERT_EQ(base->GetPops().size(), 2u);
	EXPECT_EQ(base->GetPops()[0].def, def);
}

TEST_F(BaseManagerTest, SpawnedBasesShowAtOnce) {
	auto* base = Spawn(3, 2, 2);
	ASSERT_NE(base, nullptr);
	EXPECT_EQ(base->GetType(), game::frontend::TileObject::TOT_BASE);
	EXPECT_TRUE(base->IsShown());
	EXPECT_FALSE(base->IsGuarded());
	EXPECT_EQ(map.Tile(2, 2)->GetBase(), base);
	EXPECT_EQ(base->GetFaction(), world.fm->GetFactionById("GAIANS"));
	const types::Vec3 at = test::FrontendMap::Place(2, 2);

	auto* sprite = base->GetBaseSprite();
	EXPECT_EQ(sprite, world.fm->GetFactionById("GAIANS")->GetBaseSprite(false, 0, 0));
	EXPECT_EQ(base->GetBaseInstanceId(), 1u);
	EXPECT_EQ(test::PlacedAt(sprite->sprite, 1), at);

	auto* badge = base->GetBadge();
	EXPECT_EQ(badge->sprite->name, "BaseBadge_0_0_unguarded");
	const auto badge_at = test::PlacedAt(badge->sprite, base->GetBadgeInstanceId());
	EXPECT_NEAR(badge_at.x, at.x - 0.5f, 1e-5);
	EXPECT_NEAR(badge_at.y, at.y + 0.48f, 1e-5);
	EXPECT_FLOAT_EQ(badge->sprite->actor->GetZIndex(), 0.808f);

	// The label: one glyph instance per letter, centred above the base.
	auto* label = base->GetNameLabel();
	EXPECT_EQ(label->GetText(), "Haven");
	ASSERT_EQ(label->GetInstances().size(), 5u);
	const auto offsets = bm->GetLabelFont()->GetSymbolOffsets("Haven");
	const auto first = test::PlacedAt(label->GetSprites()[0], label->GetInstances()[0]);
	EXPECT_NEAR(first.x, at.x + offsets[0].x, 1e-5);
	EXPECT_NEAR(first.y, at.y - 0.25f + offsets[0].y, 1e-5);
	EXPECT_NEAR(first.z, at.z - 0.25f, 1e-5);
	EXPECT_EQ(world.TakeCalls(),
		(std::vector<std::string>{ "RenderTile [ 2 2 ] -", "RefreshObjectWidgets 5 3" }));

	EXPECT_THROW(Spawn(4, 4, 4, 7), std::out_of_range);
	// The unknown slot leaves nothing half made: the id stays free and the tile empty.
	EXPECT_EQ(bm->GetBaseById(4), nullptr);
	EXPECT_EQ(map.Tile(4, 4)->GetBase(), nullptr);
	// An id in use is not spawned again.
	Spawn(3, 4, 4);
	EXPECT_EQ(bm->GetBaseById(3), base);
	EXPECT_EQ(map.Tile(4, 4)->GetBase(), nullptr);
}

TEST_F(BaseManagerTest, BadgeTexturesShowThePopCountOnAFramedPlate) {
	auto* badges = bm->GetSlotBadges(0);
	auto* unguarded = badges->GetBadge(12, false)->sprite;
	auto* guarded = badges->GetBadge(12, true)->sprite;
	EXPECT_NE(unguarded, guarded);
	// Asking again returns the same sprite, so one is enough for a slot, pop count and guard
	// state.
	EXPECT_EQ(badges->GetBadge(12, true)->sprite, guarded);
	EXPECT_EQ(guarded->name, "BaseBadge_0_12_guarded");
	const auto* texture = guarded->actor->GetSpriteActor()->GetTexture();
	const uint32_t w = texture->GetWidth(), h = texture->GetHeight();
	EXPECT_EQ(guarded->wh, (types::Vec2<uint32_t>(w, h)));
	EXPECT_EQ(guarded->cxy, (types::Vec2<uint32_t>(w / 2, h / 2)));
	const auto& dims = guarded->actor->GetSpriteActor()->GetDimensions();
	// The size on the map is proportional to the texture's pixels, with a factor of its own for
	// each axis.
	EXPECT_FLOAT_EQ(dims.x, 0.005f * w);
	EXPECT_FLOAT_EQ(dims.y, 0.006f * h);
	const uint32_t black = types::Color(0.0f, 0.0f, 0.0f, 1.0f).GetRGBA();
	// The frame is three pixels thick; it is sampled in the middle of each of the four sides.
	for (uint32_t i = 0; i < 3; i++) {
		EXPECT_EQ(texture->GetPixel(w / 2, i), black);
		EXPECT_EQ(texture->GetPixel(w / 2, h - 1 - i), black);
		EXPECT_EQ(texture->GetPixel(i, h / 2), black);
		EXPECT_EQ(texture->GetPixel(w - 1 - i, h / 2), black);
	}
	// Inside the frame: the faction's plate when guarded, clear otherwise.
	const uint32_t plate = world.fm->GetFactionById("GAIANS")->text_color.GetRGBA();
	// The glyph cells' last row lies clear of the outline.
	EXPECT_EQ(texture->GetPixel(3, h - 4), plate);
	// Column 3 and row h - 4 are the first ones inside the three pixels of the frame. A pixel of 0
	// is fully transparent.
	EXPECT_EQ(unguarded->actor->GetSpriteActor()->GetTexture()->GetPixel(3, h - 4), 0u);
}

TEST_F(BaseManagerTest, PopsChooseTheSizeClassAndTheBadge) {
	auto* base = Spawn(3, 2, 2);
	auto* other = Spawn(4, 4, 4);
	// The second base shares the small sprite, and its instance must survive the changes to the
	// first one.
	const uint64_t other_instance = other->GetBaseInstanceId();
	auto* small = world.fm->GetFactionById("GAIANS")->GetBaseSprite(false, 0, 0);
	SetPops(3, 3);
	EXPECT_EQ(base->GetBaseSprite(), small);
	EXPECT_EQ(base->GetBadge()->sprite->name, "BaseBadge_0_3_unguarded");
	EXPECT_EQ(base->GetPops().size(), 3u);
	SetPops(3, 4);
	auto* larger = world.fm->GetFactionById("GAIANS")->GetBaseSprite(false, 1, 0);
	EXPECT_EQ(base->GetBaseSprite(), larger);
	EXPECT_TRUE(larger->sprite->actor->HasInstance(base->GetBaseInstanceId()));
	EXPECT_EQ(base->GetBadge()->sprite->name, "BaseBadge_0_4_unguarded");
	EXPECT_EQ(test::InstanceCount(small->sprite), 1u);
	EXPECT_EQ(other->GetBaseInstanceId(), other_instance);
	EXPECT_EQ(test::PlacedAt(small->sprite, other_instance), test::FrontendMap::Place(4, 4));
	EXPECT_EQ(base->GetPreviews().base.texture, larger->sprite->actor->GetSpriteActor()->GetTexture());

	// The table holds both sides of each limit: 3 and 4, 7 and 8, 14 and 15.
	for (const auto& [pops, size_class] : std::vector<std::pair<size_t, uint8_t>>{
			 { 0, 0 }, { 3, 0 }, { 4, 1 }, { 7, 1 }, { 8, 2 }, { 14, 2 }, { 15, 3 }, { 99, 3 } }) {
		EXPECT_EQ(Base::GetSizeClass(pops), size_class) << pops;
	}

	// Two bases of one slot with one pop count share the badge.
	SetPops(4, 4);
	EXPECT_EQ(other->GetBadge(), base->GetBadge());
	// The sprite is shared but the instances are separate; otherwise removing one base's badge
	// would take down the other's.
	EXPECT_NE(other->GetBadgeInstanceId(), base->GetBadgeInstanceId());

	// A name update keeps the label as it was.
	SetPops(3, 4, "GAIANS", 0, "New Haven");
	EXPECT_EQ(base->GetName(), "New Haven");
	EXPECT_EQ(base->GetNameLabel()->GetText(), "Haven");

	// An undefined pop fails before the pops change.
	EXPECT_THROW(bm->UpdateBase(3, 0, "GAIANS", "X", { { "DRONE", 0 } }), std::out_of_range);
	EXPECT_EQ(base->GetPops().size(), 4u);
}

TEST_F(BaseManagerTest, UnitsOnTheTileGuardTheBase) {
	auto* base = Spawn(3, 2, 2);
	auto* unguarded = base->GetBadge();
	// The test makes no call on the base itself: a unit arriving on its tile is enough to swap the
	// badge.
	auto* unit = map.Spawn(1, 2, 2);
	EXPECT_TRUE(base->IsGuarded());
	auto* guarded = base->GetBadge();
	EXPECT_EQ(guarded->sprite->name, "BaseBadge_0_0_guarded");
	EXPECT_TRUE(guarded->sprite->actor->HasInstance(base->GetBadgeInstanceId()));
	EXPECT_EQ(test::InstanceCount(unguarded->sprite), 0u);
	// The base is drawn, its unit hidden.
	EXPECT_TRUE(base->IsShown());
	EXPECT_FALSE(unit->IsShown());
	map.world.um->DespawnUnit(1);
	EXPECT_FALSE(base->IsGuarded());
	// The same unguarded badge as before comes back, so it was kept while the guarded one was up.
	EXPECT_EQ(base->GetBadge(), unguarded);
	EXPECT_TRUE(unguarded->sprite->actor->HasInstance(base->GetBadgeInstanceId()));
	EXPECT_EQ(test::InstanceCount(guarded->sprite), 0u);
}

TEST_F(BaseManagerTest, DespawnedBasesLeaveTheSharedSprites) {
	auto* base = Spawn(3, 2, 2);
	// Same slot and pop count as the first, so the two share base sprite and badge.
	auto* other = Spawn(4, 4, 4);
	auto* sprite = base->GetBaseSprite();
	auto* badge = base->GetBadge();
	auto* label_sprite = base->GetNameLabel()->GetSprites()[0];
	// Both labels read Haven in the same colours, so this glyph sprite serves both; its count has
	// to fall but not to reach zero.
	const size_t glyphs = test::InstanceCount(label_sprite);
	// Drops the calls recorded while spawning, so that the list checked below holds only those of
	// the despawn.
	world.TakeCalls();
	bm->DespawnBase(3);
	EXPECT_EQ(bm->GetBaseById(3), nullptr);
	EXPECT_EQ(map.Tile(2, 2)->GetBase(), nullptr);
	EXPECT_EQ(test::InstanceCount(sprite->sprite), 1u);
	EXPECT_EQ(test::InstanceCount(badge->sprite), 1u);
	EXPECT_LT(test::InstanceCount(label_sprite), glyphs);
	EXPECT_TRUE(sprite->sprite->actor->HasInstance(other->GetBaseInstanceId()));
	EXPECT_EQ(world.TakeCalls(), std::vector<std::string>{ "RefreshSelectedTilePreviews -" });
	// An id that is no longer there is ignored.
	bm->DespawnBase(3);
}

TEST_F(BaseManagerTest, AnotherFactionRebuildsTheBasesFactionParts) {
	auto* base = Spawn(3, 2, 2);
	SetPops(3, 4);
	auto* old_sprite = base->GetBaseSprite();
	// Slot and faction change together, as slot 1 belongs to this faction. The four pops stay, so
	// the new sprite is of size class 1 again.
	SetPops(3, 4, "CARETAKE", 1);
	auto* caretake = world.fm->GetFactionById("CARETAKE");
	EXPECT_EQ(base->GetFaction(), caretake);
	EXPECT_EQ(base->GetBaseSprite(), caretake->GetBaseSprite(false, 1, 0));
	EXPECT_EQ(test::InstanceCount(old_sprite->sprite), 0u);
	EXPECT_EQ(base->GetBadge()->sprite->name, "BaseBadge_1_4_unguarded");
	EXPECT_TRUE(base->IsShown());
	// Unlike a new name, a new faction does rebuild the label, again with five letters.
	EXPECT_EQ(base->GetNameLabel()->GetInstances().size(), 5u);
	// The label is drawn in the new faction's colours.
	EXPECT_NE(base->GetNameLabel()->GetSprites()[0]->name.find(std::to_string(caretake->text_color.GetRGBA())),
		std::string::npos);
	// A faction that is not the slot's is refused.
	EXPECT_THROW(SetPops(3, 4, "GAIANS", 1), std::runtime_error);
}

TEST_F(BaseManagerTest, SlotsKeepTheirFirstBadges) {
	auto* badges = bm->GetSlotBadges(0);
	bm->DefineSlot(0, world.fm->GetFactionById("CARETAKE"));
	// The slot keeps its set of badges even though the second definition names another faction.
	EXPECT_EQ(bm->GetSlotBadges(0), badges);
	EXPECT_THROW(bm->GetSlotBadges(9), std::out_of_range);
}

TEST_F(BaseManagerTest, SelectingABaseShowsItsTile) {
	auto* base = Spawn(3, 2, 2);
	world.TakeCalls();
	// Selecting asks only for the tile's preview; no RenderTile call is recorded.
	bm->SelectBase(base);
	EXPECT_EQ(world.TakeCalls(), std::vector<std::string>{ "UpdateTilePreview [ 2 2 ]" });
}

}  // namespace
