#pragma once

#include <cstddef>

#include "types/mesh/Render.h"

namespace types {
namespace mesh {

// A four-vertex render mesh for interface surfaces and sprites. Its builders
// write all four vertices and both triangles, give every vertex the
// rectangle's tint colour and a zero normal, and raise the update counter.
class Rectangle : public Render {
	TORVIN_CLASS(Render, "Rectangle")

public:
	// All words zero, final set, tint white.
	Rectangle();
	Rectangle(const Vec2<float>& top_left, const Vec2<float>& bottom_right, float z);

	// Texture coordinates span the whole texture unless kept.
	void SetCoords(const Vec2<float>& top_left, const Vec2<float>& bottom_right, float z,
		bool keep_tex_coords = false);
	// The texture repeats at its own pixel size, measured against the graphics
	// module's viewport; needs the engine's graphics module.
	void SetCoordsTiled(const Vec2<float>& top_left, const Vec2<float>& bottom_right,
		const Vec2<size_t>& texture_size, float z);
	// Texture coordinates of a region of the texture, in pixels.
	void SetCoordsTextureRegion(const Vec2<float>& top_left, const Vec2<float>& bottom_right,
		const Vec2<size_t>& region_from, const Vec2<size_t>& region_to, const Vec2<size_t>& texture_size, float z);

	void GetVertex(index_t index, Vec3* coord, Vec2<float>* tex_coord) const;

	void SetTintColor(const Color& color) { m_tint_color = color; }
	const Color& GetTintColor() const { return m_tint_color; }

	// A render mesh with y negated, owned by the caller; not finalised.
	Render* CopyAsRender() const;
	// The same, then deletes this rectangle: the caller must drop its pointer.
	Render* ConvertToRender();

private:
	void Build(const Vec3 (&coords)[4], const Vec2<float> (*tex_coords)[4]);

	Color m_tint_color = Color(1.0f, 1.0f, 1.0f, 1.0f);
};

}  // namespace mesh
}  // namespace types
