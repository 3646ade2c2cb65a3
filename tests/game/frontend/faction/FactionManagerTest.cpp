/*
 * Checks that a faction is copied from its definition once and that its base sprites are cut from
 * an image on demand. Definitions go into the manager by id; the faction fetched by that id makes
 * a sprite when a combination of land or water, size and row is first asked for, and returns the
 * same one later. Cells lie on a grid, so the expected pixels follow from the definition's corner,
 * cell size and margin.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "game/backend/faction/Faction.h"
#include "game/frontend/FrontendWorld.h"
#include "game/frontend/faction/Faction.h"
#include "game/frontend/faction/FactionManager.h"
#include "loader/texture/TextureLoader.h"
#include "scene/actor/Instanced.h"
#include "scene/actor/Sprite.h"
#include "types/texture/Texture.h"

namespace {

using game::frontend::faction::Faction;
using game::frontend::faction::FactionManager;

// A faction as the default scripts define it.
game::backend::faction::Faction Definition(const std::string& id, const std::string& file = "gaians.pcx") {
	game::backend::faction::Faction def(id, id);
	def.colors = { types::Color(0.1f, 0.2f, 0.3f), types::Color(0.0f, 0.0f, 0.0f), types::Color(1.0f, 0.0f, 0.5f) };
	// Cells of 100 x 75 with a margin of 1 lie 101 pixels apart across and 76 down, starting at
	// (1, 1); the anchor is at (50, 37) inside the cell.
	def.bases_render = { file, 1, 1, 100, 75, 50, 37, 1, 1.0f, 1.0f };
	return def;
}

class FactionManagerTest : public ::testing::Test {
protected:
	test::FrontendWorld world;
	FactionManager fm{ &world };
};

TEST_F(FactionManagerTest, CopiesTheDefinitionOnce) {
	auto def = Definition("GAIANS");
	def.faction_flags = game::backend::faction::Faction::FF_PROGENITOR;
	fm.DefineFaction(&def);
	auto* faction = fm.GetFactionById("GAIANS");
	EXPECT_EQ(faction->id, "GAIANS");
	EXPECT_EQ(faction->text_color, types::Color(0.1f, 0.2f, 0.3f));
	EXPECT_EQ(faction->text_shadow_color, types::Color(0.0f, 0.0f, 0.0f));
	EXPECT_EQ(faction->border_color, types::Color(1.0f, 0.0f, 0.5f));
	// The flag set above ends up as a plain bool; without it the next test reads false.
	EXPECT_TRUE(faction->is_progenitor);

	// The copy no longer depends on the game's object.
	def.colors.text = types::Color(1.0f, 1.0f, 1.0f);
	auto second = Definition("GAIANS");
	second.colors.border = types::Color(0.0f, 1.0f, 0.0f);
	// A second definition of a known id is dropped whole, border colour included.
	fm.DefineFaction(&second);
	EXPECT_EQ(fm.GetFactionById("GAIANS"), faction);
	EXPECT_EQ(faction->text_color, types::Color(0.1f, 0.2f, 0.3f));
	EXPECT_EQ(faction->border_color, types::Color(1.0f, 0.0f, 0.5f));
	EXPECT_THROW(fm.GetFactionById("HIVE"), std::out_of_range);
}

TEST_F(FactionManagerTest, BaseSpritesAreCutFromTheGridOnce) {
	auto def = Definition("GAIANS");
	fm.DefineFaction(&def);
	auto* faction = fm.GetFactionById("GAIANS");
	EXPECT_FALSE(faction->is_progenitor);

	auto* land = faction->GetBaseSprite(false, 2, 0);
	EXPECT_EQ(land->next_instance_id, 1u);
	EXPECT_EQ(land->sprite->name, "Faction_Base_GAIANS_L 2_0");
	// Size 2 is the third column: 1 + 2 * 101 = 203. The anchor below is 203 + 50 and 1 + 37.
	EXPECT_EQ(land->sprite->xy, (types::Vec2<uint32_t>(203, 1)));
	EXPECT_EQ(land->sprite->wh, (types::Vec2<uint32_t>(100, 75)));
	EXPECT_EQ(land->sprite->cxy, (types::Vec2<uint32_t>(253, 38)));
	const auto* inner = land->sprite->actor->GetSpriteActor();
	EXPECT_EQ(inner->GetTexture(), world.TextureLoader()->GetTextureByName("gaians.pcx", 1));
	EXPECT_EQ(inner->GetDimensions(), (types::Vec2<float>(1.0f, 1.0f)));
	EXPECT_FLOAT_EQ(land->sprite->actor->GetZIndex(), 0.5f);

	world.Clear();
	// A mark on the sprite's counter: one made anew would start at 1 again.
	land->next_instance_id = 5;
	EXPECT_EQ(faction->GetBaseSprite(false, 2, 0), land);
	EXPECT_EQ(land->next_instance_id, 5u);
	EXPECT_TRUE(world.Logged("Creating").empty());
	EXPECT_EQ(world.Actors().size(), 1u);

	// Water rows lie three cell rows below the land rows.
	auto* land3 = faction->GetBaseSprite(false, 3, 0);
	auto* water3 = faction->GetBaseSprite(true, 3, 0);
	EXPECT_NE(land3, water3);
	EXPECT_EQ(land3->sprite->xy, (types::Vec2<uint32_t>(304, 1)));
	// Three rows further down: 1 + 3 * 76 = 229.
	EXPECT_EQ(water3->sprite->xy, (types::Vec2<uint32_t>(304, 229)));
	EXPECT_EQ(water3->sprite->name, "Faction_Base_GAIANS_W 3_0");

	auto* water1 = faction->GetBaseSprite(true, 1, 0);
	EXPECT_EQ(water1->sprite->xy, (types::Vec2<uint32_t>(102, 229)));
	EXPECT_EQ(water1->sprite->wh, (types::Vec2<uint32_t>(100, 75)));
	EXPECT_EQ(water1->sprite->cxy, (types::Vec2<uint32_t>(152, 266)));
	auto* row2 = faction->GetBaseSprite(true, 0, 2);
	// Row 2 of the water part is the sixth row of the grid: 1 + 5 * 76 = 381.
	EXPECT_EQ(row2->sprite->xy, (types::Vec2<uint32_t>(1, 381)));
	EXPECT_EQ(row2->sprite->name, "Faction_Base_GAIANS_W 0_2");
	// One actor for each distinct sprite asked for so far.
	EXPECT_EQ(world.Actors().size(), 5u);
}

TEST_F(FactionManagerTest, AnImageThatDoesNotLoadFailsEachTime) {
	auto def = Definition("NOBODY", "nobody.pcx");
	fm.DefineFaction(&def);
	auto* faction = fm.GetFactionById("NOBODY");
	// The failed attempt is not remembered, so the second one tries the load again and gives the
	// same error.
	for (int attempt = 0; attempt < 2; attempt++) {
		try {
			faction->GetBaseSprite(false, 0, 0);
			FAIL() << "no error";
		} catch (const std::runtime_error& e) {
			EXPECT_STREQ(e.what(), "could not load texture: nobody.pcx");
		}
	}
	EXPECT_TRUE(world.Actors().empty());
}

}  // namespace
