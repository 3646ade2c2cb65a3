#pragma once

#include "game/backend/map/Map.h"
#include "types/mesh/Data.h"
#include "types/mesh/Render.h"
#include "types/texture/Texture.h"

namespace fuzz {

// What the game core does with the render data it takes over from a map.
inline void ReleaseTerrain(game::backend::map::Map& map) {
	delete map.GetTerrainTexture();
	delete map.GetTerrainMesh();
	delete map.GetTerrainDataMesh();
	map.ReleaseTerrainObjects();
}

}  // namespace fuzz
