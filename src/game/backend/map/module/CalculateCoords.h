#pragma once

#include "game/backend/map/module/Module.h"

namespace game {
namespace backend {
namespace map {
namespace module {

// Vertex positions of the four layers (the land layer follows the
// elevations, the others lie at sea level) and their texture coordinates
// within the tile's cell, with a jittered centre.
class CalculateCoords : public Module {
	TORVIN_CLASS(Module, "CalculateCoords")

public:
	using Module::Module;

	void Run(tile::Tile* tile, tile::TileState* ts, MapState* ms) override;
};

}  // namespace module
}  // namespace map
}  // namespace backend
}  // namespace game
