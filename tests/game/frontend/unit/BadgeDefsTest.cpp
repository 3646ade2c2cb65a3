/*
 * Covers the sprites drawn beside a unit: badges per faction slot, health bars and stack markers.
 * SlotBadges picks a badge cell by faction kind, activity and morale and repaints it in the
 * faction's colours, while BadgeDefs supplies health bars, the plain marker and the positions.
 * Both work on the sprite manager of one shared test world, so the tests can compare sprite
 * pointers to prove reuse and count scene actors to prove removal.
 */
#include <gtest/gtest.h>

#include "game/frontend/FrontendMap.h"
#include "game/frontend/sprite/InstancedSprite.h"
#include "game/frontend/unit/BadgeDefs.h"
#include "game/frontend/unit/SlotBadges.h"
#include "game/frontend/unit/UnitManager.h"
#include "loader/texture/TextureLoader.h"
#include "scene/actor/Instanced.h"
#include "scene/actor/Sprite.h"
#include "types/Color.h"
#include "types/texture/Texture.h"

namespace {

using game::frontend::unit::BadgeDefs;
using game::frontend::unit::SlotBadges;
using types::Color;

// Packs an opaque colour into the 32-bit form that GetPixel and the colour maps use, so that they
// can be compared exactly.
uint32_t RGBA(float r, float g, float b) {
	return Color(r, g, b, 1.0f).GetRGBA();
}

// The members depend on their order: defs takes the sprite manager from world, and both SlotBadges
// take defs. Destruction runs the other way, so the slot badges go before what they point to.
class BadgeDefsTest : public ::testing::Test {
protected:
	BadgeDefsTest() {
		// The factions have to be defined before the slot badges are made, since those are handed
		// the result of GetFactionById.
		world.fm = std::make_unique<game::frontend::faction::FactionManager>(&world);
		world.fm->DefineFaction(test::FrontendMap::Faction("GAIANS", { 1.0f, 0.0f, 0.5f }, false).get());
		world.fm->DefineFaction(test::FrontendMap::Faction("CARETAKE", { 0.0f, 1.0f, 0.0f }, true).get());
		gaians_badges = std::make_unique<SlotBadges>(&defs, world.ism.get(), 0, world.fm->GetFactionById("GAIANS"));
		caretake_badges =
			std::make_unique<SlotBadges>(&defs, world.ism.get(), 1, world.fm->GetFactionById("CARETAKE"));
		gaians = gaians_badges.get();
		caretake = caretake_badges.get();
	}

