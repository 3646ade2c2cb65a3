#pragma once

#include <string>

#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/Tiles.h"

namespace test {

// The map-file bytes of a 12 x 6 grid: land at 800 in the first six
// columns, deep water at -2500 in the others, moisture 2 everywhere and
// nothing else on any tile.
inline std::string LandAndSeaTiles() {
	using game::backend::map::tile::Tile;
	game::backend::map::tile::Tiles tiles(nullptr, 12, 6);
	tiles.Clear();
	for (size_t x = 0; x < 12; x++) {
		*tiles.TopVertexAt(x) = x < 6 ? 800 : -2500;
		*tiles.TopVertexAt(x, 1) = x < 6 ? 800 : -2500;
		*tiles.TopRightVertexAt(x) = x < 6 ? 800 : -2500;
	}
	for (Tile* tile : tiles.GetTilePointers(nullptr)) {
		tile->elevation_data.bottom = tile->x < 6 ? 800 : -2500;
		tile->moisture = 2;
	}
	for (Tile* tile : tiles.GetTilePointers(nullptr)) {
		tile->Update();
	}
	return tiles.Serialize().ToString();
}

}  // namespace test
