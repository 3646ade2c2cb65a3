#pragma once

#include "game/backend/map/module/Module.h"

namespace game {
namespace backend {
namespace map {
namespace module {

// Paints the tile's moisture texture from the arid, moist or rainy cells,
// the latter two chosen by which neighbours are at least as moist.
class LandMoisture : public Module {
	TORVIN_CLASS(Module, "LandMoisture")

public:
	using Module::Module;

	void Run(tile::Tile* tile, tile::TileState* ts, MapState* ms) override;
};

}  // namespace module
}  // namespace map
}  // namespace backend
}  // namespace game
