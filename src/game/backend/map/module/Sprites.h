#pragma once

#include <string>

#include "game/backend/map/module/Module.h"
#include "types/Vec2.h"

namespace game {
namespace backend {
namespace map {
namespace module {

// Last of the post list: decides which terrain sprites (bonuses,
// improvements, the monolith and the like) stand on a tile, and places one
// instance of the map's shared actor of each. It draws nothing; the
// frontend builds the pictures from the map's tables.
class Sprites : public Module {
	TORVIN_CLASS(Module, "Sprites")

public:
	using Module::Module;

	// Gives up the tile's earlier instances, then places the current ones.
	void Run(tile::Tile* tile, tile::TileState* ts, MapState* ms) override;

	// Places one sprite, standing on the middle of the tile's drawn surface
	// (the overlay of a water tile, the land of a land tile).
	void AddSprite(tile::Tile* tile, tile::TileState* ts, const std::string& name,
		const types::Vec2<unsigned int>& cell, float z_index);
};

}  // namespace module
}  // namespace map
}  // namespace backend
}  // namespace game
