/*
 * Builds a rectangle from two corners as four vertices and two triangles. Each coordinate setter
 * works out positions and texture coordinates and hands them to Build, which writes over vertices
 * 0 to 3 in place, so a rectangle can be reshaped repeatedly without running out of capacity.
 * CopyAsRender reads the vertices back into a separate render mesh.
 */
#include "types/mesh/Rectangle.h"

#include <stdexcept>

#include "engine/Engine.h"
#include "graphics/Graphics.h"

namespace types {
namespace mesh {

Rectangle::Rectangle()
	: Render(4, 2, MT_RECTANGLE) {
	// The base constructor has zeroed the blocks already; what Clear adds here is the final mark.
	Clear();
}

Rectangle::Rectangle(const Vec2<float>& top_left, const Vec2<float>& bottom_right, float z)
	: Rectangle() {
	SetCoords(top_left, bottom_right, z, false);
}

// A null tex_coords keeps the stored texture coordinates. The tint is written into the vertices
// here, so a new tint colour shows only after the next build.
void Rectangle::Build(const Vec3 (&coords)[4], const Vec2<float> (*tex_coords)[4]) {
	const Color::rgba_t& tint = m_tint_color.GetValue();
	for (index_t i = 0; i < 4; i++) {
		Vec2<float> tex;
		if (tex_coords) {
			tex = (*tex_coords)[i];
		} else {
			// Must be read before WriteVertex, which overwrites the whole vertex.
			GetVertexTexCoord(i, &tex);
		}
		WriteVertex(i, coords[i], tex, tint, Vec3());
	}
	WriteSurface(0, { 0, 3, 2 });
	WriteSurface(1, { 0, 1, 2 });
	Update();
}

// Vertex 0 is the corner (l, b) here but (l, t) in the other two setters. Kept texture coordinates
// stay with the vertex number, not with the corner.
void Rectangle::SetCoords(const Vec2<float>& top_left, const Vec2<float>& bottom_right, float z,
	bool keep_tex_coords) {
	const float l = top_left.x, t = top_left.y, r = bottom_right.x, b = bottom_right.y;
	const Vec3 coords[4] = { { l, b, z }, { r, b, z }, { r, t, z }, { l, t, z } };
	const Vec2<float> tex[4] = { { 0.0f, 1.0f }, { 1.0f, 1.0f }, { 1.0f, 0.0f }, { 0.0f, 0.0f } };
	Build(coords, keep_tex_coords ? nullptr : &tex);
}

void Rectangle::SetCoordsTiled(const Vec2<float>& top_left, const Vec2<float>& bottom_right,
	const Vec2<size_t>& texture_size, float z) {
	const graphics::Graphics* graphics = g_engine ? g_engine->GetGraphics() : nullptr;
	if (!graphics) {
		throw std::runtime_error("tiled coordinates need a graphics module");
	}
	const float vw = static_cast<float>(graphics->GetViewportWidth());
	const float vh = static_cast<float>(graphics->GetViewportHeight());
	const float l = top_left.x, t = top_left.y, r = bottom_right.x, b = bottom_right.y;
	// The viewport spans 2 units each way, so one texture pixel is 2 / V units.
	const float sx = ((r - l) / 2.0f) / (static_cast<float>(texture_size.x) / vw);
	// For x from -1 to 1, a viewport 640 pixels wide and a texture of 64, sx is 1 / 0.1 = 10
	// repeats. The height is t - b, positive when the top has the larger y.
	const float sy = ((t - b) / 2.0f) / (static_cast<float>(texture_size.y) / vh);
	const Vec3 coords[4] = { { l, t, z }, { r, t, z }, { r, b, z }, { l, b, z } };
	const Vec2<float> tex[4] = { { 0.0f, 0.0f }, { sx, 0.0f }, { sx, sy }, { 0.0f, sy } };
	Build(coords, &tex);
}

void Rectangle::SetCoordsTextureRegion(const Vec2<float>& top_left, const Vec2<float>& bottom_right,
	const Vec2<size_t>& region_from, const Vec2<size_t>& region_to, const Vec2<size_t>& texture_size, float z) {
	const float l = top_left.x, t = top_left.y, r = bottom_right.x, b = bottom_right.y;
	const float w = static_cast<float>(texture_size.x + 1);
	const float h = static_cast<float>(texture_size.y + 1);
	const float fx = static_cast<float>(region_from.x) / w;
	const float fy = static_cast<float>(region_from.y) / h;
	const float tx = static_cast<float>(region_to.x) / w;
	const float ty = static_cast<float>(region_to.y) / h;
	const Vec3 coords[4] = { { l, t, z }, { r, t, z }, { r, b, z }, { l, b, z } };
	// The top corners take ty and the bottom ones fy, so region_from.y ends up at the bottom edge.
	const Vec2<float> tex[4] = { { fx, ty }, { tx, ty }, { tx, fy }, { fx, fy } };
	Build(coords, &tex);
}

void Rectangle::GetVertex(index_t index, Vec3* coord, Vec2<float>* tex_coord) const {
	GetVertexCoord(index, coord);
	GetVertexTexCoord(index, tex_coord);
}

Render* Rectangle::CopyAsRender() const {
	auto* render = new Render(4, 2, MT_RENDER);
	// The copy is white whatever the rectangle's tint, and its normals are zero.
	const Color::rgba_t white(1.0f, 1.0f, 1.0f, 1.0f);
	for (index_t i = 0; i < 4; i++) {
		Vec3 coord;
		Vec2<float> tex;
		GetVertex(i, &coord, &tex);
		render->AddVertex(Vec3(coord.x, -coord.y, coord.z), tex, white, Vec3());
	}
	// Both triangles go round the corners in descending order, 0-3-2 and 2-1-0, so they wind the
	// same way.
	render->AddSurface({ 0, 3, 2 });
	render->AddSurface({ 2, 1, 0 });
	return render;
}

// The rectangle must have been created with new. The copy comes first because it reads this
// object's vertices.
Render* Rectangle::ConvertToRender() {
	Render* render = CopyAsRender();
	delete this;
	return render;
}

}  // namespace mesh
}  // namespace types
