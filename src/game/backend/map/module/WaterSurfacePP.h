#pragma once

#include "game/backend/map/module/Module.h"

namespace game {
namespace backend {
namespace map {
namespace module {

// Once every land layer exists: paints fungus on the water.
class WaterSurfacePP : public Module {
	TORVIN_CLASS(Module, "WaterSurfacePP")

public:
	using Module::Module;

	void Run(tile::Tile* tile, tile::TileState* ts, MapState* ms) override;
};

}  // namespace module
}  // namespace map
}  // namespace backend
}  // namespace game
