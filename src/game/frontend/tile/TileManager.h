#pragma once

#include <cstdint>
#include <unordered_map>

#include "common/Class.h"
#include "game/frontend/tile/Tile.h"
#include "types/Vec2.h"

namespace game {
namespace frontend {
namespace tile {

// Owns the frontend's grid of tiles, parallel to the game's map, and
// remembers the selected tile. Main thread only.
class TileManager : public common::Class {
	TORVIN_CLASS(common::Class, "TileManager")

public:
	TileManager();
	TileManager(const TileManager&) = delete;
	TileManager& operator=(const TileManager&) = delete;
	~TileManager() override;

	// Builds the tiles and links their neighbours, wrapping east-west; an
	// odd width, whose wrap has no tile to land on, is refused with
	// std::runtime_error.
	void InitTiles(const types::Vec2<size_t>& size);

	// std::out_of_range where no tile is.
	Tile* GetTile(size_t x, size_t y);
	Tile* GetTile(const types::Vec2<size_t>& coords) { return GetTile(coords.x, coords.y); }

	Tile* GetSelectedTile() const { return m_selected_tile; }
	void SetSelectedTile(Tile* tile) { m_selected_tile = tile; }
	void DeselectTile();

	size_t GetWidth() const { return m_width; }
	size_t GetHeight() const { return m_height; }

private:
	Tile* Find(size_t x, size_t y);

	size_t m_width = 0;
	size_t m_height = 0;
	std::unordered_map<uint64_t, Tile> m_tiles;
	Tile* m_selected_tile = nullptr;
};

}  // namespace tile
}  // namespace frontend
}  // namespace game
