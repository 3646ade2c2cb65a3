/*
 * Ties an object to its tile and derives its drawing position from the tile's current state, which
 * is looked up at each call, so changed layer coordinates show at the next one.
 */
#include "game/backend/MapObject.h"

#include "game/backend/map/Map.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/TileState.h"

namespace game {
namespace backend {

MapObject::MapObject(map::Map* map, map::tile::Tile* tile)
	: m_tile(tile)
	, m_map(map) {}

types::Vec3 MapObject::GetRenderCoords() const {
	const map::tile::TileState* ts = m_map->GetTileState(m_tile);
	const auto& layer =
		ts->layers[m_tile->is_water ? map::tile::LAYER_WATER_OVERLAY : map::tile::LAYER_LAND];
	const auto& center = layer.coords.center;
	return types::Vec3(center.x, -center.y, center.z);
}

}  // namespace backend
}  // namespace game
