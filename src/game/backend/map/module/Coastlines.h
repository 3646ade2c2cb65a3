#pragma once

#include <cstdint>
#include <memory>

#include "game/backend/map/module/Module.h"

namespace util {
class Perlin;
}

namespace game {
namespace backend {
namespace map {
namespace module {

// The two passes that shape the coast. Each owns a noise source for its
// frayed copies, seeded from the game's generator when the map builds its
// pass lists.
class Coastlines : public Module {
public:
	explicit Coastlines(Map* map);
	~Coastlines() override;

	std::string GetNamespace() const override { return Module::GetNamespace() + "Coastlines::"; }

protected:
	// The quarters of a coastal land tile whose own land is drawn over the
	// water next to it (left 0x2, top 0x4, right 0x8, bottom 0x10).
	static uint32_t LandTipQuarters(const tile::Tile* tile, uint32_t height);

	std::unique_ptr<util::Perlin> m_perlin;
};

// Pulls the land back from the water, tints and paints the coastline layer
// and lets land reach into neighbouring water cells.
class Coastlines1 : public Coastlines {
	TORVIN_CLASS(Coastlines, "Coastlines1")

public:
	using Coastlines::Coastlines;

	void Run(tile::Tile* tile, tile::TileState* ts, MapState* ms) override;
};

// Adjusts the coastline layer's centre alpha by the shape of the coast and
// queues frayed copies of the land beside a water tile into its overlay.
class Coastlines2 : public Coastlines {
	TORVIN_CLASS(Coastlines, "Coastlines2")

public:
	using Coastlines::Coastlines;

	void Run(tile::Tile* tile, tile::TileState* ts, MapState* ms) override;
};

}  // namespace module
}  // namespace map
}  // namespace backend
}  // namespace game
