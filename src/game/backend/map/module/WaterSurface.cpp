/*
 * Gives a tile that shows water its surface texture, in a random quarter turn, and colours the
 * centre and four corners separately from the elevations in the tile state, which must already be
 * adjusted for the coast.
 */
#include "game/backend/map/module/WaterSurface.h"

#include "game/backend/map/Consts.h"
#include "game/backend/map/Map.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/TileState.h"

namespace game {
namespace backend {
namespace map {
namespace module {

namespace {

// The depth tint of one vertex: brighter toward the surface.
void Tint(types::Color& color, const int64_t elevation) {
	// Each colour channel has its own clamper, all fed the same elevation, so the channels can
	// change at different rates with depth.
	const auto& c = map_constants.water_depth_clampers;
	const float e = static_cast<float>(elevation);
	color.Set(c[0].Clamp(e), c[1].Clamp(e), c[2].Clamp(e), c[3].Clamp(e));
}

}  // namespace

void WaterSurface::Run(tile::Tile*, tile::TileState* ts, MapState*) {
	if (!ts->has_water) {
		return;
	}
	const uint32_t layer = tile::LAYER_WATER_SURFACE;
	m_map->CopyTextureFromPcx(layer, map_constants.water_source, 0, RandomRotate());
	auto& c = ts->layers[layer].colors;
	const auto& e = ts->elevations;
	Tint(c.center, e.center);
	Tint(c.left, e.left);
	Tint(c.top, e.top);
	Tint(c.right, e.right);
	Tint(c.bottom, e.bottom);
}

}  // namespace module
}  // namespace map
}  // namespace backend
}  // namespace game
