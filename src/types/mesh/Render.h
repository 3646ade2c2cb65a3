#pragma once

#include <vector>

#include "types/Color.h"
#include "types/Vec2.h"
#include "types/Vec3.h"
#include "types/mesh/Mesh.h"

namespace types {
namespace mesh {

// A mesh the renderer's shaders draw. Each vertex is 12 words: position x, y,
// z; texture coordinate u, v; tint r, g, b, a; normal x, y, z.
class Render : public Mesh {
	TORVIN_CLASS(Mesh, "Render")

public:
	static constexpr uint8_t kVertexSize = 12;

	Render(index_t vertex_count, index_t surface_count, mesh_type_t mesh_type = MT_RENDER);
	Render(const Render& other) = default;

	// Writes the whole vertex at the next index; the update counter stays.
	index_t AddVertex(const Vec3& coord, const Vec2<float>& tex_coord = {},
		const Color::rgba_t& tint = Color::rgba_t(1.0f, 1.0f, 1.0f, 1.0f), const Vec3& normal = {});
	index_t AddVertex(const Vec2<float>& coord, const Vec2<float>& tex_coord = {},
		const Color::rgba_t& tint = Color::rgba_t(1.0f, 1.0f, 1.0f, 1.0f), const Vec3& normal = {});

	void SetVertex(index_t index, const Vec3& coord);
	void SetVertex(index_t index, const Vec3& coord, const Vec2<float>& tex_coord, const Color::rgba_t& tint,
		const Vec3& normal);
	void SetVertex(index_t index, const Vec2<float>& coord, const Vec2<float>& tex_coord,
		const Color::rgba_t& tint, const Vec3& normal);
	void SetVertexTexCoord(index_t index, const Vec2<float>& tex_coord);
	// These two leave the update counter alone: a caller that changes only
	// tints or normals calls Update once when it is done.
	void SetVertexTint(index_t index, const Color::rgba_t& tint);
	void SetVertexNormal(index_t index, const Vec3& normal);

	void GetVertexTexCoord(index_t index, Vec2<float>* tex_coord) const;
	Color::rgba_t GetVertexTint(index_t index) const;
	Vec3 GetVertexNormal(index_t index) const;

	// Gives the three vertices of each listed triangle its unit face normal;
	// a vertex shared by several of them keeps the last one. A triangle of
	// zero area gives its vertices the zero normal. One update at the end.
	void UpdateNormals(const std::vector<index_t>& surfaces);
	// The same over the triangles added so far.
	void UpdateAllNormals();
	// Every listed vertex gets the mean of the listed normals (a vertex listed
	// twice counts twice), not normalised. The update counter stays.
	void AverageNormals(const std::vector<index_t>& vertices);

	// A finalised quad of width w and height h centred on the origin, texture
	// rectangle (x1, y1) to (x2, y2). The caller owns it.
	static Render* CreateQuad(float w, float h, float x1, float y1, float x2, float y2);
	static Render* CreateQuad(float w, float h, const Vec2<float>& tex_from, const Vec2<float>& tex_to);

	void Finalize() override;

protected:
	void WriteVertex(index_t index, const Vec3& coord, const Vec2<float>& tex_coord, const Color::rgba_t& tint,
		const Vec3& normal);
};

}  // namespace mesh
}  // namespace types
