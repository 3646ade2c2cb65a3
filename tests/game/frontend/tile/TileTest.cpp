/*
 * Checks how a frontend tile turns one backend tile and its four-layer state into render data:
 * centre, selection corners, preview layers and sprite names. The fixture fills the layers with
 * coordinates that encode their own layer and vertex, so a wrong source shows up in the compared
 * value. Each test sets water flags on the tile or its neighbours, calls Update and reads the
 * result. ExpectPreviewOf then builds a mesh from a preview layer and traces its colours and
 * texture coordinates back to the layer.
 */
#include <gtest/gtest.h>

#include <memory>

#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/TileState.h"
#include "game/frontend/tile/Tile.h"
#include "types/mesh/Render.h"

namespace {

using BackendTile = game::backend::map::tile::Tile;
using game::backend::map::tile::TileState;
using game::frontend::tile::Tile;

// Every layer gets vertices, texture coordinates and colours of its own:
// layer l, vertex v (centre, left, top, right, bottom) lies at (l, v, 10 l + v).
void FillLayers(TileState& ts) {
	for (int l = 0; l < 4; l++) {
		auto& layer = ts.layers[l];
		// The order centre, left, top, right, bottom is the vertex numbering used by Vertex and by
		// the mesh checks, so all three arrays must keep it.
		types::Vec3* coords[] = { &layer.coords.center, &layer.coords.left, &layer.coords.top, &layer.coords.right,
			&layer.coords.bottom };
		types::Vec2<float>* tex[] = { &layer.tex_coords.center, &layer.tex_coords.left, &layer.tex_coords.top,
			&layer.tex_coords.right, &layer.tex_coords.bottom };
		types::Color* colors[] = { &layer.colors.center, &layer.colors.left, &layer.colors.top, &layer.colors.right,
			&layer.colors.bottom };
		for (int v = 0; v < 5; v++) {
			*coords[v] = { float(l), float(v), float(10 * l + v) };
			*tex[v] = { 0.1f * l, 0.01f * v };
			*colors[v] = { 0.5f, 0.2f * v, 1.0f, 0.3f + 0.1f * l };
		}
	}
}

// Rebuilds the position that FillLayers stored: Vertex(3, 1) is (3, 1, 31), the left corner of
// layer 3.
types::Vec3 Vertex(int layer, int vertex) {
	return { float(layer), float(vertex), float(10 * layer + vertex) };
}

// The preview mesh of the layer was built from that layer of the record.
void ExpectPreviewOf(const Tile::preview_layer_t& preview, int layer) {
	// The unique_ptr takes ownership of the mesh that CreatePreviewMesh returns. A failed ASSERT
	// below leaves only this helper, and the calling test goes on.
	const std::unique_ptr<types::mesh::Render> mesh(Tile::CreatePreviewMesh(preview));
	ASSERT_EQ(mesh->GetVertexCount(), 5u);
	ASSERT_EQ(mesh->GetSurfaceCount(), 4u);
	EXPECT_TRUE(mesh->IsFinal());
	// The shape is the same flat diamond for every layer; the layer's own coordinates do not enter
	// it.
	const types::Vec3 positions[] = { { 0, 0, 0 }, { -0.5f, 0, 0 }, { 0, -0.5f, 0 }, { 0.5f, 0, 0 }, { 0, 0.5f, 0 } };
	for (int v = 0; v < 5; v++) {
		types::Vec3 coord;
		mesh->GetVertexCoord(v, &coord);
		EXPECT_EQ(coord, positions[v]);
		types::Vec2<float> tex;
		mesh->GetVertexTexCoord(v, &tex);
		EXPECT_FLOAT_EQ(tex.x, 0.1f * layer) << layer;
		EXPECT_FLOAT_EQ(tex.y, 0.01f * v);
		const auto tint = mesh->GetVertexTint(v);
		// Red, green and blue arrive at 0.7 of the layer's colour while alpha is kept: 0.5 becomes
		// 0.35, and 0.2 per vertex becomes 0.14.
		EXPECT_NEAR(tint.r, 0.35f, 1e-6);
		EXPECT_NEAR(tint.g, 0.14f * v, 1e-6);
		EXPECT_NEAR(tint.b, 0.7f, 1e-6);
		EXPECT_NEAR(tint.a, 0.3f + 0.1f * layer, 1e-6);
	}
	// Four triangles fan out from centre vertex 0; the last one closes the ring by going from
	// vertex 4 back to 1.
	const types::mesh::Mesh::index_t surfaces[4][3] = { { 0, 1, 2 }, { 0, 2, 3 }, { 0, 3, 4 }, { 0, 4, 1 } };
	for (int s = 0; s < 4; s++) {
		const auto surface = mesh->GetSurface(s);
		EXPECT_EQ(surface.v1, surfaces[s][0]);
		EXPECT_EQ(surface.v2, surfaces[s][1]);
		EXPECT_EQ(surface.v3, surfaces[s][2]);
	}
}

class TileTest : public ::testing::Test {
protected:
	TileTest() {
		FillLayers(ts);
		// The neighbours start as land, so a test has to name the sides on which it wants water.
		for (auto* n : { &w, &n_, &e, &s }) {
			n->is_water = false;
		}
		backend.W = &w;
		backend.N = &n_;
		backend.E = &e;
		backend.S = &s;
	}

