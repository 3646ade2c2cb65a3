#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

#include "types/Vec2.h"
#include "ui/geometry/Geometry.h"
#include "util/Clamper.h"

namespace scene {
namespace actor {
class Mesh;
}
}  // namespace scene

namespace types {
namespace mesh {
class Mesh;
class Render;
}  // namespace mesh
}  // namespace types

namespace ui {
namespace geometry {

// Keeps scene objects over its element's area: mesh actors are clipped to the
// area and get its z-index; meshes are re-shaped to cover a fraction of it,
// rectangles with a stretched or tiled texture, free-form meshes scaled from
// a copy taken when they were added. Owns only those copies.
class Rectangle : public Geometry {
	TORVIN_CLASS(Geometry, "Rectangle")

public:
	typedef types::Vec2<size_t> tile_size_t;

	Rectangle(const UI* ui, Geometry* parent);
	~Rectangle() override;

	void AddActor(scene::actor::Mesh* actor);
	// Size and position are fractions of the area's width and height, the
	// position measured from its top-left corner; a mesh covering the whole
	// area has size (1, 1) and position (0, 0). Adding a mesh again replaces
	// its records (and lists it twice).
	void AddMesh(types::mesh::Mesh* mesh, bool keep_texture_coords, const types::Vec2<float>& size,
		const types::Vec2<float>& position);
	// Tiling needs both components non-zero; anything else stretches.
	void SetTiled(const tile_size_t& tile_size);
	void SetStretched();
	const tile_size_t& GetTileSize() const { return m_tile_size; }
	// Forgets every mesh and actor without touching them.
	void ClearActors();

	const std::vector<scene::actor::Mesh*>& GetActors() const { return m_actors; }
	const std::vector<types::mesh::Mesh*>& GetMeshes() const { return m_meshes; }

protected:
	void UpdateImpl() override;

private:
	struct mesh_record_t {
		bool keep_texture_coords = false;
		types::Vec2<float> size;
		types::Vec2<float> position;
		// Free-form meshes only: the mesh as it was added, and the bounding
		// box of its coordinates, which always contains (0, 0).
		std::unique_ptr<types::mesh::Render> source;
		float min_x = 0.0f;
		float max_x = 0.0f;
		float min_y = 0.0f;
		float max_y = 0.0f;
	};

	void PlaceActor(scene::actor::Mesh* actor) const;
	void PlaceMesh(types::mesh::Mesh* mesh);

	tile_size_t m_tile_size;
	std::vector<scene::actor::Mesh*> m_actors;
	std::vector<types::mesh::Mesh*> m_meshes;
	std::unordered_map<const types::mesh::Mesh*, mesh_record_t> m_records;
	util::Clamper<float> m_clamp_x;
	util::Clamper<float> m_clamp_y;
};

}  // namespace geometry
}  // namespace ui
