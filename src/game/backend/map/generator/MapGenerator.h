#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/Class.h"

namespace util {
namespace random {
class Random;
}
}  // namespace util

namespace game {
namespace backend {
namespace settings {
class MapSettings;
}
namespace map {
namespace tile {
class Tile;
class Tiles;
}  // namespace tile

namespace generator {

// Base of the map generators: the two passes a concrete generator supplies
// and the whole-grid operations that shape its result. Every random decision
// comes from the one generator given at construction, in a fixed order, so a
// seed and the settings give the same map every time. Every operation polls
// the cancel flag (which may be null) after each tile and returns at once
// when it is raised, leaving the grid partly changed for the caller to drop.
class MapGenerator : public common::Class {
	TORVIN_CLASS(common::Class, "MapGenerator")

public:
	// Read from another thread, which raises it to stop long work.
	using cancel_t = const std::atomic<bool>*;
	// Shows a progress text while generation runs.
	using loader_text_t = std::function<void(const std::string&)>;

	// Feature bits of a tile that the generators set or read.
	static constexpr uint16_t FEATURE_RIVER = 0x1;
	static constexpr uint16_t FEATURE_XENOFUNGUS = 0x4;
	static constexpr uint16_t FEATURE_JUNGLE = 0x8;

	struct elevations_range_t {
		int64_t min;
		int64_t max;
	};

	// Neither is owned; both must outlive the generator.
	explicit MapGenerator(util::random::Random& random, loader_text_t loader_text = {});
	~MapGenerator() override;

	// The whole run: elevations, their range, the land share (regenerating
	// when it cannot be reached; std::runtime_error after 51 attempts),
	// erosion, details, fungus and moisture. Returns early when cancelled;
	// the caller looks at the flag.
	void Generate(tile::Tiles* tiles, const settings::MapSettings* settings, cancel_t cancel);

	virtual void GenerateElevations(tile::Tiles* tiles, const settings::MapSettings* settings, cancel_t cancel) = 0;
	virtual void GenerateDetails(tile::Tiles* tiles, const settings::MapSettings* settings, cancel_t cancel) = 0;

	// One smoothing pass over land tiles, water tiles or both.
	void SmoothTerrain(tile::Tiles* tiles, bool smooth_land, bool smooth_water, cancel_t cancel);
	// Share of tiles whose centre lies above -shift.
	float GetLandAmount(tile::Tiles* tiles, int64_t shift, cancel_t cancel);
	float GetFungusAmount(tile::Tiles* tiles, cancel_t cancel);
	// Moist tiles count half, rainy tiles fully; other values throw.
	float GetMoistureAmount(tile::Tiles* tiles, cancel_t cancel);
	// Jungle grows only on rainy tiles.
	void FixImpossibleTiles(tile::Tiles* tiles, cancel_t cancel);
	// All tiles, shuffled once; empty (and nothing drawn) when cancelled.
	std::vector<tile::Tile*> GetTilesInRandomOrder(tile::Tiles* tiles, cancel_t cancel);
	void RaiseAllTilesBy(tile::Tiles* tiles, int64_t amount, cancel_t cancel);
	void SetLandAmount(tile::Tiles* tiles, float amount, cancel_t cancel);
	void MultiplyAllTilesBy(tile::Tiles* tiles, float factor, cancel_t cancel);
	// Extremes of all corners, always with min <= 0 <= max.
	elevations_range_t GetElevationsRange(tile::Tiles* tiles, cancel_t cancel);
	void FixExtremeSlopes(tile::Tiles* tiles, int64_t max_difference, cancel_t cancel);
	void FixExtremeSlopesInCurrentRange(tile::Tiles* tiles, cancel_t cancel);
	// Onto [-3500, 3500].
	void NormalizeElevationsRange(tile::Tiles* tiles, cancel_t cancel);
	void SetFungusAmount(tile::Tiles* tiles, float amount, cancel_t cancel);
	void SetMoistureAmount(tile::Tiles* tiles, float amount, cancel_t cancel);

protected:
	static bool IsCanceled(const cancel_t cancel) { return cancel && cancel->load(std::memory_order_relaxed); }
	void SetLoaderText(const std::string& text) const;
	// Fills m_order with all tiles and shuffles it; false when cancelled
	// (then nothing is drawn).
	bool ShuffleAllTiles(tile::Tiles* tiles, cancel_t cancel);

	util::random::Random* const m_random;
	const loader_text_t m_loader_text;

	// Reused between calls so repeated operations do not reallocate it.
	std::vector<tile::Tile*> m_order;

private:
	// Adds amount to the edge values no tile owns.
	static bool RaiseEdges(tile::Tiles* tiles, int64_t amount, cancel_t cancel);
	static bool UpdateAll(tile::Tiles* tiles, cancel_t cancel);
};

}  // namespace generator
}  // namespace map
}  // namespace backend
}  // namespace game
