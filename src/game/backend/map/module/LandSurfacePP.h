#pragma once

#include "game/backend/map/module/Module.h"

namespace game {
namespace backend {
namespace map {
namespace module {

// Once every land layer exists: carries a coastal river on into the water
// next to it.
class LandSurfacePP : public Module {
	TORVIN_CLASS(Module, "LandSurfacePP")

public:
	using Module::Module;

	void Run(tile::Tile* tile, tile::TileState* ts, MapState* ms) override;
};

}  // namespace module
}  // namespace map
}  // namespace backend
}  // namespace game
