#pragma once

#include "types/Vec3.h"

namespace game {
namespace backend {

namespace map {
class Map;
namespace tile {
class Tile;
}
}  // namespace map

// An object that stands on a tile of the map (a unit, a base). It owns
// neither the map nor the tile.
class MapObject {
public:
	MapObject(map::Map* map, map::tile::Tile* tile);

	map::tile::Tile* GetTile() const { return m_tile; }
	// Where the view draws the object: the centre of the tile's water layer
	// for a water tile, of its land layer otherwise, with y negated.
	types::Vec3 GetRenderCoords() const;

protected:
	map::tile::Tile* m_tile;
	map::Map* m_map;
};

}  // namespace backend
}  // namespace game
