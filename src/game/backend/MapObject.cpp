#include "game/backend/MapObject.h"

namespace game {
namespace backend {

MapObject::MapObject(map::Map* map, map::tile::Tile* tile)
	: m_tile(tile)
	, m_map(map) {}

}  // namespace backend
}  // namespace game
