/*
 * Sets up the state that later passes draw from. Position and texture cell are worked out on the
 * first run alone, while corner heights, vertex colours and the water flags are redone on each
 * run. The order counts: corners are set at the coast, then clamped, and the centre and has_water
 * come from the result.
 */
#include "game/backend/map/module/Prepare.h"

#include <algorithm>

#include "game/backend/map/Consts.h"
#include "game/backend/map/Map.h"
#include "game/backend/map/MapState.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/TileState.h"

namespace game {
namespace backend {
namespace map {
namespace module {

using tile::Tile;

void Prepare::Run(Tile* tile, tile::TileState* ts, MapState* ms) {
	const auto& mc = map_constants;
	if (ms->first_run) {
		ts->coord.x = tile->x * mc.half_tile_size.x + ms->origin.x;
		ts->coord.y = tile->y * mc.half_tile_size.y + ms->origin.y;
		auto& tc = ts->tex_coord;
		tc.x1 = static_cast<float>(tile->x * mc.cell_size.x);
		tc.y1 = static_cast<float>(tile->y * mc.cell_size.y);
		tc.x2 = tc.x1 + mc.cell_size.x;
		tc.y2 = tc.y1 + mc.cell_size.y;
		tc.x = tc.x1 + mc.cell_center.x;
		tc.y = tc.y1 + mc.cell_center.y;
	}
	else {
		m_map->ClearTexture();
	}

	auto& e = ts->elevations;
	e.left = *tile->elevation.left;
	e.top = *tile->elevation.top;
	e.right = *tile->elevation.right;
	e.bottom = *tile->elevation.bottom;

	// A corner is shared with three neighbours; where any of them is of the
	// other kind, land and water meet there.
	const bool water = tile->is_water;
	// Where the kinds meet, the land tile puts the shared corner at 3 and the water tile at -1,
	// whatever height the map holds there.
	const int64_t coast = water ? -1 : 3;
	const auto differs = [water](const Tile* a, const Tile* b, const Tile* c) {
		return a->is_water != water || b->is_water != water || c->is_water != water;
	};
	if (differs(tile->W, tile->NW, tile->SW)) {
		e.left = coast;
	}
	if (differs(tile->NW, tile->N, tile->NE)) {
		e.top = coast;
	}
	if (differs(tile->NE, tile->E, tile->SE)) {
		e.right = coast;
	}
	if (differs(tile->SE, tile->S, tile->SW)) {
		e.bottom = coast;
	}
	// Coast corners pass unchanged. Elsewhere a land corner at -50 becomes -3 and a water corner
	// at 20 becomes -1.
	for (int64_t* corner : { &e.left, &e.top, &e.right, &e.bottom }) {
		*corner = water ? std::min<int64_t>(*corner, -1) : std::max<int64_t>(*corner, -3);
	}
	e.center = Tile::CornerMean(e.left, e.top, e.right, e.bottom);

	for (auto& layer : ts->layers) {
		for (types::Color* c :
			{ &layer.colors.center, &layer.colors.left, &layer.colors.top, &layer.colors.right, &layer.colors.bottom }) {
			c->Set(1.0f, 1.0f, 1.0f, 1.0f);
		}
		layer.reserved_flag = false;
	}

	ts->is_coastline_corner = false;
	if (!water) {
		// Two neighbours next to each other in the ring, both water.
		const auto& n = tile->neighbours;
		for (size_t i = 0; i < n.size(); i++) {
			// The modulo pairs the last neighbour with the first, which closes the ring.
			if (n[i]->is_water && n[(i + 1) % n.size()]->is_water) {
				ts->is_coastline_corner = true;
				break;
			}
		}
	}
	// This holds for every water tile, since the clamp keeps its corners at -1 or lower. A land
	// tile can also qualify through a corner between -3 and 0.
	ts->has_water = ts->is_coastline_corner || e.center <= 0 || e.left <= 0 || e.top <= 0 || e.right <= 0 ||
		e.bottom <= 0;
}

}  // namespace module
}  // namespace map
}  // namespace backend
}  // namespace game