	BackendTile backend, w, n_, e, s;
	TileState ts;
	Tile tile{ { 4, 2 } };
};

TEST_F(TileTest, WaterTilesLieOnTheWaterSurfaceAndPreviewAllLayers) {
	backend.is_water = true;
	ts.sprites.push_back({ "Terrain_A [ 1 2 ] [ 3 4 ]", 7, "a", {} });
	ts.sprites.push_back({ "Terrain_B [ 5 6 ] [ 7 8 ]", 8, "b", {} });
	tile.Update(&backend, &ts);
	EXPECT_TRUE(tile.IsWater());
	const auto& data = tile.GetRenderData();
	EXPECT_EQ(data.coords, Vertex(3, 0));
	EXPECT_EQ(data.selection_coords.center, Vertex(3, 0));
	EXPECT_EQ(data.selection_coords.left, Vertex(3, 1));
	EXPECT_EQ(data.selection_coords.top, Vertex(3, 2));
	EXPECT_EQ(data.selection_coords.right, Vertex(3, 3));
	EXPECT_EQ(data.selection_coords.bottom, Vertex(3, 4));
	ASSERT_EQ(data.preview_layers.size(), 4u);
	for (int l = 0; l < 4; l++) {
		ExpectPreviewOf(data.preview_layers[l], l);
	}
	EXPECT_EQ(data.sprites, (std::vector<std::string>{ "Terrain_A [ 1 2 ] [ 3 4 ]", "Terrain_B [ 5 6 ] [ 7 8 ]" }));
}

TEST_F(TileTest, LandTilesPreviewTheLandLayerUnlessACornerIsUnderWater) {
	tile.Update(&backend, &ts);
	EXPECT_FALSE(tile.IsWater());
	// The reference is kept across the later updates, so Update has to change this same render
	// data in place.
	const auto& data = tile.GetRenderData();
	EXPECT_EQ(data.coords, Vertex(0, 0));
	EXPECT_EQ(data.selection_coords.left, Vertex(0, 1));
	EXPECT_EQ(data.selection_coords.bottom, Vertex(0, 4));
	ASSERT_EQ(data.preview_layers.size(), 1u);
	ExpectPreviewOf(data.preview_layers[0], 0);
	EXPECT_TRUE(data.sprites.empty());

	// With water to the west and south, those two corners come from the
	// water layer; the centre stays on the land.
	ts.is_coastline_corner = true;
	w.is_water = true;
	s.is_water = true;
	tile.Update(&backend, &ts);
	EXPECT_EQ(data.coords, Vertex(0, 0));
	EXPECT_EQ(data.selection_coords.center, Vertex(0, 0));
	EXPECT_EQ(data.selection_coords.left, Vertex(3, 1));
	EXPECT_EQ(data.selection_coords.top, Vertex(0, 2));
	EXPECT_EQ(data.selection_coords.right, Vertex(0, 3));
	EXPECT_EQ(data.selection_coords.bottom, Vertex(3, 4));
	ASSERT_EQ(data.preview_layers.size(), 3u);
	// With the coastline flag set, layer 0 drops out and layers 1 to 3 move up, so layer 1 is
	// found at index 0.
	for (int l = 1; l < 4; l++) {
		ExpectPreviewOf(data.preview_layers[l - 1], l);
	}

	// The flag alone, with no water beside, moves no corner.
	w.is_water = false;
	s.is_water = false;
	// Each corner follows its own neighbour: water in the north takes the top from layer 3, while
	// the left is back on layer 0. The flag is still set, so three previews remain.
	n_.is_water = true;
	tile.Update(&backend, &ts);
	EXPECT_EQ(data.selection_coords.left, Vertex(0, 1));
	EXPECT_EQ(data.selection_coords.top, Vertex(3, 2));
	EXPECT_EQ(data.preview_layers.size(), 3u);
}

}  // namespace
