/*
 * Places scene objects over a layout node's area. Adding a mesh or actor stores it and places it
 * at once from the current area; each re-layout then ends in UpdateImpl, which places everything
 * again. Mesh placement always starts from the stored records, not from the mesh's last state, so
 * repeated layouts do not add up. Objects are held by plain pointer and must stay alive until
 * ClearActors or the end of the node.
 */
#include "ui/geometry/Rectangle.h"

#include <algorithm>
#include <cmath>

#include "scene/actor/Mesh.h"
#include "types/Vec3.h"
#include "types/mesh/Rectangle.h"
#include "types/mesh/Render.h"
#include "ui/UI.h"

namespace ui {
namespace geometry {

Rectangle::Rectangle(const UI* ui, Geometry* parent)
	: Geometry(ui, parent, GT_RECTANGLE) {
	// The base constructor joins the parent without a re-layout, so a visible parent is asked here
	// to take the new child into account.
	if (parent && parent->IsVisible()) {
		parent->UpdateEffectiveAreaForChild();
	}
}

Rectangle::~Rectangle() {
	ClearActors();
}

void Rectangle::AddActor(scene::actor::Mesh* actor) {
	m_actors.push_back(actor);
	PlaceActor(actor);
}

void Rectangle::AddMesh(types::mesh::Mesh* mesh, bool keep_texture_coords, const types::Vec2<float>& size,
	const types::Vec2<float>& position) {
	m_meshes.push_back(mesh);
	mesh_record_t& record = m_records[mesh];
	record.keep_texture_coords = keep_texture_coords;
	record.size = size;
	record.position = position;
	const auto* render = mesh->GetType() == types::mesh::Mesh::MT_RENDER
		? dynamic_cast<const types::mesh::Render*>(mesh)
		: nullptr;
	// Drops the copy from an earlier add under the same pointer; a record without a copy is never
	// scaled.
	record.source.reset();
	if (render) {
		// PlaceMesh overwrites the mesh's vertices, so scaling needs the untouched outline: an
		// area once shrunk to zero width would otherwise lose the shape for good.
		record.source = std::make_unique<types::mesh::Render>(*render);
		// Starting from zero keeps the origin in the box: x from 2 to 4 gives the range 0 to 4,
		// which preserves the gap before the outline.
		record.min_x = record.max_x = record.min_y = record.max_y = 0.0f;
		const auto count = record.source->GetVertexCount();
		for (types::mesh::Mesh::index_t i = 0; i < count; i++) {
			types::Vec3 coord;
			record.source->GetVertexCoord(i, &coord);
			record.min_x = std::min(record.min_x, coord.x);
			record.max_x = std::max(record.max_x, coord.x);
			record.min_y = std::min(record.min_y, coord.y);
			record.max_y = std::max(record.max_y, coord.y);
		}
	}
	PlaceMesh(mesh);
}

void Rectangle::SetTiled(const tile_size_t& tile_size) {
	if (tile_size == m_tile_size) {
		return;
	}
	m_tile_size = tile_size;
	Refresh();
}

void Rectangle::SetStretched() {
	if (m_tile_size == tile_size_t(0, 0)) {
		return;
	}
	m_tile_size = tile_size_t(0, 0);
	Refresh();
}

void Rectangle::ClearActors() {
	m_actors.clear();
	m_meshes.clear();
	// A mesh added again gets new records, so none is kept: replaced meshes
	// leave nothing behind.
	m_records.clear();
}

void Rectangle::UpdateImpl() {
	for (types::mesh::Mesh* mesh : m_meshes) {
		PlaceMesh(mesh);
	}
	for (scene::actor::Mesh* actor : m_actors) {
		PlaceActor(actor);
	}
}

void Rectangle::PlaceActor(scene::actor::Mesh* actor) const {
	// The actor's own geometry stays; whatever it draws outside the area is cut off.
	actor->SetAreaLimits(types::Vec3(m_ui->ClampX(m_area.left), m_ui->ClampY(m_area.top), -1.0f),
		types::Vec3(m_ui->ClampX(m_area.right), m_ui->ClampY(m_area.bottom), 1.0f));
	actor->SetPositionZ(m_area.zindex);
}

void Rectangle::PlaceMesh(types::mesh::Mesh* mesh) {
	// Throws for a mesh without a record, so AddMesh must fill the record before placing.
	const mesh_record_t& record = m_records.at(mesh);
	// With left 100, width 200, position 0.25 and size 0.5, x0 is 150 and x1 is 250.
	const float x0 = record.position.x * m_area.width + m_area.left;
	const float y0 = record.position.y * m_area.height + m_area.top;
	const float x1 = record.size.x * m_area.width + x0;
	const float y1 = record.size.y * m_area.height + y0;

	switch (mesh->GetType()) {
		case types::mesh::Mesh::MT_RECTANGLE: {
			auto* rectangle = dynamic_cast<types::mesh::Rectangle*>(mesh);
			if (!rectangle) {
				return;
			}
			// Corners on whole pixels, so textures are not sampled between them.
			const types::Vec2<float> top_left = m_ui->ClampXY({ std::round(x0), std::round(y0) });
			const types::Vec2<float> bottom_right = m_ui->ClampXY({ std::round(x1), std::round(y1) });
			// One zero component is enough to stretch; keep_texture_coords counts only then.
			if (m_tile_size.x && m_tile_size.y) {
				rectangle->SetCoordsTiled(top_left, bottom_right, m_tile_size, m_area.zindex);
			} else {
				rectangle->SetCoords(top_left, bottom_right, m_area.zindex, record.keep_texture_coords);
			}
			break;
		}
		case types::mesh::Mesh::MT_RENDER: {
			auto* render = dynamic_cast<types::mesh::Render*>(mesh);
			const types::mesh::Render* source = record.source.get();
			if (!render || !source) {
				return;
			}
			// Both clampers are shared by all meshes, so their ranges are set again for each one.
			m_clamp_x.SetSrcRange(record.min_x, record.max_x);
			m_clamp_x.SetDstRange(x0, x1);
			m_clamp_y.SetSrcRange(record.min_y, record.max_y);
			m_clamp_y.SetDstRange(y0, y1);
			// An outline flat on an axis has nothing to scale there: it stays
			// on the box's first edge instead of dividing by zero.
			const bool flat_x = record.min_x == record.max_x;
			const bool flat_y = record.min_y == record.max_y;
			// The mesh may have changed its vertex count since it was copied; the smaller count
			// stays within both.
			const auto count = std::min(source->GetVertexCount(), render->GetVertexCount());
			for (types::mesh::Mesh::index_t i = 0; i < count; i++) {
				types::Vec3 coord;
				types::Vec2<float> tex_coord;
				source->GetVertexCoord(i, &coord);
				source->GetVertexTexCoord(i, &tex_coord);
				const float x = flat_x ? x0 : m_clamp_x.Clamp(coord.x);
				const float y = flat_y ? y0 : m_clamp_y.Clamp(coord.y);
				// Unlike rectangle corners, these are not rounded, and their depth is 0.5 whatever
				// the area's z-index.
				render->SetVertexCoord(i, types::Vec3(m_ui->ClampX(x), m_ui->ClampY(y), 0.5f));
				render->SetVertexTexCoord(i, tex_coord);
			}
			break;
		}
		default:
			break;
	}
}

}  // namespace geometry
}  // namespace ui
