/*
 * Checks how pictures cut from a texture file become sprites filed under a resource id, and how
 * they leave the scene again. Definitions go through the helpers in ResourcePictures.h, then the
 * tests read back sprites and maxima and compare them with the actors the world holds. Each
 * picture accounts for one actor, so the actor count shows whether a define, undefine or failed
 * load left anything behind. Sprites must be defined before they are asked for; an unknown id or
 * number throws std::out_of_range.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "game/backend/resource/Resource.h"
#include "game/frontend/FrontendWorld.h"
#include "game/frontend/resource/ResourceManager.h"
#include "game/frontend/resource/ResourcePictures.h"
#include "loader/texture/TextureLoader.h"
#include "scene/actor/Instanced.h"
#include "scene/actor/Sprite.h"
#include "types/Buffer.h"

namespace {

using game::backend::resource::Resource;
using game::frontend::resource::ResourceManager;

// Rectangles are left, top, right, bottom with both corners included, so the first is 201 - 184 +
// 1 = 18 pixels wide.
const std::vector<Resource::rect_t> NUTRIENTS = { { 184, 314, 201, 331 }, { 223, 312, 245, 334 },
	{ 262, 310, 288, 336 }, { 301, 308, 331, 338 }, { 339, 305, 376, 342 }, { 380, 305, 417, 342 },
	{ 421, 305, 458, 342 }, { 462, 305, 499, 342 } };

class ResourceManagerTest : public ::testing::Test {
protected:
	void Define(const std::string& id, const std::vector<Resource::rect_t>& coords,
		const std::string& file = "newicons.pcx") {
		test::DefineResourcePictures(rm.get(), id, coords, file);
	}
	void DefineNoResource(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
		test::DefineNoResourcePicture(rm.get(), x1, y1, x2, y2);
	}

	// The manager keeps a pointer to the world, so it is declared after it and destroyed before
	// it.
	test::FrontendWorld world;
	std::unique_ptr<ResourceManager> rm = std::make_unique<ResourceManager>(&world);
};

TEST_F(ResourceManagerTest, OneSpritePerYieldPicture) {
	Define("NUTRIENTS", NUTRIENTS);
	// Pictures are numbered from 1, which is why 0 and 9 are both refused below for a list of
	// eight.
	auto* first = rm->GetResourceSprite("NUTRIENTS", 1);
	EXPECT_EQ(first->name, "Resource_NUTRIENTS_1");
	EXPECT_EQ(first->xy, (types::Vec2<uint32_t>(184, 314)));
	EXPECT_EQ(first->wh, (types::Vec2<uint32_t>(18, 18)));
	// The anchor is the corner plus half the size: 184 + 18 / 2 = 193 and 314 + 18 / 2 = 323.
	EXPECT_EQ(first->cxy, (types::Vec2<uint32_t>(193, 323)));
	const auto* inner = first->actor->GetSpriteActor();
	EXPECT_EQ(inner->GetTexture(), world.TextureLoader()->GetTextureByName("newicons.pcx", 0));
	EXPECT_FLOAT_EQ(inner->GetDimensions().x, 0.2f);
	EXPECT_FLOAT_EQ(inner->GetDimensions().y, 0.3f);
	EXPECT_FLOAT_EQ(first->actor->GetZIndex(), 0.85f);

	EXPECT_EQ(rm->GetResourceSprite("NUTRIENTS", 3)->name, "Resource_NUTRIENTS_3");
	EXPECT_EQ(rm->GetResourceSprite("NUTRIENTS", 8)->wh, (types::Vec2<uint32_t>(38, 38)));
	EXPECT_EQ(*rm->GetResourceMaxSize("NUTRIENTS"), (types::Vec2<uint64_t>(38, 38)));
	EXPECT_EQ(world.Actors().size(), 8u);

	EXPECT_THROW(rm->GetResourceSprite("NUTRIENTS", 0), std::out_of_range);
	EXPECT_THROW(rm->GetResourceSprite("NUTRIENTS", 9), std::out_of_range);
	EXPECT_THROW(rm->GetResourceSprite("ENERGY", 1), std::out_of_range);
	EXPECT_THROW(rm->GetResourceMaxSize("ENERGY"), std::out_of_range);

	// Maxima follow the largest picture in each direction on its own.
	Define("MIXED", { { 0, 0, 9, 2 }, { 0, 10, 3, 19 } });
	EXPECT_EQ(*rm->GetResourceMaxSize("MIXED"), (types::Vec2<uint64_t>(10, 10)));
}

TEST_F(ResourceManagerTest, UndefineTakesTheSpritesOffTheScene) {
	Define("NUTRIENTS", NUTRIENTS);
	Define("MINERALS", { { 185, 356, 202, 373 } });
	auto* kept = rm->GetResourceSprite("MINERALS", 1);
	rm->UndefineResource("NUTRIENTS");
	EXPECT_THROW(rm->GetResourceSprite("NUTRIENTS", 1), std::out_of_range);
	// Only the actor of the other resource may remain; comparing the whole list also catches a
	// wrong one being removed.
	EXPECT_EQ(world.Actors(), std::vector<scene::actor::Actor*>{ kept->actor });
	// A second undefine throws and must leave the remaining sprite in the scene.
	EXPECT_THROW(rm->UndefineResource("NUTRIENTS"), std::out_of_range);
	EXPECT_EQ(world.Actors().size(), 1u);
}

TEST_F(ResourceManagerTest, NoResourcePicture) {
	EXPECT_THROW(rm->GetNoResourceSprite(), std::out_of_range);
	EXPECT_THROW(rm->UndefineNoResource(), std::out_of_range);
	DefineNoResource(2, 175, 22, 194);
	auto* sprite = rm->GetNoResourceSprite();
	EXPECT_EQ(sprite->name, "NoResource");
	EXPECT_EQ(sprite->xy, (types::Vec2<uint32_t>(2, 175)));
	EXPECT_EQ(sprite->wh, (types::Vec2<uint32_t>(21, 20)));
	// Half of the odd width 21 is rounded down: 2 + 10 = 12, and 175 + 20 / 2 = 185.
	EXPECT_EQ(sprite->cxy, (types::Vec2<uint32_t>(12, 185)));
	// The same rectangle again is the same sprite.
	DefineNoResource(2, 175, 22, 194);
	EXPECT_EQ(rm->GetNoResourceSprite(), sprite);
	EXPECT_EQ(world.Actors().size(), 1u);
	rm->UndefineNoResource();
	EXPECT_TRUE(world.Actors().empty());
	EXPECT_THROW(rm->GetNoResourceSprite(), std::out_of_range);
}

TEST_F(ResourceManagerTest, AFileThatDoesNotLoadFilesNothing) {
	try {
		Define("NUTRIENTS", NUTRIENTS, "missing.pcx");
		// Reached only if the load did not throw; without it a silent success would pass the try
		// block.
		FAIL() << "no error";
	} catch (const std::runtime_error& e) {
		EXPECT_STREQ(e.what(), "could not load texture: missing.pcx");
	}
	// Even the size record must be absent, so a failed definition leaves the id unknown.
	EXPECT_THROW(rm->GetResourceMaxSize("NUTRIENTS"), std::out_of_range);
	EXPECT_TRUE(world.Actors().empty());
}

TEST_F(ResourceManagerTest, DestructionRemovesEverySprite) {
	Define("NUTRIENTS", NUTRIENTS);
	Define("ENERGY", { { 186, 397, 202, 414 } });
	DefineNoResource(2, 175, 22, 194);
	// Eight nutrient pictures, one for energy and the single no-resource picture.
	EXPECT_EQ(world.Actors().size(), 10u);
	rm.reset();
	EXPECT_TRUE(world.Actors().empty());
}

}  // namespace
