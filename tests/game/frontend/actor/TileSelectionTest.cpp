/*
 * Checks the frame drawn on a selected tile: first its mesh and texture, then the way it fades
 * over time. The fixture builds one selection from a centre and four corners; the pulse test moves
 * the test clock and calls Iterate, which turns the time passed into ticks of 10 ms. A tick
 * changes the level by 0.04 between 1 and 0.25, and the alpha of the tint follows from the level.
 */
#include <gtest/gtest.h>

#include "game/frontend/FrontendWorld.h"
#include "game/frontend/actor/TileSelection.h"
#include "loader/texture/TextureLoader.h"
#include "types/mesh/Render.h"
#include "types/texture/Texture.h"

namespace {

using game::frontend::actor::TileSelection;

class TileSelectionTest : public ::testing::Test {
protected:
	// Declared before selection, so it is built first and destroyed last; the texture and the
	// clock belong to it.
	test::FrontendWorld world;
	// A tile whose corners lie at different heights.
	TileSelection selection{ { 1.0f, 1.0f, 0.1f }, { 0.5f, 1.0f, 0.3f }, { 1.0f, 0.75f, -0.2f },
		{ 1.5f, 1.0f, 0.0f }, { 1.0f, 1.25f, 0.4f } };
};

TEST_F(TileSelectionTest, FrameLiesOnTheTileCorners) {
	EXPECT_EQ(selection.GetLocalName(), "TileSelection");
	EXPECT_EQ(selection.GetClassName(), "TileSelection");
	EXPECT_EQ(selection.GetType(), scene::actor::Actor::TYPE_MESH);
	EXPECT_EQ(selection.GetRenderFlags(), 10u);
	EXPECT_EQ(selection.GetTexture(), world.TextureLoader()->GetTextureRegion(9, 1, 571, 56, 626, 0, 1.0f, 0));
	// The region's bounds are inclusive: 56 - 1 + 1 = 56 pixels.
	EXPECT_EQ(selection.GetTexture()->GetWidth(), 56u);

	const auto* mesh = dynamic_cast<const types::mesh::Render*>(selection.GetMesh());
	ASSERT_NE(mesh, nullptr);
	ASSERT_EQ(mesh->GetVertexCount(), 5u);
	ASSERT_EQ(mesh->GetSurfaceCount(), 4u);
	const types::Vec3 coords[] = { { 1.0f, 1.0f, 0.1f }, { 0.5f, 1.0f, 0.3f }, { 1.0f, 0.75f, -0.2f },
		{ 1.5f, 1.0f, 0.0f }, { 1.0f, 1.25f, 0.4f } };
	// The centre takes the middle of the texture, and the tile's corners take the texture's
	// corners.
	const types::Vec2<float> tex[] = { { 0.5f, 0.5f }, { 0.0f, 1.0f }, { 0.0f, 0.0f }, { 1.0f, 0.0f }, { 1.0f, 1.0f } };
	for (uint32_t v = 0; v < 5; v++) {
		types::Vec3 coord;
		mesh->GetVertexCoord(v, &coord);
		EXPECT_EQ(coord, coords[v]) << v;
		types::Vec2<float> t;
		mesh->GetVertexTexCoord(v, &t);
		EXPECT_EQ(t, tex[v]) << v;
		const auto tint = mesh->GetVertexTint(v);
		EXPECT_EQ(tint.a, 1.0f);
	}
	// A fan around vertex 0; the last triangle closes it by going from vertex 4 back to vertex 1.
	const uint32_t surfaces[4][3] = { { 0, 1, 2 }, { 0, 2, 3 }, { 0, 3, 4 }, { 0, 4, 1 } };
	for (uint32_t s = 0; s < 4; s++) {
		EXPECT_EQ(mesh->GetSurface(s).v1, surfaces[s][0]);
		EXPECT_EQ(mesh->GetSurface(s).v2, surfaces[s][1]);
		EXPECT_EQ(mesh->GetSurface(s).v3, surfaces[s][2]);
	}
}

TEST_F(TileSelectionTest, PulseFadesDownAndUpOnTheTimer) {
	selection.Iterate();
	EXPECT_FLOAT_EQ(selection.GetPulseLevel(), 1.0f);

	world.clock.Advance(10);
	selection.Iterate();
	EXPECT_FLOAT_EQ(selection.GetPulseLevel(), 0.96f);
	// Alpha is level * 0.75 + 0.25, here 0.72 + 0.25 = 0.97.
	EXPECT_FLOAT_EQ(selection.GetTintColor().GetValue().a, 0.97f);
	EXPECT_FLOAT_EQ(selection.GetTintColor().GetValue().r, 1.4f);
	EXPECT_TRUE(selection.GetRenderFlags() & scene::actor::Actor::RF_USE_TINT);

	// A pause of 100 ms is caught up at once: ten ticks.
	world.clock.Advance(100);
	selection.Iterate();
	EXPECT_NEAR(selection.GetPulseLevel(), 0.56f, 1e-5);
	EXPECT_NEAR(selection.GetTintColor().GetValue().a, 0.56f * 0.75f + 0.25f, 1e-5);

	// Down to 0.28, then the step below 0.25 stops at 0.25 and turns.
	world.clock.Advance(70);
	selection.Iterate();
	EXPECT_NEAR(selection.GetPulseLevel(), 0.28f, 1e-5);
	world.clock.Advance(10);
	selection.Iterate();
	EXPECT_FLOAT_EQ(selection.GetPulseLevel(), 0.25f);
	EXPECT_FLOAT_EQ(selection.GetTintColor().GetValue().a, 0.4375f);
	world.clock.Advance(10);
	selection.Iterate();
	// Counted up from the 0.25 it stopped at, not from 0.24.
	EXPECT_NEAR(selection.GetPulseLevel(), 0.29f, 1e-5);

	// Up to the top: the whole pulse took 38 ticks.
	world.clock.Advance(170);
	selection.Iterate();
	EXPECT_NEAR(selection.GetPulseLevel(), 0.97f, 1e-5);
	world.clock.Advance(10);
	selection.Iterate();
	// 0.97 + 0.04 would pass 1, so the level stops there, and the next tick goes down again.
	EXPECT_FLOAT_EQ(selection.GetPulseLevel(), 1.0f);
	EXPECT_FLOAT_EQ(selection.GetTintColor().GetValue().a, 1.0f);
	world.clock.Advance(10);
	selection.Iterate();
	EXPECT_NEAR(selection.GetPulseLevel(), 0.96f, 1e-5);
}

}  // namespace
