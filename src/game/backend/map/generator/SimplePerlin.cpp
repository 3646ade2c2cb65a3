#include "game/backend/map/generator/SimplePerlin.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "game/backend/map/tile/Tiles.h"
#include "util/Clamper.h"
#include "util/Perlin.h"
#include "util/random/Random.h"

namespace game {
namespace backend {
namespace map {
namespace generator {

using tile::Tile;
using tile::Tiles;

namespace {

constexpr uint64_t kOctaves = 128;
constexpr uint8_t kNeighbourCount = 8;

std::string SizeText(const Tiles* tiles) {
	return "( " + std::to_string(tiles->GetWidth()) + " x " + std::to_string(tiles->GetHeight()) + " )";
}

}  // namespace

void SimplePerlin::GenerateElevations(Tiles* tiles, const settings::MapSettings*, const cancel_t cancel) {
	Log("Generating elevations " + SizeText(tiles));

	const util::Perlin perlin(m_random->GetUInt(0, 4294967294u));
	const auto noise = [&perlin](const float x, const float y, const float z) {
		return perlin.OctaveNoise(x, y, z, kOctaves);
	};
	util::Clamper<float> elevation_mapper;
	elevation_mapper.SetSrcRange(-2.3f, 1.0f);
	elevation_mapper.SetDstRange(-10000.0f, 10000.0f);
	util::Clamper<float> level_mapper;
	level_mapper.SetSrcRange(-1.0f, 1.0f);
	level_mapper.SetDstRange(1.0f, 3.0f);
	if (IsCanceled(cancel)) {
		return;
	}

	if (!ShuffleAllTiles(tiles, cancel)) {
		return;
	}
	// Corners are shared and each tile writes all four from its own
	// position (left, top, right, bottom), so a corner keeps what the last
	// of its tiles in the shuffled order wrote. Only that value is sampled:
	// walking the list backwards, a tile fills the corners no later tile
	// has filled, taking its own writes in reverse as well (on a grid two
	// tiles wide its left and right are one value). The centres the forward
	// walk would leave behind come from corners still being written and are
	// recomputed by the first smoothing pass before anything reads them.
	const auto elevation = [&](const float x, const float y) {
		return static_cast<int64_t>(elevation_mapper.Clamp(noise(x, y, 0.0f)));
	};
	// No mapped value comes near it.
	constexpr int64_t kUnset = INT64_MIN;
	for (Tile* tile : m_order) {
		for (int64_t* corner : tile->elevation.corners) {
			*corner = kUnset;
		}
		*tile->elevation.center = 0;
	}
	for (auto it = m_order.rbegin(); it != m_order.rend(); ++it) {
		Tile* tile = *it;
		const float x = static_cast<float>(tile->x);
		const float y = static_cast<float>(tile->y);
		auto& e = tile->elevation;
		if (*e.bottom == kUnset) {
			*e.bottom = elevation(x + 0.5f, y + 1.0f);
		}
		if (*e.right == kUnset) {
			*e.right = elevation(x + 1.0f, y + 0.5f);
		}
		if (*e.top == kUnset) {
			*e.top = elevation(x + 0.5f, y);
		}
		if (*e.left == kUnset) {
			*e.left = elevation(x, y + 0.5f);
		}
		if (IsCanceled(cancel)) {
			return;
		}
	}
	for (Tile* tile : m_order) {
		tile->Update();
	}

	const size_t w = tiles->GetWidth();
	const size_t h = tiles->GetHeight();
	Tile* data = tiles->GetVector().data();
	for (size_t y = 0; y < h; y++) {
		Tile* row = data + y * w;
		for (size_t x = y & 1, i = 0; x < w; x += 2, i++) {
			Tile& tile = row[i];
			const float a = m_random->GetFloat(0.0f, 1.0f);
			const float b = m_random->GetFloat(0.0f, 1.0f);
			const float c = m_random->GetFloat(0.0f, 1.0f);
			// Drawn for the fungus sample, whose noise does not read it.
			[[maybe_unused]] const float d = m_random->GetFloat(0.0f, 1.0f);
			const float fx = static_cast<float>(x) + 0.5f;
			const float fy = static_cast<float>(y) + 0.5f;

			// The noise ignores its third coordinate, so the moisture sample
			// is also the fungus sample; it is taken once.
			const float wetness = noise(fx * 0.6f, fy * 0.6f, b * 0.6f);
			tile.moisture = static_cast<uint8_t>(level_mapper.Clamp(std::ceil(wetness)));
			if (tile.moisture == 3 && static_cast<double>(noise(fx * 0.2f, fy * 0.2f, c * 0.2f)) > 0.7) {
				tile.features |= FEATURE_JUNGLE;
			}

			tile.rockiness = static_cast<uint8_t>(level_mapper.Clamp(std::round(noise(fx, fy, a))));
			if (tile.rockiness == 3 && m_random->Chance(3)) {
				tile.rockiness = 2;
			}
			if (m_random->Chance(30)) {
				tile.rockiness = 3;
				for (Tile* neighbour : tile.neighbours) {
					if (m_random->Chance(3) && neighbour->rockiness != 3) {
						neighbour->rockiness = 2;
					}
				}
			}

			if (static_cast<double>(wetness) > 0.4) {
				tile.features |= FEATURE_XENOFUNGUS;
			}
			if (IsCanceled(cancel)) {
				return;
			}
		}
	}

	for (int i = 0; i < 8; i++) {
		SmoothTerrain(tiles, i < 2, true, cancel);
		if (IsCanceled(cancel)) {
			return;
		}
	}
}

void SimplePerlin::GenerateDetails(Tiles* tiles, const settings::MapSettings*, const cancel_t cancel) {
	Log("Generating details " + SizeText(tiles));
	const size_t w = tiles->GetWidth();
	const size_t h = tiles->GetHeight();
	Tile* data = tiles->GetVector().data();
	for (size_t y = 0; y < h; y++) {
		Tile* row = data + y * w;
		for (size_t i = 0; i < w / 2; i++) {
			Tile* tile = row + i;
			if (m_random->Chance(12)) {
				// All three are drawn wherever the river would start.
				const auto turn = static_cast<int8_t>(2 * static_cast<int>(m_random->GetUInt(0, 1)) - 1);
				const auto direction =
					static_cast<uint8_t>(m_random->GetUInt(0, static_cast<uint32_t>(tile->neighbours.size()) - 1));
				const auto length = static_cast<uint8_t>(m_random->GetUInt(8, 16));
				TryGenerateRiver(tiles, tile, length, direction, turn, cancel);
			}
			if (m_random->Chance(24)) {
				tile->bonus = static_cast<uint8_t>(m_random->GetUInt(1, 3));
			}
			if (IsCanceled(cancel)) {
				return;
			}
		}
	}
}

bool SimplePerlin::TryGenerateRiver(Tiles* tiles, Tile* tile, const uint8_t length, const uint8_t direction,
	const int8_t turn, const cancel_t cancel) {
	if ((tile->features & FEATURE_RIVER) || tile->is_water) {
		return false;
	}
	GenerateRiver(tiles, tile, length, direction, turn, cancel);
	return true;
}

bool SimplePerlin::HasRiverNeighbour(const Tile* from, const Tile* tile) {
	for (const Tile* neighbour : tile->neighbours) {
		if (neighbour != from && (neighbour->features & FEATURE_RIVER)) {
			return true;
		}
	}
	return false;
}

bool SimplePerlin::MayEnter(const Tile* from, const Tile* tile) {
	return !HasRiverNeighbour(from, tile) || m_random->Chance(12);
}

void SimplePerlin::GenerateRiver(Tiles* tiles, Tile* tile, const uint8_t length, uint8_t direction, int8_t turn,
	const cancel_t cancel) {
	constexpr uint8_t n = kNeighbourCount;
	if (IsCanceled(cancel)) {
		return;
	}
	tile->features |= FEATURE_RIVER;
	// A length of 0 marks the tile like a length of 1 instead of wrapping
	// around to a long river.
	if (length <= 1) {
		return;
	}
	const auto remaining = static_cast<uint8_t>(length - 1);

	if (m_random->Chance(2)) {
		if (m_random->Chance(2)) {
			direction = direction >= n - 1 ? 0 : static_cast<uint8_t>(direction + 1);
		}
		else {
			direction = direction == 0 ? n - 1 : static_cast<uint8_t>(direction - 1);
		}
	}

	// Odd positions share an edge with the tile; a corner heading bends to
	// the edge beside it and the next bend goes the other way.
	uint8_t position = direction;
	if (direction % 2 == 0) {
		const int p = static_cast<int8_t>(direction + turn);
		position = p < 0 ? n - 1 : p > n - 1 ? 0 : static_cast<uint8_t>(p);
		turn = static_cast<int8_t>(-turn);
	}
	Tile* next = tile->neighbours[position];
	if (MayEnter(tile, next)) {
		TryGenerateRiver(tiles, next, remaining, position, turn, cancel);
	}
	if (IsCanceled(cancel)) {
		return;
	}

	while (m_random->Chance(6)) {
		uint8_t branch_position;
		if (m_random->Chance(2)) {
			branch_position = direction >= n - 2 ? static_cast<uint8_t>(direction + 2 - n) : static_cast<uint8_t>(direction + 2);
		}
		else {
			branch_position = direction <= 1 ? static_cast<uint8_t>(n - 1 - direction) : static_cast<uint8_t>(direction - 2);
		}
		Tile* branch = tile->neighbours[branch_position];
		if (MayEnter(tile, branch)) {
			TryGenerateRiver(tiles, branch, remaining, branch_position, static_cast<int8_t>(-turn), cancel);
		}
		if (IsCanceled(cancel)) {
			return;
		}
	}
}

}  // namespace generator
}  // namespace map
}  // namespace backend
}  // namespace game
