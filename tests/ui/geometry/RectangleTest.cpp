/*
 * Checks how a rectangle node turns its pixel area into renderer coordinates for the meshes and
 * actors attached to it. Each test gets a node from Place, under a root that spans the 800 x 600
 * viewport, attaches a mesh or an actor and compares what it reads back with the clamp functions
 * of the shared world's UI. Later setter calls on a node are expected to re-place what is attached
 * without another AddMesh or AddActor, so the tests change an area and then read the same mesh or
 * actor again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "scene/actor/Mesh.h"
#include "types/Vec3.h"
#include "types/mesh/Rectangle.h"
#include "types/mesh/Render.h"
#include "ui/geometry/Layout.h"
#include "ui/geometry/Rectangle.h"

namespace {

using types::Vec2;
using types::Vec3;
using ui::geometry::Geometry;
using ui::geometry::Rectangle;

Vec3 CoordOf(const types::mesh::Mesh& mesh, uint32_t i) {
	Vec3 v;
	mesh.GetVertexCoord(i, &v);
	return v;
}

Vec2<float> TexOf(const types::mesh::Render& mesh, uint32_t i) {
	Vec2<float> t;
	mesh.GetVertexTexCoord(i, &t);
	return t;
}

class RectangleTest : public ::testing::Test {
protected:
	// The root starts at the viewport's own size, so the pixel offsets of a direct child are
	// screen pixels too.
	RectangleTest() {
		root.SetWidth(800);
		root.SetHeight(600);
		root.Show();
	}

	// A node over the pixels left..left + width, top..top + height.
	std::unique_ptr<Rectangle> Place(float left, float top, float width, float height) {
		// The node keeps root as its parent. Tests hold the node as a local, so it is destroyed
		// before the fixture's root.
		auto node = std::make_unique<Rectangle>(world.ui, &root);
		node->SetLeft(left);
		node->SetTop(top);
		node->SetWidth(width);
		node->SetHeight(height);
		node->Show();
		return node;
	}

	// Vertices run bottom-left, bottom-right, top-right, top-left.
	void ExpectCorners(const types::mesh::Rectangle& mesh, float left, float top, float right, float bottom,
		float z) {
		// The comparison is exact, so callers pass pixels that are already rounded. Pixel y runs
		// down and renderer y runs up, but clamping the two opposite corners takes care of that:
		// the bottom vertices simply use br.y.
		const Vec2<float> tl = world.ui->ClampXY({ left, top });
		const Vec2<float> br = world.ui->ClampXY({ right, bottom });
		EXPECT_EQ(CoordOf(mesh, 0), Vec3(tl.x, br.y, z)) << CoordOf(mesh, 0).ToString();
		EXPECT_EQ(CoordOf(mesh, 1), Vec3(br.x, br.y, z)) << CoordOf(mesh, 1).ToString();
		EXPECT_EQ(CoordOf(mesh, 2), Vec3(br.x, tl.y, z)) << CoordOf(mesh, 2).ToString();
		EXPECT_EQ(CoordOf(mesh, 3), Vec3(tl.x, tl.y, z)) << CoordOf(mesh, 3).ToString();
	}

	// world must be declared before root, whose initializer reads world.ui; destruction then runs
	// the other way round, root first.
	test::LayoutWorld world;
	Rectangle root{ world.ui, nullptr };
};

TEST_F(RectangleTest, RectangleMeshCoversItsFractionOfTheArea) {
	auto node = Place(10, 20, 100, 50);
	EXPECT_EQ(node->AsRectangle(), node.get());
	types::mesh::Rectangle mesh;
	// The first pair is the mesh's size and the second its offset, both as fractions of the area.
	// Left is 10 + 0.5 * 100 = 60 and right is 60 + 0.5 * 100 = 110, while the full height gives
	// 20 to 70.
	node->AddMesh(&mesh, false, { 0.5f, 1.0f }, { 0.5f, 0.0f });
	// Placed at once: pixels (60, 20) to (110, 70), at the area's depth.
	ExpectCorners(mesh, 60, 20, 110, 70, 0.5f);
	// For 800 x 600 that is x -0.85 .. -0.725 and y 1 - 40/600 .. 1 - 140/600.
	EXPECT_FLOAT_EQ(CoordOf(mesh, 3).x, -0.85f);
	// 2 * 110 / 800 - 1 = -0.725.
	EXPECT_FLOAT_EQ(CoordOf(mesh, 1).x, -0.725f);
	EXPECT_FLOAT_EQ(CoordOf(mesh, 3).y, 1.0f - 40.0f / 600.0f);
	EXPECT_FLOAT_EQ(CoordOf(mesh, 1).y, 1.0f - 140.0f / 600.0f);
	// Stretched: the whole texture over the corners.
	EXPECT_EQ(TexOf(mesh, 0), Vec2<float>(0, 1));
	// The second texture coordinate is 0 along the top edge and 1 along the bottom, so the
	// top-right vertex reads (1, 0).
	EXPECT_EQ(TexOf(mesh, 2), Vec2<float>(1, 0));

	// The mesh follows the area and its depth.
	node->SetLeft(200);
	// The offset fraction still applies after the move: 200 + 0.5 * 100 = 250.
	node->SetZIndex(0.75f);
	ExpectCorners(mesh, 250, 20, 300, 70, 0.75f);
}

TEST_F(RectangleTest, CornersAreRoundedAfterAdding) {
	// The right edge is rounded as a sum. Rounding left and width apart would give 10 + 99 = 109
	// instead of 110.
	auto node = Place(10.4f, 0, 99.2f, 20.5f);
	types::mesh::Rectangle mesh;
	node->AddMesh(&mesh, false, { 1, 1 }, { 0, 0 });
	// 10.4 + 99.2 = 109.6 rounds to 110; 20.5 rounds away from zero.
	ExpectCorners(mesh, 10, 0, 110, 21, 0.5f);
}

TEST_F(RectangleTest, KeptTextureCoordinatesSurviveRePlacement) {
	auto node = Place(0, 0, 100, 100);
	types::mesh::Rectangle mesh;
	// These corners are replaced once the node places the mesh; just the texture coordinates set
	// below have to survive.
	mesh.SetCoords({ 0, 0 }, { 1, 1 }, 0);
	for (uint32_t i = 0; i < 4; i++) {
		mesh.SetVertexTexCoord(i, { 0.25f, 0.75f });
	}
	// With true the mesh keeps its own texture coordinates, both now and on the re-layout from
	// SetWidth. With false, vertex 0 would read (0, 1).
	node->AddMesh(&mesh, true, { 1, 1 }, { 0, 0 });
	node->SetWidth(50);
	ExpectCorners(mesh, 0, 0, 50, 100, 0.5f);
	EXPECT_EQ(TexOf(mesh, 0), Vec2<float>(0.25f, 0.75f));
	EXPECT_EQ(TexOf(mesh, 2), Vec2<float>(0.25f, 0.75f));
}

TEST_F(RectangleTest, TiledTextureRepeatsAtItsPixelSize) {
	auto node = Place(0, 0, 128, 96);
	types::mesh::Rectangle mesh;
	node->AddMesh(&mesh, false, { 1, 1 }, { 0, 0 });
	// The mesh's update count shows whether a re-layout touched it.
	const int placed_before = static_cast<int>(mesh.GetUpdatedCount());

	node->SetTiled({ 64, 0 });  // needs both sides: still stretched
	EXPECT_EQ(TexOf(mesh, 1), Vec2<float>(1, 1));
	node->SetTiled({ 64, 32 });
	// 128 / 64 = 2 repeats across, 96 / 32 = 3 down; tiled vertices run
	// top-left, top-right, bottom-right, bottom-left.
	const Vec2<float> tl = world.ui->ClampXY({ 0, 0 });
	const Vec2<float> br = world.ui->ClampXY({ 128, 96 });
	// Tiling changes the vertex order, so ExpectCorners, which expects bottom-left first, does not
	// fit here. It works again after SetStretched.
	EXPECT_EQ(CoordOf(mesh, 0), Vec3(tl.x, tl.y, 0.5f));
	EXPECT_EQ(CoordOf(mesh, 2), Vec3(br.x, br.y, 0.5f));
	EXPECT_EQ(TexOf(mesh, 0), Vec2<float>(0, 0));
	EXPECT_FLOAT_EQ(TexOf(mesh, 2).x, 2.0f);
	EXPECT_FLOAT_EQ(TexOf(mesh, 2).y, 3.0f);
	node->SetTiled({ 64, 32 });  // unchanged: no re-layout
	// Taken after a call that already repeated the tile size, so one more equal call must leave it
	// as it is.
	const uint64_t count = mesh.GetUpdatedCount();
	node->SetTiled({ 64, 32 });
	EXPECT_EQ(mesh.GetUpdatedCount(), count);
	EXPECT_GT(static_cast<int>(count), placed_before);

	node->SetStretched();
	ExpectCorners(mesh, 0, 0, 128, 96, 0.5f);
	EXPECT_EQ(TexOf(mesh, 2), Vec2<float>(1, 0));
	node->SetStretched();
	// A tile size of (0, 0) stands for the stretched state.
	EXPECT_EQ(node->GetTileSize(), Rectangle::tile_size_t(0, 0));
}

TEST_F(RectangleTest, ActorsAreClippedToTheAreaAtTheirDepth) {
	auto node = Place(100, 150, 200, 300);
	node->SetZIndex(0.9f);
	scene::actor::Mesh actor("UI::Surface", new types::mesh::Rectangle());
	node->AddActor(&actor);
	const auto& limits = actor.GetAreaLimits();
	// min holds the top-left corner and max the bottom-right one, not the smaller and larger
	// numbers. Renderer y runs up, so min.y is 1 - 300 / 600 = 0.5 and max.y is 1 - 900 / 600 =
	// -0.5. The z limits span -1 to 1 whatever the node's depth, which goes into the actor's
	// position.
	EXPECT_EQ(limits.min, Vec3(world.ui->ClampX(100), world.ui->ClampY(150), -1.0f));
	EXPECT_EQ(limits.max, Vec3(world.ui->ClampX(300), world.ui->ClampY(450), 1.0f));
	EXPECT_FLOAT_EQ(limits.min.x, -0.75f);
	EXPECT_FLOAT_EQ(limits.min.y, 0.5f);
	EXPECT_FLOAT_EQ(limits.max.x, -0.25f);
	EXPECT_FLOAT_EQ(limits.max.y, -0.5f);
	EXPECT_TRUE(actor.GetRenderFlags() & scene::actor::Actor::RF_USE_AREA_LIMITS);
	EXPECT_EQ(actor.GetPositionZ(), 0.9f);

	// Limits are not rounded, and follow the area.
	node->SetLeft(100.5f);
	// The width stays 200, so the right limit moves along to 300.5.
	EXPECT_EQ(actor.GetAreaLimits().min.x, world.ui->ClampX(100.5f));
	EXPECT_EQ(actor.GetAreaLimits().max.x, world.ui->ClampX(300.5f));
}

// An outline in 0.5..1 across and 0..2 down: its box from (0, 0) to (1, 2).
types::mesh::Render* MakeOutline() {
	// The box reaches back to the origin although no vertex has x below 0.5, so x 0.5 lands at
	// half the width and not on the left edge. The depth of 0.3 is replaced by 0.5 on placement.
	// The caller has to see to the mesh's deletion.
	auto* outline = new types::mesh::Render(3, 1);
	outline->AddVertex(Vec3(0.5f, 0.0f, 0.3f), { 0.1f, 0.2f });
	outline->AddVertex(Vec3(1.0f, 1.0f, 0.3f), { 0.3f, 0.4f });
	outline->AddVertex(Vec3(0.75f, 2.0f, 0.3f), { 0.5f, 0.6f });
	outline->AddSurface({ 0, 1, 2 });
	return outline;
}

TEST_F(RectangleTest, FreeFormMeshIsScaledFromItsCopy) {
	auto node = Place(0, 0, 100, 200);
	node->SetZIndex(0.9f);
	types::mesh::Render* outline = MakeOutline();
	scene::actor::Mesh actor("outline", outline);
	node->AddMesh(outline, false, { 1, 1 }, { 0, 0 });
	node->AddActor(&actor);

	const ui::UI* s = world.ui;
	// Each coordinate is divided by the box and multiplied by the area. Vertex 1 at (1, 1) in a
	// box of 1 x 2 gives x 1 / 1 * 100 = 100 and y 1 / 2 * 200 = 100.
	EXPECT_EQ(CoordOf(*outline, 0), Vec3(s->ClampX(50), s->ClampY(0), 0.5f));
	EXPECT_EQ(CoordOf(*outline, 1), Vec3(s->ClampX(100), s->ClampY(100), 0.5f));
	EXPECT_EQ(CoordOf(*outline, 2), Vec3(s->ClampX(75), s->ClampY(200), 0.5f));
	// Free-form meshes keep their texture coordinates even though AddMesh was given false.
	EXPECT_EQ(TexOf(*outline, 2), Vec2<float>(0.5f, 0.6f));
	// The mesh stays at depth 0.5; its actor takes the element's.
	EXPECT_EQ(actor.GetPositionZ(), 0.9f);

	// Scaled from the copy, not from what was placed last: no drift.
	node->SetWidth(300);
	node->SetWidth(100);
	EXPECT_EQ(CoordOf(*outline, 1), Vec3(s->ClampX(100), s->ClampY(100), 0.5f));

	// A part of the area: size (0.5, 0.25) from the middle of the top edge.
	std::unique_ptr<types::mesh::Render> part(MakeOutline());
	node->AddMesh(part.get(), false, { 0.5f, 0.25f }, { 0.5f, 0.0f });
	// The part is 50 x 50 pixels, starting at x 50. Vertex 0 lands at 50 + 0.5 * 50 = 75 and
	// vertex 2 at 50 + 0.75 * 50 = 87.5, which is not rounded as a rectangle's corners would be.
	EXPECT_EQ(CoordOf(*part, 0), Vec3(s->ClampX(75), s->ClampY(0), 0.5f));
	EXPECT_EQ(CoordOf(*part, 2), Vec3(s->ClampX(87.5f), s->ClampY(50), 0.5f));
	// This empties the mesh list as well, so the node holds no pointer to part or actor when they
	// are destroyed ahead of it.
	node->ClearActors();
}

TEST_F(RectangleTest, FlatFreeFormMeshStaysOnTheFirstEdge) {
	auto node = Place(10, 20, 100, 100);
	types::mesh::Render line(2, 0);
	// Both x values are 0, so the box has no width to divide by. The vertices are expected on the
	// left edge at 10, while y still spreads over 20 to 120.
	line.AddVertex(Vec3(0.0f, 0.0f, 0.0f));
	line.AddVertex(Vec3(0.0f, 1.0f, 0.0f));
	node->AddMesh(&line, false, { 1, 1 }, { 0, 0 });
	const ui::UI* s = world.ui;
	EXPECT_EQ(CoordOf(line, 0), Vec3(s->ClampX(10), s->ClampY(20), 0.5f));
	EXPECT_EQ(CoordOf(line, 1), Vec3(s->ClampX(10), s->ClampY(120), 0.5f));
}

TEST_F(RectangleTest, ClearedMeshesAndActorsAreLeftAlone) {
	auto node = Place(0, 0, 100, 100);
	types::mesh::Rectangle mesh;
	scene::actor::Mesh actor("surface");
	node->AddMesh(&mesh, false, { 1, 1 }, { 0, 0 });
	node->AddActor(&actor);
	node->ClearActors();
	EXPECT_TRUE(node->GetMeshes().empty());
	EXPECT_TRUE(node->GetActors().empty());
	const uint64_t count = mesh.GetUpdatedCount();
	node->SetWidth(300);
	EXPECT_EQ(mesh.GetUpdatedCount(), count);
	// The limit remains the one set while the width was 100.
	EXPECT_EQ(actor.GetAreaLimits().max.x, world.ui->ClampX(100));

	// Meshes of other kinds are kept but not shaped.
	types::mesh::Render as_rectangle(4, 2, types::mesh::Mesh::MT_RECTANGLE);
	node->AddMesh(&as_rectangle, false, { 1, 1 }, { 0, 0 });
	EXPECT_EQ(as_rectangle.GetUpdatedCount(), 0u);
}

TEST_F(RectangleTest, ViewportChangeMovesEveryMesh) {
	auto outer = Place(0, 0, 400, 300);
	Rectangle inner(world.ui, outer.get());
	inner.SetWidth(100);
	inner.SetHeight(100);
	inner.Show();
	types::mesh::Rectangle mesh;
	inner.AddMesh(&mesh, false, { 1, 1 }, { 0, 0 });
	// Nothing is called on inner itself: its area stays 0 to 100 pixels while the viewport and the
	// root shrink around it.
	world.Resize(400, 300);
	root.SetWidth(400);
	root.SetHeight(300);
	// Same pixels, new renderer coordinates.
	ExpectCorners(mesh, 0, 0, 100, 100, 0.5f);
	// 2 * 100 / 400 - 1 = -0.5, where the 800 pixel viewport gave -0.75.
	EXPECT_FLOAT_EQ(CoordOf(mesh, 1).x, -0.5f);
}

}  // namespace
