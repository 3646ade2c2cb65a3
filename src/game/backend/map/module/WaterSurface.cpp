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

// The depth tint of one vertex: brighter toward the surface, half
// transparent at every depth.
void Tint(types::Color& color, const int64_t elevation) {
	float t = (static_cast<float>(elevation) + 2000.0f) / 2000.0f;
	t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
	color.Set(0.6f + 0.7f * t, 0.6f + 1.2f * t, 0.8f + 1.0f * t, 0.5f);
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