	test::FrontendWorld world;
	BadgeDefs defs{ world.ism.get() };
	std::unique_ptr<SlotBadges> gaians_badges;
	std::unique_ptr<SlotBadges> caretake_badges;
	// GAIANS has the border colour (1, 0, 0.5); CARETAKE is a progenitor faction.
	SlotBadges* gaians = nullptr;
	SlotBadges* caretake = nullptr;
	types::texture::Texture* flags = world.TextureLoader()->GetTexture(7, 1);
};

TEST_F(BadgeDefsTest, BadgeCellsByFactionKindActivityAndMorale) {
	struct {
		SlotBadges* slot;
		bool active;
		types::Vec2<uint32_t> corner;
	} cases[] = {
		{ caretake, true, { 49, 1 } },
		{ caretake, false, { 49, 32 } },
		{ gaians, true, { 49, 63 } },
		{ gaians, false, { 49, 94 } },
	};
	// Cells are 23 by 30 with one pixel between them, so columns are 24 apart and rows 31. Morale
	// 2 gives x = 1 + 2 * 24 = 49, and the four rows start at 1, 32, 63 and 94: progenitor active
	// and greyed, then the others active and greyed.
	for (const auto& c : cases) {
		auto* badge = c.slot->GetBadgeSprite(2, c.active);
		// Ids start at 1, so this value means that asking for the sprite has not used one up.
		EXPECT_EQ(badge->next_instance_id, 1u);
		EXPECT_EQ(badge->sprite->xy, c.corner);
		EXPECT_EQ(badge->sprite->wh, (types::Vec2<uint32_t>(23, 30)));
		// The centre is given in texture coordinates, not relative to the cell: the corner plus
		// the halved size, 23 / 2 = 11 and 30 / 2 = 15.
		EXPECT_EQ(badge->sprite->cxy, (types::Vec2<uint32_t>(c.corner.x + 11, c.corner.y + 15)));
		EXPECT_EQ(c.slot->GetBadgeSprite(2, c.active), badge);
		// The cell's own bar is cleared in the shared image.
		for (uint32_t y = c.corner.y + 6; y <= c.corner.y + 26; y++) {
			EXPECT_EQ(flags->GetPixel(c.corner.x + 6, y), 0u);
			EXPECT_EQ(flags->GetPixel(c.corner.x + 7, y), 0u);
		}
		// The column just left of the cleared bar keeps its colour, which shows that the clearing
		// stops at the bar's edge.
		EXPECT_NE(flags->GetPixel(c.corner.x + 5, c.corner.y + 6), 0u);
	}
	EXPECT_EQ(gaians->GetBadgeSprite(2, true)->sprite->key, "UnitBadges_0_2_NORMAL");
	EXPECT_EQ(gaians->GetBadgeSprite(2, false)->sprite->key, "UnitBadges_0_2_GREYEDOUT");
	auto* inner = gaians->GetBadgeSprite(2, true)->sprite->actor->GetSpriteActor();
	EXPECT_FLOAT_EQ(inner->GetDimensions().x, 0.25f);
	EXPECT_FLOAT_EQ(inner->GetDimensions().y, 0.4f);
	EXPECT_FLOAT_EQ(gaians->GetBadgeSprite(2, true)->sprite->actor->GetZIndex(), 0.608f);

	// A morale past the image's eight columns takes the last one.
	EXPECT_EQ(gaians->GetBadgeSprite(20, true)->sprite->xy, (types::Vec2<uint32_t>(1 + 24 * 7, 63)));
	// Comparing pointers shows that the morale is limited before the sprite is looked up, so 20
	// and 7 share one sprite.
	EXPECT_EQ(gaians->GetBadgeSprite(20, true), gaians->GetBadgeSprite(7, true));
}

TEST_F(BadgeDefsTest, BadgesTakeTheFactionsBorderColour) {
	// Bright red becomes the border colour itself. The expected dark tone is a quarter of each
	// channel plus 0.25, so (1, 0, 0.5) gives (0.5, 0.25, 0.375). In the grey map both reds fall
	// together on a fifth of each channel plus 0.3, which gives (0.5, 0.3, 0.4).
	EXPECT_EQ(gaians->GetColorMap().at(Color::RGB(252, 0, 0)), RGBA(1.0f, 0.0f, 0.5f));
	EXPECT_EQ(gaians->GetColorMap().at(Color::RGB(125, 0, 0)), RGBA(0.5f, 0.25f, 0.375f));
	EXPECT_EQ(gaians->GetGreyColorMap().at(Color::RGB(252, 0, 0)), RGBA(0.5f, 0.3f, 0.4f));
	EXPECT_EQ(gaians->GetGreyColorMap().at(Color::RGB(125, 0, 0)), RGBA(0.5f, 0.3f, 0.4f));

	// The synthetic cells are dark red with a bright red face.
	auto* badge = gaians->GetBadgeSprite(1, true)->sprite;
	const auto* painted = badge->actor->GetSpriteActor()->GetTexture();
	// Painting has to go into a texture of its own: the shared image keeps its reds, from which
	// other slots are painted too.
	ASSERT_NE(painted, flags);
	const uint32_t x = badge->xy.x, y = badge->xy.y;
	EXPECT_EQ(flags->GetPixel(x, y), Color::RGB(125, 0, 0));
	EXPECT_EQ(painted->GetPixel(x, y), RGBA(0.5f, 0.25f, 0.375f));
	EXPECT_EQ(flags->GetPixel(x + 3, y + 20), Color::RGB(252, 0, 0));
	EXPECT_EQ(painted->GetPixel(x + 3, y + 20), RGBA(1.0f, 0.0f, 0.5f));
}

TEST_F(BadgeDefsTest, HealthBarsFillFromRedToGreen) {
	struct {
		float health;
		uint8_t level;
		uint32_t filled;
	} cases[] = {
		{ 1.0f, 24, RGBA(0.0f, 1.0f, 0.0f) },
		{ 0.5f, 12, RGBA(0.5f, 0.5f, 0.0f) },
		{ 0.0f, 0, RGBA(1.0f, 0.0f, 0.0f) },
	};
	// The level is the health times 24, and rows 0 up to and including that level are filled.
	// Health 0.5 gives level 12 and thus 13 filled rows, and even health 0 keeps one red row. The
	// fill has red 1 - health and green health.
	for (const auto& c : cases) {
		auto* bar = defs.GetHealthBarSprite(c.health);
		EXPECT_EQ(bar->sprite->name, "UnitBadge_Healthbar_" + std::to_string(c.level));
		EXPECT_EQ(bar->next_instance_id, 1u);
		EXPECT_EQ(bar->sprite->wh, (types::Vec2<uint32_t>(1, 25)));
		EXPECT_EQ(bar->sprite->cxy, (types::Vec2<uint32_t>(0, 12)));
		const auto* texture = bar->sprite->actor->GetSpriteActor()->GetTexture();
		EXPECT_EQ(texture->GetFilename(), "HealthBar_" + std::to_string(c.level));
		EXPECT_EQ(texture->GetWidth(), 1u);
		EXPECT_EQ(texture->GetHeight(), 25u);
		for (uint32_t row = 0; row < 25; row++) {
			EXPECT_EQ(texture->GetPixel(0, row), row <= c.level ? c.filled : RGBA(0.0f, 0.0f, 0.0f))
				<< c.health << " " << row;
		}
		EXPECT_FLOAT_EQ(bar->sprite->actor->GetZIndex(), 0.605f);
	}
	// The level is rounded to the nearest: 0.49 * 24 = 11.76 and 0.51 * 24 = 12.24 both give 12,
	// so all three calls return one sprite.
	EXPECT_EQ(defs.GetHealthBarSprite(0.49f), defs.GetHealthBarSprite(0.51f));
	EXPECT_EQ(defs.GetHealthBarSprite(0.51f), defs.GetHealthBarSprite(0.5f));
	// Health outside 0 to 1 is limited to the nearer end.
	EXPECT_EQ(defs.GetHealthBarSprite(2.0f), defs.GetHealthBarSprite(1.0f));
	EXPECT_EQ(defs.GetHealthBarSprite(-1.0f), defs.GetHealthBarSprite(0.0f));
}

TEST_F(BadgeDefsTest, MarkersAndPositions) {
	const types::Vec3 at = { 2.0f, 1.0f, 0.5f };
	const types::Vec3 badge = BadgeDefs::GetBadgePosition(at);
	EXPECT_FLOAT_EQ(badge.x, 1.75f);
	EXPECT_FLOAT_EQ(badge.y, 1.4f);
	const types::Vec3 bar = BadgeDefs::GetHealthBarPosition(at);
	EXPECT_FLOAT_EQ(bar.x, 1.708f);
	EXPECT_FLOAT_EQ(bar.y, 1.3808f);
	// Each stack index moves the marker right by 0.032: index 0 lies at 2 - 0.11 = 1.89, index 3
	// at 1.89 + 0.096 = 1.986.
	EXPECT_FLOAT_EQ(BadgeDefs::GetFakeBadgePosition(at, 0).x, 1.89f);
	EXPECT_FLOAT_EQ(BadgeDefs::GetFakeBadgePosition(at, 3).x, 1.986f);
	EXPECT_FLOAT_EQ(BadgeDefs::GetFakeBadgePosition(at, 3).y, 1.432f);
	EXPECT_EQ(BadgeDefs::GetBlinkInterval(), 128u);

	auto* fake = defs.GetFakeBadgeSprite();
	EXPECT_EQ(fake->name, "UnitBadge_FAKE");
	EXPECT_EQ(fake->xy, (types::Vec2<uint32_t>(21, 5)));
	EXPECT_EQ(fake->wh, (types::Vec2<uint32_t>(3, 17)));
	EXPECT_EQ(fake->cxy, (types::Vec2<uint32_t>(22, 12)));

	EXPECT_EQ(gaians->ShowFakeBadge(at, 0), 1u);
	EXPECT_EQ(gaians->ShowFakeBadge(at, 3), 2u);
	gaians->HideFakeBadge(1);
	// The marker is already filed under this key by ShowFakeBadge, so the lookup finds it without
	// a source or colours. The one instance left has id 2 and stands at index 3.
	auto* marker = world.ism->GetRepaintedInstancedSprite("UnitBadges_0_FAKE", nullptr, {});
	const auto instances = test::FrontendWorld::Instances(marker->actor);
	ASSERT_EQ(instances.size(), 1u);
	EXPECT_NEAR(test::PlacedAt(marker, 2).x, 1.986f, 1e-5);
}

TEST_F(BadgeDefsTest, DestructionTakesEverySpriteOffTheScene) {
	defs.GetBadgeSprite(2, 3);
	defs.GetHealthBarSprite(0.3f);
	defs.GetFakeBadgeSprite();
	const size_t before = world.Actors().size();
	{
		BadgeDefs other(world.ism.get());
		// This cell and this level (0.9 gives 22, against 7 for 0.3) differ from those requested
		// through defs, so both sprites are new and add one actor each.
		other.GetBadgeSprite(0, 5);
		other.GetHealthBarSprite(0.9f);
		EXPECT_EQ(world.Actors().size(), before + 2);
	}
	EXPECT_EQ(world.Actors().size(), before);
}

}  // namespace
