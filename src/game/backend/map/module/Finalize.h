#pragma once

#include "game/backend/map/module/Module.h"

namespace game {
namespace backend {
namespace map {
namespace module {

// Last pass of the main list: lifts every vertex by the height offset,
// writes the tile's layers (and, for the first column, its copy at the
// wrap seam) into the render mesh and its picking geometry into the data
// mesh. Vertices are added on the first run and updated afterwards.
class Finalize : public Module {
	TORVIN_CLASS(Module, "Finalize")

public:
	using Module::Module;

	void Run(tile::Tile* tile, tile::TileState* ts, MapState* ms) override;
};

}  // namespace module
}  // namespace map
}  // namespace backend
}  // namespace game
