/*
 * Extends a river past the shoreline. When the tile shows water, its river texture goes into the
 * water overlay of each water neighbour on the four diagonal sides; at a coastline corner it also
 * goes onto the tile's own land and overlay layers.
 */
#include "game/backend/map/module/LandSurfacePP.h"

#include "game/backend/map/Map.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/TileState.h"

namespace game {
namespace backend {
namespace map {
namespace module {

void LandSurfacePP::Run(tile::Tile* tile, tile::TileState* ts, MapState*) {
	if (tile->is_water || !(tile->features & 0x1) || !ts->river_texture) {
		return;
	}
	const uint32_t overlay = tile::LAYER_WATER_OVERLAY;
	if (ts->has_water) {
		const struct {
			tile::Tile* neighbour;
			uint32_t mode;
		} edges[] = {
			{ tile->NW, 0x40000041 },
			{ tile->NE, 0x40000081 },
			{ tile->SE, 0x40000041 },
			{ tile->SW, 0x40000081 },
		};
		// The copy lands in the neighbour's state, so this tile's run changes how the next one
		// looks.
		for (const auto& edge : edges) {
			if (edge.neighbour->is_water) {
				m_map->CopyTextureToTile(overlay, m_map->GetTileState(edge.neighbour), ts->river_texture, edge.mode);
			}
		}
	}
	if (ts->is_coastline_corner) {
		m_map->CopyTextureToTile(tile::LAYER_LAND, ts, ts->river_texture, 1);
		m_map->CopyTextureToTile(overlay, ts, ts->river_texture, 1);
	}
}

}  // namespace module
}  // namespace map
}  // namespace backend
}  // namespace game
