#pragma once

#include "game/backend/map/generator/MapGenerator.h"

namespace game {
namespace backend {
namespace map {
namespace generator {

// The generator of random maps: corner elevations from seeded Perlin noise,
// then moisture, rockiness, jungle and xenofungus from further samples of
// the same noise, smoothing, and in a second pass rivers and resource
// bonuses. The settings are not read.
class SimplePerlin : public MapGenerator {
	TORVIN_CLASS(MapGenerator, "SimplePerlin")

public:
	using MapGenerator::MapGenerator;

	void GenerateElevations(tile::Tiles* tiles, const settings::MapSettings* settings, cancel_t cancel) override;
	void GenerateDetails(tile::Tiles* tiles, const settings::MapSettings* settings, cancel_t cancel) override;

	// Marks the tile and walks on across tile edges for the rest of the
	// length, branching now and then. Direction is a position in the tile's
	// neighbour list, turn +1 or -1 (which way a corner heading bends).
	void GenerateRiver(
		tile::Tiles* tiles, tile::Tile* tile, uint8_t length, uint8_t direction, int8_t turn, cancel_t cancel);
	// Runs GenerateRiver unless the tile already has a river or is water;
	// true when it ran.
	bool TryGenerateRiver(
		tile::Tiles* tiles, tile::Tile* tile, uint8_t length, uint8_t direction, int8_t turn, cancel_t cancel);
	// Whether a neighbour of tile other than from has a river.
	static bool HasRiverNeighbour(const tile::Tile* from, const tile::Tile* tile);

private:
	// A river may enter a tile next to another river only by chance, so
	// rivers seldom merge.
	bool MayEnter(const tile::Tile* from, const tile::Tile* tile);
};

}  // namespace generator
}  // namespace map
}  // namespace backend
}  // namespace game
