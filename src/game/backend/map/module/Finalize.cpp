/*
 * Turns the results of the earlier passes into mesh vertices. For each layer it lifts the stored
 * positions, derives a separate set to draw, converts the texture points and writes both to the
 * render mesh; the drawn sets then supply the picking shape. The lift and the conversion change
 * the tile state in place, so positions and texture points must be computed anew before each run.
 * The first run stores the mesh indices that later runs write through.
 */
#include "game/backend/map/module/Finalize.h"

#include <algorithm>

#include "game/backend/map/Consts.h"
#include "game/backend/map/Map.h"
#include "game/backend/map/MapState.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/TileState.h"
#include "types/mesh/Data.h"
#include "types/mesh/Render.h"
#include "util/random/Random.h"

namespace game {
namespace backend {
namespace map {
namespace module {

using tile::TileState;

namespace {

// Adds five vertices (centre, left, top, right, bottom) and the diamond's
// four triangles around the centre.
template <typename MESH>
void AddDiamond(MESH* mesh, TileState::tile_indices_t& indices, TileState::tile_surfaces_t* surfaces) {
	indices.center = mesh->AddEmptyVertex();
	indices.left = mesh->AddEmptyVertex();
	indices.top = mesh->AddEmptyVertex();
	indices.right = mesh->AddEmptyVertex();
	indices.bottom = mesh->AddEmptyVertex();
	const uint32_t lt = mesh->AddSurface({ indices.center, indices.left, indices.top });
	const uint32_t tr = mesh->AddSurface({ indices.center, indices.top, indices.right });
	const uint32_t rb = mesh->AddSurface({ indices.center, indices.right, indices.bottom });
	const uint32_t bl = mesh->AddSurface({ indices.center, indices.bottom, indices.left });
	// The data mesh passes null, as its surface numbers are not kept.
	if (surfaces) {
		*surfaces = { lt, tr, rb, bl };
	}
}

void SetDiamond(types::mesh::Render* mesh, const TileState::tile_indices_t& indices,
	const TileState::tile_vertices_t& coords, const TileState::tile_tex_coords_t& tex,
	const TileState::tile_colors_t& colors) {
	const types::Vec3 zero = {};
	mesh->SetVertex(indices.center, coords.center, tex.center, colors.center.GetValue(), zero);
	mesh->SetVertex(indices.left, coords.left, tex.left, colors.left.GetValue(), zero);
	mesh->SetVertex(indices.top, coords.top, tex.top, colors.top.GetValue(), zero);
	mesh->SetVertex(indices.right, coords.right, tex.right, colors.right.GetValue(), zero);
	mesh->SetVertex(indices.bottom, coords.bottom, tex.bottom, colors.bottom.GetValue(), zero);
}

template <typename F>
void ForEachVertex(TileState::tile_vertices_t& v, F&& f) {
	f(v.center);
	f(v.left);
	f(v.top);
	f(v.right);
	f(v.bottom);
}

}  // namespace

void Finalize::Run(tile::Tile* tile, TileState* ts, MapState* ms) {
	const auto& mc = map_constants;
	const float offset = mc.height_offset;
	const float sea = mc.elevation_to_height.Clamp(0.0f) + offset;
	const bool water = tile->is_water;
	const uint32_t height = m_map->GetHeight();
	const uint32_t width = m_map->GetWidth();
	types::mesh::Render* mesh = m_map->GetTerrainMesh();
	types::mesh::Data* data_mesh = m_map->GetTerrainDataMesh();
	util::random::Random* random = m_map->GetRandom();

	// The tile's own centre must agree with its kind.
	int64_t& center = *tile->elevation.center;
	// This writes to the tile itself, not to the copy in its state. The positions used below were
	// computed before, so a changed value does not show in them during this run.
	if (water && center >= 0) {
		center = -1;
	}
	else if (!water && center <= 0) {
		center = 1;
	}

	// Smoothing, jitter and limits go into this copy. The stored coords get only the lift, so
	// neighbours that read them for their slopes do not pick up adjustments made here.
	TileState::tile_vertices_t drawn[tile::LAYER_MAX];
	for (size_t i = 0; i < tile::LAYER_MAX; i++) {
		auto& layer = ts->layers[i];
		ForEachVertex(layer.coords, [offset](types::Vec3& v) { v.z += offset; });
		TileState::tile_vertices_t& v = drawn[i];
		v = layer.coords;

		if (i != tile::LAYER_LAND) {
			ForEachVertex(v, [sea](types::Vec3& c) { c.z = sea; });
		}
		else if (!water && !ts->has_water) {
			// The centre follows the slopes of the four edge neighbours.
			const auto& w = ts->W->layers[tile::LAYER_LAND].coords;
			// Only height differences within one neighbour are used. The lift cancels out, so it
			// does not matter whether that neighbour has already been through this pass, but its
			// coords must have been computed.
			const auto& n = ts->N->layers[tile::LAYER_LAND].coords;
			const auto& e = ts->E->layers[tile::LAYER_LAND].coords;
			const auto& s = ts->S->layers[tile::LAYER_LAND].coords;
			const float slopes =
				(w.right.z - w.left.z) + (n.bottom.z - n.top.z) + (e.left.z - e.right.z) + (s.top.z - s.bottom.z);
			// Each difference is the neighbour's rise towards this tile. If all four rise by 0.3,
			// the sum is 1.2 and the centre goes up by 0.1. The result is kept from falling below
			// the offset.
			v.center.z = std::max(offset, v.center.z + slopes / 12.0f);
			const float jitter = mc.vertex_center_jitter;
			v.center.x += random->GetFloat(-jitter, jitter) * 0.05f;
			v.center.y += random->GetFloat(-jitter, jitter) * 0.05f;
		}

		// Pixels of the strip to texture coordinates of the whole texture.
		const float strip = static_cast<float>(i * mc.cell_size.y * height);
		// Layers are stacked in the texture, one strip each: with cells 56 pixels high and 100
		// rows, layer 2 starts at pixel 11200.
		auto& t = layer.tex_coords;
		for (types::Vec2<float>* tc : { &t.center, &t.left, &t.top, &t.right, &t.bottom }) {
			tc->x *= ms->texture_scale.x;
			tc->y = (tc->y + strip) * ms->texture_scale.y;
		}

		// On land tiles the land is held at or above the offset and the water surface at or below
		// it, so the water cannot rise through the ground.
		if (!water) {
			if (i == tile::LAYER_LAND) {
				ForEachVertex(v, [offset](types::Vec3& c) { c.z = std::max(c.z, offset); });
			}
			else if (i == tile::LAYER_WATER_SURFACE) {
				ForEachVertex(v, [offset](types::Vec3& c) { c.z = std::min(c.z, offset); });
			}
		}

		if (ms->first_run) {
			AddDiamond(mesh, layer.indices, &layer.surfaces);
		}
		SetDiamond(mesh, layer.indices, v, layer.tex_coords, layer.colors);

		if (i == tile::LAYER_LAND && tile->x == 0) {
			// The first column again, right of the last one.
			auto& wrap = ts->wrap_column;
			wrap.coords = v;
			// Columns are half a tile apart, so a width of 80 moves the copy by 40 whole tiles.
			const float shift = width * mc.half_tile_size.x;
			ForEachVertex(wrap.coords, [shift](types::Vec3& c) { c.x += shift; });
			if (ms->first_run) {
				AddDiamond(mesh, wrap.indices, &wrap.surfaces);
			}
			SetDiamond(mesh, wrap.indices, wrap.coords, layer.tex_coords, layer.colors);
		}
	}

	// Picking geometry: what is drawn on top.
	TileState::tile_vertices_t pick;
	if (water) {
		pick = drawn[tile::LAYER_WATER_OVERLAY];
	}
	else {
		pick = drawn[tile::LAYER_LAND];
		// Where a corner of a coastal tile faces water, the pick follows the overlay drawn there.
		// The centre height becomes the mean of the four corners to fit the mixed shape.
		if (ts->is_coastline_corner) {
			const auto& overlay = drawn[tile::LAYER_WATER_OVERLAY];
			if (tile->W->is_water) {
				pick.left = overlay.left;
			}
			if (tile->N->is_water) {
				pick.top = overlay.top;
			}
			if (tile->E->is_water) {
				pick.right = overlay.right;
			}
			if (tile->S->is_water) {
				pick.bottom = overlay.bottom;
			}
			pick.center.z = (pick.left.z + pick.top.z + pick.right.z + pick.bottom.z) / 4.0f;
		}
	}
	auto& indices = ts->data_mesh.indices;
	if (ms->first_run) {
		AddDiamond(data_mesh, indices, nullptr);
	}
	// Never 0, so a pick of empty space tells itself apart.
	const auto value = static_cast<types::mesh::Data::data_t>(tile->x + tile->y * width + 1);
	// All five vertices carry the same number, so any point of the diamond yields the same tile.
	// With a width of 80, tile (4, 2) gets 165; taking off 1 leaves 164, which is 2 * 80 + 4.
	data_mesh->SetVertex(indices.center, pick.center, value);
	data_mesh->SetVertex(indices.left, pick.left, value);
	data_mesh->SetVertex(indices.top, pick.top, value);
	data_mesh->SetVertex(indices.right, pick.right, value);
	data_mesh->SetVertex(indices.bottom, pick.bottom, value);
}

}  // namespace module
}  // namespace map
}  // namespace backend
}  // namespace game
