#pragma once

#include <cstdint>

namespace types {
class Vec3;
}

namespace game {
namespace frontend {
namespace tile {
class Tile;
}

// What can stand on a tile: units and bases.
class TileObject {
public:
	enum tile_object_type_t : uint32_t {
		TOT_UNIT = 1,
		TOT_BASE = 2,
	};

	TileObject(tile_object_type_t type, tile::Tile* tile);

	tile_object_type_t GetType() const { return m_type; }
	tile::Tile* GetTile() const { return m_tile; }

	// Moves the object's sprites to the position.
	virtual void SetRenderCoords(const types::Vec3& coords) = 0;
	// Places the object at its tile's render position, y turned upward.
	void UpdateFromTile();

protected:
	// Units and bases are deleted through their own types.
	~TileObject() = default;

	const tile_object_type_t m_type;
	tile::Tile* m_tile;
};

}  // namespace frontend
}  // namespace game
