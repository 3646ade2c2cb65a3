/*
 * Lays the sea fungus texture over the water overlay of tiles that show water and carry the fungus
 * feature bit; land tiles with has_water set are included.
 */
#include "game/backend/map/module/WaterSurfacePP.h"

#include "game/backend/map/Consts.h"
#include "game/backend/map/Map.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/TileState.h"

namespace game {
namespace backend {
namespace map {
namespace module {

void WaterSurfacePP::Run(tile::Tile* tile, tile::TileState* ts, MapState*) {
	constexpr uint16_t kXenofungus = 0x4;
	if (!ts->has_water || !(tile->features & kXenofungus)) {
		return;
	}
	// The lookup yields the variant, which indexes sea_fungus_variants, plus the rotation and
	// extra copy flags.
	const auto info = m_map->GetTileTextureInfo(TV_FULL, tile, TG_FEATURE, kXenofungus);
	m_map->CopyTextureFromPcx(tile::LAYER_WATER_OVERLAY,
		map_constants.sea_fungus_variants[info.texture_variant],
		info.texture_flags | 0x40000021, info.rotate);
}

}  // namespace module
}  // namespace map
}  // namespace backend
}  // namespace game
