/*
 * Builds the staggered grid in which a tile exists only where x and y are both even or both odd,
 * and finds tiles by the key x + y * width. InitTiles must run before any lookup. Neighbour links
 * are plain pointers into the map, whose elements keep their addresses when it grows.
 */
#include "game/frontend/tile/TileManager.h"

#include <stdexcept>

namespace game {
namespace frontend {
namespace tile {

TileManager::TileManager() = default;

TileManager::~TileManager() = default;

Tile* TileManager::Find(const size_t x, const size_t y) {
	const auto it = m_tiles.find(x + y * m_width);
	return it == m_tiles.end() ? nullptr : &it->second;
}

Tile* TileManager::GetTile(const size_t x, const size_t y) {
	// Checked before Find because keys are unique only inside the map: at width 8, (9, 0) would
	// find tile (1, 1).
	if (x >= m_width || y >= m_height) {
		throw std::out_of_range("no tile at " + types::Vec2<size_t>(x, y).ToString());
	}
	auto* tile = Find(x, y);
	if (!tile) {
		throw std::out_of_range("no tile at " + types::Vec2<size_t>(x, y).ToString());
	}
	return tile;
}

void TileManager::InitTiles(const types::Vec2<size_t>& size) {
	if (size.x % 2) {
		throw std::runtime_error("map width must be even: " + std::to_string(size.x));
	}
	m_width = size.x;
	m_height = size.y;
	m_tiles.reserve(m_width * m_height / 2);
	for (size_t y = 0; y < m_height; y++) {
		for (size_t x = y % 2; x < m_width; x += 2) {
			m_tiles.try_emplace(x + y * m_width, types::Vec2<size_t>(x, y));
		}
	}

	// A second pass, since a link needs its target to exist already.
	const size_t w = m_width;
	const size_t h = m_height;
	for (size_t y = 0; y < h; y++) {
		for (size_t x = y % 2; x < w; x += 2) {
			Tile* tile = Find(x, y);
			auto& n = tile->m_neighbours;
			// W, NW, N, NE, E, SE, S, SW.
			n[0] = x < 2 ? Find(y % 2 ? w - 1 : w - 2, y) : Find(x - 2, y);
			// Only x wraps: at width 8, the north-west of (0, 2) is (7, 1). Past the top or bottom
			// a tile is its own neighbour, so no link is null.
			n[1] = y == 0 ? tile : x == 0 ? Find(w - 1, y - 1) : Find(x - 1, y - 1);
			n[2] = y < 2 ? tile : Find(x, y - 2);
			n[3] = y == 0 ? tile : x == w - 1 ? Find(0, y - 1) : Find(x + 1, y - 1);
			n[4] = x >= w - 2 ? Find(y % 2, y) : Find(x + 2, y);
			n[5] = y == h - 1 ? tile : x == w - 1 ? Find(0, y + 1) : Find(x + 1, y + 1);
			n[6] = y + 2 >= h ? tile : Find(x, y + 2);
			n[7] = y == h - 1 ? tile : x == 0 ? Find(w - 1, y + 1) : Find(x - 1, y + 1);
		}
	}
}

void TileManager::DeselectTile() {
	if (m_selected_tile) {
		m_selected_tile->Render(0);
		m_selected_tile = nullptr;
	}
}

}  // namespace tile
}  // namespace frontend
}  // namespace game
