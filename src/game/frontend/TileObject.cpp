/*
 * Places an object on its tile by passing the tile's render coordinates, y negated, to the derived
 * class's SetRenderCoords.
 */
#include "game/frontend/TileObject.h"

#include "game/frontend/tile/Tile.h"

namespace game {
namespace frontend {

TileObject::TileObject(const tile_object_type_t type, tile::Tile* tile)
	: m_type(type)
	, m_tile(tile) {}

void TileObject::UpdateFromTile() {
	const auto& coords = m_tile->GetRenderData().coords;
	SetRenderCoords({ coords.x, -coords.y, coords.z });
}

}  // namespace frontend
}  // namespace game
