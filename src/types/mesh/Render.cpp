/*
 * Lays out a render vertex as floats: position from word 0, texture coordinates from 3, tint from
 * 5 and normal from 9. The adders take a new slot and the setters check an existing one before
 * they write. Setting a position, texture coordinates or a whole vertex raises the update counter,
 * but SetVertexTint, SetVertexNormal and AverageNormals do not, so Update must follow them for the
 * renderer to notice. UpdateNormals derives normals from the triangles and raises the counter
 * itself.
 */
#include "types/mesh/Render.h"

#include <cmath>
#include <cstring>

namespace types {
namespace mesh {

Render::Render(index_t vertex_count, index_t surface_count, mesh_type_t mesh_type)
	: Mesh(mesh_type, DT_RENDER, kVertexSize, vertex_count, surface_count) {}

// Neither checks the index nor raises the update counter: the caller must have checked the index
// or got it from TakeNextVertex.
void Render::WriteVertex(index_t index, const Vec3& coord, const Vec2<float>& tex_coord,
	const Color::rgba_t& tint, const Vec3& normal) {
	const float words[kVertexSize] = { coord.x, coord.y, coord.z, tex_coord.x, tex_coord.y, tint.r, tint.g,
		tint.b, tint.a, normal.x, normal.y, normal.z };
	std::memcpy(VertexWords(index, 0), words, sizeof(words));
}

Mesh::index_t Render::AddVertex(const Vec3& coord, const Vec2<float>& tex_coord, const Color::rgba_t& tint,
	const Vec3& normal) {
	const index_t index = TakeNextVertex();
	WriteVertex(index, coord, tex_coord, tint, normal);
	return index;
}

Mesh::index_t Render::AddVertex(const Vec2<float>& coord, const Vec2<float>& tex_coord,
	const Color::rgba_t& tint, const Vec3& normal) {
	return AddVertex(Vec3(coord.x, coord.y, 0.0f), tex_coord, tint, normal);
}

void Render::SetVertex(index_t index, const Vec3& coord) {
	SetVertexCoord(index, coord);
}

void Render::SetVertex(index_t index, const Vec3& coord, const Vec2<float>& tex_coord, const Color::rgba_t& tint,
	const Vec3& normal) {
	CheckVertex(index);
	WriteVertex(index, coord, tex_coord, tint, normal);
	Update();
}

void Render::SetVertex(index_t index, const Vec2<float>& coord, const Vec2<float>& tex_coord,
	const Color::rgba_t& tint, const Vec3& normal) {
	SetVertex(index, Vec3(coord.x, coord.y, 0.0f), tex_coord, tint, normal);
}

void Render::SetVertexTexCoord(index_t index, const Vec2<float>& tex_coord) {
	CheckVertex(index);
	const float words[2] = { tex_coord.x, tex_coord.y };
	std::memcpy(VertexWords(index, 3), words, sizeof(words));
	Update();
}

// Leaves the counter alone, so many vertices can be tinted for the price of one upload, after a
// single Update by the caller.
void Render::SetVertexTint(index_t index, const Color::rgba_t& tint) {
	CheckVertex(index);
	const float words[4] = { tint.r, tint.g, tint.b, tint.a };
	std::memcpy(VertexWords(index, 5), words, sizeof(words));
}

void Render::SetVertexNormal(index_t index, const Vec3& normal) {
	CheckVertex(index);
	const float words[3] = { normal.x, normal.y, normal.z };
	std::memcpy(VertexWords(index, 9), words, sizeof(words));
}

void Render::GetVertexTexCoord(index_t index, Vec2<float>* tex_coord) const {
	CheckVertex(index);
	float words[2];
	std::memcpy(words, VertexWords(index, 3), sizeof(words));
	*tex_coord = Vec2<float>(words[0], words[1]);
}

Color::rgba_t Render::GetVertexTint(index_t index) const {
	CheckVertex(index);
	float words[4];
	std::memcpy(words, VertexWords(index, 5), sizeof(words));
	return Color::rgba_t(words[0], words[1], words[2], words[3]);
}

Vec3 Render::GetVertexNormal(index_t index) const {
	CheckVertex(index);
	float words[3];
	std::memcpy(words, VertexWords(index, 9), sizeof(words));
	return Vec3(words[0], words[1], words[2]);
}

// Gives each corner of the listed triangles its triangle's unit normal. Corners are cleared per
// triangle, so a vertex shared by several ends up with the normal of the last one listed.
// AverageNormals can smooth across separate vertices afterwards.
void Render::UpdateNormals(const std::vector<index_t>& surfaces) {
	for (const index_t s : surfaces) {
		const surface_t surface = GetSurface(s);
		const index_t v[3] = { surface.v1, surface.v2, surface.v3 };
		Vec3 p[3];
		for (int k = 0; k < 3; k++) {
			// Without the clearing, the normal from an earlier call would be mixed into the sum
			// below.
			SetVertexNormal(v[k], Vec3());
			GetVertexCoord(v[k], &p[k]);
		}
		const Vec3 e1(p[1].x - p[0].x, p[1].y - p[0].y, p[1].z - p[0].z);
		const Vec3 e2(p[2].x - p[0].x, p[2].y - p[0].y, p[2].z - p[0].z);
		// The corner order decides the side: (0,0,0), (1,0,0), (0,1,0) gives (0,0,1), and swapping
		// the last two gives (0,0,-1).
		const Vec3 n = Vec3::Cross(e1, e2);
		for (int k = 0; k < 3; k++) {
			// The cleared normal plus the face normal, then normalised.
			const Vec3 old = GetVertexNormal(v[k]);
			const Vec3 sum(old.x + n.x, old.y + n.y, old.z + n.z);
			Vec3 unit;
			// A triangle without area has a zero cross product. Normalising that would divide by
			// zero, so its corners keep a zero normal.
			if (sum.x != 0.0f || sum.y != 0.0f || sum.z != 0.0f) {
				unit = Vec3::Normalize(sum);
				// The squared length can underflow or overflow although the sum is not zero: a
				// component of 1e-30 squares to 0 as a float, and dividing by that gives infinity.
				// Such a normal becomes zero too.
				if (!std::isfinite(unit.x) || !std::isfinite(unit.y) || !std::isfinite(unit.z)) {
					unit = Vec3();
				}
			}
			SetVertexNormal(v[k], unit);
		}
	}
	// Raised once for the whole list, since SetVertexNormal does not do it.
	Update();
}

// Covers the surfaces below the next free slot, not the whole capacity; unused slots would all
// point at vertex 0.
void Render::UpdateAllNormals() {
	std::vector<index_t> surfaces(GetNextSurface());
	for (index_t i = 0; i < GetNextSurface(); i++) {
		surfaces[i] = i;
	}
	UpdateNormals(surfaces);
}

// Gives all listed vertices the plain mean of their normals, as for vertices that share a
// position. The mean is not normalised again: (1,0,0) and (0,1,0) give (0.5,0.5,0). A vertex
// listed twice counts twice.
void Render::AverageNormals(const std::vector<index_t>& vertices) {
	if (vertices.empty()) {
		return;
	}
	Vec3 sum;
	for (const index_t v : vertices) {
		const Vec3 n = GetVertexNormal(v);
		sum = Vec3(sum.x + n.x, sum.y + n.y, sum.z + n.z);
	}
	const float count = static_cast<float>(vertices.size());
	const Vec3 average(sum.x / count, sum.y / count, sum.z / count);
	// A second pass, because writing during the first would feed changed normals into the sum if a
	// vertex is repeated.
	for (const index_t v : vertices) {
		SetVertexNormal(v, average);
	}
}

// The quad is centred on the origin in the plane z = 0: w = 2 and h = 1 span (-1, -0.5) to (1,
// 0.5). The texture point (x1, y1) belongs to the corner with the smallest x and y, (x2, y2) to
// the opposite one. The caller owns the returned mesh.
Render* Render::CreateQuad(float w, float h, float x1, float y1, float x2, float y2) {
	auto* quad = new Render(4, 2, MT_RENDER);
	const Color::rgba_t white(1.0f, 1.0f, 1.0f, 1.0f);
	const float hw = w / 2.0f;
	const float hh = h / 2.0f;
	quad->AddVertex(Vec3(-hw, -hh, 0.0f), Vec2<float>(x1, y1), white, Vec3());
	quad->AddVertex(Vec3(hw, -hh, 0.0f), Vec2<float>(x2, y1), white, Vec3());
	quad->AddVertex(Vec3(hw, hh, 0.0f), Vec2<float>(x2, y2), white, Vec3());
	quad->AddVertex(Vec3(-hw, hh, 0.0f), Vec2<float>(x1, y2), white, Vec3());
	// The triangles share the edge 0-2 and both go round in ascending order, so they wind the same
	// way.
	quad->AddSurface({ 2, 3, 0 });
	quad->AddSurface({ 0, 1, 2 });
	quad->Finalize();
	return quad;
}

Render* Render::CreateQuad(float w, float h, const Vec2<float>& tex_from, const Vec2<float>& tex_to) {
	return CreateQuad(w, h, tex_from.x, tex_from.y, tex_to.x, tex_to.y);
}

void Render::Finalize() {
	Mesh::Finalize();
}

}  // namespace mesh
}  // namespace types
