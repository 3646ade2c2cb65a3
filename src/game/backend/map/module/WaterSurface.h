#pragma once

#include "game/backend/map/module/Module.h"

namespace game {
namespace backend {
namespace map {
namespace module {

// Paints the water surface layer of tiles that show water and tints its
// vertices by depth.
class WaterSurface : public Module {
	TORVIN_CLASS(Module, "WaterSurface")

public:
	using Module::Module;

	void Run(tile::Tile* tile, tile::TileState* ts, MapState* ms) override;
};

}  // namespace module
}  // namespace map
}  // namespace backend
}  // namespace game
