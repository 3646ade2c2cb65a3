#pragma once

#include "game/backend/map/module/Module.h"

namespace game {
namespace backend {
namespace map {
namespace module {

// First pass: resets the tile's render state. On the first run it places
// the tile and its texture cells; on a rebuild it erases the cells instead.
// Corner elevations are adjusted at coasts so that land and water meet at
// sea level, and the water flags are set.
class Prepare : public Module {
	TORVIN_CLASS(Module, "Prepare")

public:
	using Module::Module;

	void Run(tile::Tile* tile, tile::TileState* ts, MapState* ms) override;
};

}  // namespace module
}  // namespace map
}  // namespace backend
}  // namespace game
