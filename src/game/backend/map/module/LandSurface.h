#pragma once

#include "game/backend/map/module/Module.h"

namespace game {
namespace backend {
namespace map {
namespace module {

// Paints the land layer: the moisture texture, blends of rainy and
// non-rainy neighbours, dunes, rocks and jungle, and on land tiles farms,
// forest, fungus, rivers, roads and mag tubes.
class LandSurface : public Module {
	TORVIN_CLASS(Module, "LandSurface")

public:
	using Module::Module;

	void Run(tile::Tile* tile, tile::TileState* ts, MapState* ms) override;
};

}  // namespace module
}  // namespace map
}  // namespace backend
}  // namespace game
