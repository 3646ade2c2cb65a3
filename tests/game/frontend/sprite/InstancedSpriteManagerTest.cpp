/*
 * Checks the store of instanced sprites: how a sprite is keyed, placed in a texture and on a z
 * level, repainted in other colours, removed and finally destroyed with its manager. Plain sprites
 * are found by a key built from name, corner and size, repainted ones by the key the caller gives.
 * Asking for an existing key returns the old record whatever the other arguments say, so tests
 * that vary those arguments also vary the name. The world records log lines and scene actors, and
 * clearing its log leaves the actors in place.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "game/frontend/FrontendWorld.h"
#include "game/frontend/sprite/InstancedSpriteManager.h"
#include "scene/actor/Instanced.h"
#include "scene/actor/Sprite.h"
#include "types/Color.h"
#include "types/texture/Texture.h"

namespace {

using game::frontend::z_level_t;
using game::frontend::sprite::InstancedSprite;
using game::frontend::sprite::InstancedSpriteManager;
using types::texture::Texture;

class InstancedSpriteManagerTest : public ::testing::Test {
protected:
	InstancedSpriteManagerTest()
		: texture("sheet.pcx", 200, 100) {}

	// Wraps the manager call with the fixture's texture and defaults, so a test spells out only
	// the arguments it is about.
	InstancedSprite* Get(const std::string& name, types::Vec2<uint32_t> xy, types::Vec2<uint32_t> wh,
		types::Vec2<uint32_t> cxy, z_level_t level = game::frontend::ZL_UNITS, float z_offset = 0.0f,
		types::Vec2<float> size = { 1.0f, 0.8f }) {
		return world.ism->GetInstancedSprite(name, &texture, xy, wh, cxy, size, level, z_offset);
	}

	test::FrontendWorld world;
	// Its uneven size of 200 x 100 makes a mix-up of width and height show in the texture
	// coordinates.
	Texture texture;
};

TEST_F(InstancedSpriteManagerTest, FilesOneSpritePerNameCornerAndSize) {
	auto* sprite = Get("A", { 10, 20 }, { 30, 40 }, { 25, 40 }, game::frontend::ZL_UNITS, 0.005f, { 2.0f, 4.0f });
	EXPECT_EQ(sprite->key, "A [ 10 20 ] [ 30 40 ]");
	EXPECT_EQ(sprite->name, "A");
	EXPECT_EQ(sprite->cxy, (types::Vec2<uint32_t>(25, 40)));
	EXPECT_EQ(world.Logged("Creating instanced sprite: "),
		std::vector<std::string>{ "Creating instanced sprite: A [ 10 20 ] [ 30 40 ]" });
	EXPECT_TRUE(world.InScene(sprite->actor));
	// The base of the units level, 0.6, plus the offset 0.005.
	EXPECT_FLOAT_EQ(sprite->actor->GetZIndex(), 0.605f);

	const auto* inner = sprite->actor->GetSpriteActor();
	EXPECT_EQ(inner->GetLocalName(), "A");
	EXPECT_EQ(inner->GetTexture(), &texture);
	EXPECT_EQ(inner->GetDimensions(), (types::Vec2<float>(2.0f, 4.0f)));
	EXPECT_FLOAT_EQ(inner->GetTexCoords().first.x, 10.0f / 200.0f);
	EXPECT_FLOAT_EQ(inner->GetTexCoords().first.y, 20.0f / 100.0f);
	// The second texture coordinate is the far edge, corner plus size: 10 + 30 = 40 and 20 + 40 =
	// 60, with no pixel taken off.
	EXPECT_FLOAT_EQ(inner->GetTexCoords().second.x, 40.0f / 200.0f);
	EXPECT_FLOAT_EQ(inner->GetTexCoords().second.y, 60.0f / 100.0f);
	// ((25 - 10) / 30 - 0.5) * 2 and ((40 - 20) / 40 - 0.5) * 4.
	EXPECT_FLOAT_EQ(inner->GetRenderOffset().x, 0.0f);
	EXPECT_FLOAT_EQ(inner->GetRenderOffset().y, 0.0f);

	// Everything but the name, corner and size may differ: the first record
	// comes back unchanged, and nothing is logged or added.
	Texture other("other.pcx", 10, 10);
	world.Clear();
	// Texture, anchor, map size, level and offset all differ here, yet none of them is part of the
	// key.
	auto* again = world.ism->GetInstancedSprite(
		"A", &other, { 10, 20 }, { 30, 40 }, { 10, 20 }, { 9.0f, 9.0f }, game::frontend::ZL_TEXT, 0.3f);
	EXPECT_EQ(again, sprite);
	EXPECT_EQ(again->cxy, (types::Vec2<uint32_t>(25, 40)));
	EXPECT_EQ(inner->GetTexture(), &texture);
	EXPECT_FLOAT_EQ(sprite->actor->GetZIndex(), 0.605f);
	EXPECT_TRUE(world.Lines().empty());
	EXPECT_EQ(world.Actors().size(), 1u);

	// Another corner or size is another sprite; the record of the first stays
	// where it was.
	auto* moved = Get("A", { 11, 20 }, { 30, 40 }, { 11, 20 });
	auto* resized = Get("A", { 10, 20 }, { 30, 41 }, { 10, 20 });
	EXPECT_NE(moved, sprite);
	EXPECT_NE(resized, sprite);
	EXPECT_NE(moved->actor, sprite->actor);
	EXPECT_EQ(world.Actors().size(), 3u);
	// Looked up after two more sprites were filed, so the pointer handed out first must survive
	// later insertions.
	EXPECT_EQ(world.ism->GetInstancedSpriteByKey("A [ 10 20 ] [ 30 40 ]"), sprite);
	EXPECT_EQ(world.ism->GetInstancedSpriteByKey("A [ 10 20 ] [ 30 41 ]"), resized);
	EXPECT_THROW(world.ism->GetInstancedSpriteByKey("A [ 10 20 ] [ 30 42 ]"), std::out_of_range);
}

// The offset on each axis is ((anchor - corner) / size - 0.5) times the size on the map, so an
// anchor at the centre of the rectangle gives zero.
TEST_F(InstancedSpriteManagerTest, RenderOffsetFollowsTheAnchor) {
	struct {
		types::Vec2<uint32_t> cxy;
		types::Vec2<float> offset;
	} cases[] = {
		// The corner: minus half the size on the map.
		{ { 40, 60 }, { -1.0f, -0.4f } },
		{ { 60, 80 }, { 0.0f, 0.0f } },
		// ((70 - 40) / 40 - 0.5) * 2 and ((65 - 60) / 40 - 0.5) * 0.8.
		{ { 70, 65 }, { 0.5f, -0.3f } },
	};
	for (const auto& c : cases) {
		// The anchor goes into the name because it is not in the key; with one shared name all
		// cases would get the first sprite and its offset.
		auto* sprite = Get("offset" + c.cxy.ToString(), { 40, 60 }, { 40, 40 }, c.cxy, game::frontend::ZL_UNITS, 0.0f,
			{ 2.0f, 0.8f });
		EXPECT_FLOAT_EQ(sprite->actor->GetSpriteActor()->GetRenderOffset().x, c.offset.x) << c.cxy.ToString();
		EXPECT_FLOAT_EQ(sprite->actor->GetSpriteActor()->GetRenderOffset().y, c.offset.y) << c.cxy.ToString();
	}
}

TEST_F(InstancedSpriteManagerTest, LevelsGiveTheBaseZIndex) {
	// Indexed by the numeric value of the level, so the order of this table is tied to the order
	// of the enum.
	const float expected[] = { 0.4f, 0.8f, 0.5f, 0.6f, 0.85f, 0.7f };
	for (uint8_t level = 0; level < 6; level++) {
		// The level is not in the key either, so each one needs a name of its own.
		auto* sprite = Get("level" + std::to_string(level), { 0, 0 }, { 1, 1 }, { 0, 0 },
			static_cast<z_level_t>(level), 0.002f);
		EXPECT_FLOAT_EQ(sprite->actor->GetZIndex(), expected[level] + 0.002f) << int(level);
	}
	world.Clear();
	// One past the last level. The throw must come before anything is logged, filed or put in the
	// scene, which the checks after it confirm.
	EXPECT_THROW(Get("bad", { 0, 0 }, { 1, 1 }, { 0, 0 }, static_cast<z_level_t>(6)), std::out_of_range);
	EXPECT_EQ(world.Actors().size(), 6u);
	EXPECT_TRUE(world.Lines().empty());
	EXPECT_THROW(world.ism->GetInstancedSpriteByKey("bad [ 0 0 ] [ 1 1 ]"), std::out_of_range);
}

TEST_F(InstancedSpriteManagerTest, RepaintedSpritesCopyTheSourceOverARecolouredTexture) {
	const uint32_t red = types::Color::RGB(252, 0, 0);
	const uint32_t blue = types::Color::RGB(0, 0, 255);
	const uint32_t green = types::Color::RGB(0, 255, 0);
	// Red marks a pixel the rule replaces, green one it must leave alone; pixels never set stay
	// zero.
	texture.SetPixel(0, 0, red);
	// Outside the sprite's rectangle: the whole texture is repainted.
	texture.SetPixel(199, 99, red);
	texture.SetPixel(50, 50, green);
	auto* source = Get("badge", { 10, 20 }, { 30, 40 }, { 12, 30 }, game::frontend::ZL_UNITS, 0.008f);
	// Set on the source before repainting, to show that the flags are taken from the source actor
	// and not from a default.
	source->actor->GetSpriteActor()->SetRenderFlags(0x40);

	world.Clear();
	auto* repainted = world.ism->GetRepaintedInstancedSprite("badge_1_NORMAL", source, { { red, blue } });
	EXPECT_EQ(world.Logged("Creating"),
		std::vector<std::string>{ "Creating repainted instanced sprite: badge_1_NORMAL" });
	// The given key serves as key and name alike, without the corner and size that plain keys
	// append.
	EXPECT_EQ(repainted->key, "badge_1_NORMAL");
	EXPECT_EQ(repainted->name, "badge_1_NORMAL");
	EXPECT_EQ(repainted->xy, source->xy);
	EXPECT_EQ(repainted->wh, source->wh);
	EXPECT_EQ(repainted->cxy, source->cxy);
	EXPECT_TRUE(world.InScene(repainted->actor));
	EXPECT_FLOAT_EQ(repainted->actor->GetZIndex(), source->actor->GetZIndex());
	const auto* inner = repainted->actor->GetSpriteActor();
	const auto* source_inner = source->actor->GetSpriteActor();
	EXPECT_EQ(inner->GetLocalName(), "badge_1_NORMAL");
	EXPECT_EQ(inner->GetRenderFlags(), 0x40u);
	EXPECT_EQ(inner->GetDimensions(), source_inner->GetDimensions());
	EXPECT_EQ(inner->GetTexCoords().first, source_inner->GetTexCoords().first);
	EXPECT_EQ(inner->GetTexCoords().second, source_inner->GetTexCoords().second);
	EXPECT_EQ(inner->GetRenderOffset(), source_inner->GetRenderOffset());

	auto* painted = inner->GetTexture();
	// Stops the test here, because the pixel checks would otherwise read the source texture; the
	// source must not be repainted in place.
	ASSERT_NE(painted, &texture);
	EXPECT_EQ(painted->GetFilename(), "sheet.pcx");
	EXPECT_EQ(painted->GetWidth(), 200u);
	EXPECT_EQ(painted->GetHeight(), 100u);
	EXPECT_EQ(painted->GetPixel(0, 0), blue);
	EXPECT_EQ(painted->GetPixel(199, 99), blue);
	EXPECT_EQ(painted->GetPixel(50, 50), green);
	EXPECT_EQ(painted->GetPixel(1, 1), 0u);
	// The empty rule set has no effect: the texture cache goes by key alone and returns what was
	// painted first.
	EXPECT_EQ(world.ism->GetRepaintedTexture("badge_1_NORMAL", &texture, {}), painted);

	// Asked again with other rules, the sprite stays as it was.
	world.Clear();
	// A key therefore has to stand for one set of colours; different colours need a different key.
	EXPECT_EQ(world.ism->GetRepaintedInstancedSprite("badge_1_NORMAL", source, { { red, green } }), repainted);
	EXPECT_TRUE(world.Lines().empty());
	EXPECT_EQ(painted->GetPixel(0, 0), blue);

	// Removed and made again: a new actor over the texture cached for the key.
	world.ism->RemoveRepaintedInstancedSpriteByKey("badge_1_NORMAL");
	EXPECT_EQ(world.Logged("Removing"), std::vector<std::string>{ "Removing instanced sprite: badge_1_NORMAL" });
	// Only the source is left, as removing a repainted sprite does not touch the one it was copied
	// from.
	EXPECT_EQ(world.Actors().size(), 1u);
	auto* remade = world.ism->GetRepaintedInstancedSprite("badge_1_NORMAL", source, { { red, green } });
	EXPECT_TRUE(world.InScene(remade->actor));
	// Red was mapped to green in this call, but the pixel stays blue because the cached texture
	// wins over the new rules.
	EXPECT_EQ(remade->actor->GetSpriteActor()->GetTexture(), painted);
	EXPECT_EQ(painted->GetPixel(0, 0), blue);
	EXPECT_THROW(world.ism->RemoveRepaintedInstancedSpriteByKey("badge_2_NORMAL"), std::out_of_range);
}

TEST_F(InstancedSpriteManagerTest, RemovedSpritesComeBackWithoutInstances) {
	auto* sprite = Get("unit", { 0, 0 }, { 10, 10 }, { 5, 5 });
	auto* actor = sprite->actor;
	// Instance ids count from 1 for each actor, and equal positions still give separate instances.
	EXPECT_EQ(actor->AddInstance({ 1.0f, 2.0f, 3.0f }, {}), 1u);
	EXPECT_EQ(actor->AddInstance({ 1.0f, 2.0f, 3.0f }, {}), 2u);
	world.Clear();
	world.ism->RemoveInstancedSpriteByKey("unit [ 0 0 ] [ 10 10 ]");
	EXPECT_EQ(world.Logged("Removing"), std::vector<std::string>{ "Removing instanced sprite: unit [ 0 0 ] [ 10 10 ]" });
	EXPECT_TRUE(world.Actors().empty());
	// A removed key is unknown at once, so a second removal throws instead of passing silently.
	EXPECT_THROW(world.ism->RemoveInstancedSpriteByKey("unit [ 0 0 ] [ 10 10 ]"), std::out_of_range);

	auto* again = Get("unit", { 0, 0 }, { 10, 10 }, { 5, 5 });
	EXPECT_TRUE(world.InScene(again->actor));
	EXPECT_FALSE(again->actor->HasInstance(1));
	// Counting starts from 1 again, which shows that the actor is new and not the old one put
	// back. Ids from before a removal must not be used on it.
	EXPECT_EQ(again->actor->AddInstance({}, {}), 1u);
}

TEST_F(InstancedSpriteManagerTest, DestructionEmptiesTheSceneAndFreesRepaintedTextures) {
	auto* plain = Get("a", { 0, 0 }, { 10, 10 }, { 5, 5 });
	Get("b", { 0, 0 }, { 10, 10 }, { 5, 5 });
	auto* repainted = world.ism->GetRepaintedInstancedSprite("a_red", plain, {});
	const auto* painted = repainted->actor->GetSpriteActor()->GetTexture();
	// A repainted texture stays cached after its sprite is removed.
	world.ism->RemoveRepaintedInstancedSpriteByKey("a_red");
	// This texture never had a sprite, so it is freed only if the manager clears its texture cache
	// and does not merely go through its sprites.
	const auto* kept = world.ism->GetRepaintedTexture("b_red", &texture, {});
	EXPECT_EQ(world.Actors().size(), 2u);

	// Releases the manager early to let the test inspect the scene and the graphics afterwards.
	// The two repainted texture pointers serve only as addresses to look up from here on.
	world.ism.reset();
	EXPECT_TRUE(world.Actors().empty());
	const auto& unloaded = dynamic_cast<test::NullGraphics*>(g_engine->GetGraphics())->unloaded;
	EXPECT_NE(std::find(unloaded.begin(), unloaded.end(), painted), unloaded.end());
	EXPECT_NE(std::find(unloaded.begin(), unloaded.end(), kept), unloaded.end());
	// The source texture belongs to the fixture, so the manager must not unload it.
	EXPECT_EQ(std::find(unloaded.begin(), unloaded.end(), &texture), unloaded.end());
	world.itm.reset();
}

}  // namespace
