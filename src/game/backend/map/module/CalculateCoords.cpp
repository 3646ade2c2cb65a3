/*
 * Gives a tile its starting diamond in each layer: five positions in world units and five texture
 * points in pixels. Coastlines1 and Finalize later change these values by adding to them or
 * scaling them, so they must be set afresh here before those passes run again.
 */
#include "game/backend/map/module/CalculateCoords.h"

#include "game/backend/map/Consts.h"
#include "game/backend/map/Map.h"
#include "game/backend/map/MapState.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/TileState.h"
#include "util/random/Random.h"

namespace game {
namespace backend {
namespace map {
namespace module {

void CalculateCoords::Run(tile::Tile*, tile::TileState* ts, MapState*) {
	const auto& mc = map_constants;
	const float x = ts->coord.x;
	const float y = ts->coord.y;
	const float hx = mc.half_tile_size.x;
	const float hy = mc.half_tile_size.y;
	const auto h = [](int64_t e) { return map_constants.elevation_to_height.Clamp(static_cast<float>(e)); };
	const auto& e = ts->elevations;

	auto& land = ts->layers[tile::LAYER_LAND].coords;
	land.center = { x, y, h(e.center) };
	land.left = { x - hx, y, h(e.left) };
	land.top = { x, y - hy, h(e.top) };
	land.right = { x + hx, y, h(e.right) };
	land.bottom = { x, y + hy, h(e.bottom) };
	const float sea = h(0);
	for (size_t i = tile::LAYER_WATER_SURFACE; i < tile::LAYER_MAX; i++) {
		auto& c = ts->layers[i].coords;
		c.center = { x, y, sea };
		c.left = { x - hx, y, sea };
		c.top = { x, y - hy, sea };
		c.right = { x + hx, y, sea };
		c.bottom = { x, y + hy, sea };
	}

	// Two numbers are drawn per layer, so the number of layers affects what later users of the
	// generator get.
	util::random::Random* random = m_map->GetRandom();
	const float jitter = mc.texture_center_jitter;
	const auto& tc = ts->tex_coord;
	for (auto& layer : ts->layers) {
		auto& t = layer.tex_coords;
		// x is drawn before y.
		const float cx = tc.x + random->GetFloat(-jitter, jitter);
		const float cy = tc.y + random->GetFloat(-jitter, jitter);
		t.center = { cx, cy };
		// The square cell is laid on the diamond turned by an eighth, one pixel inside its border:
		// with x1 = 0 and y2 = 56 the left corner takes (1, 55).
		t.left = { tc.x1 + 1, tc.y2 - 1 };
		t.top = { tc.x1 + 1, tc.y1 + 1 };
		t.right = { tc.x2 - 1, tc.y1 + 1 };
		t.bottom = { tc.x2 - 1, tc.y2 - 1 };
	}
}

}  // namespace module
}  // namespace map
}  // namespace backend
}  // namespace game
