#pragma once

#include <cstdint>

#include "common/Class.h"

namespace game {
namespace backend {
namespace map {

class Map;
class MapState;

namespace tile {
class Tile;
class TileState;
}  // namespace tile

namespace module {

// One render pass: turns one tile at a time into drawing data. The map owns
// its passes in ordered groups and runs each group over every tile before
// the next starts, so a pass may read what earlier groups wrote into
// neighbouring tiles. A pass keeps no per-tile state between calls.
class Module : public common::Class {
public:
	explicit Module(Map* map);
	~Module() override;

	std::string GetNamespace() const override { return common::Class::GetNamespace() + "Module::"; }

	virtual void Run(tile::Tile* tile, tile::TileState* ts, MapState* ms) = 0;

protected:
	// A random rotation in quarter turns (0 to 3) for a texture copy.
	uint8_t RandomRotate() const;

	Map* const m_map;
};

}  // namespace module
}  // namespace map
}  // namespace backend
}  // namespace game
