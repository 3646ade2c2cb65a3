/*
 * Paints the land layer of a tile from the bottom up: moisture, blends from neighbours, dunes,
 * rocks, jungle, farms, forest, fungus, river, roads and mag tubes. The order of the steps is the
 * stacking order, so moving one changes what covers what. The moisture textures of the tile and
 * its neighbours must exist beforehand. Water tiles stop after jungle.
 */
#include "game/backend/map/module/LandSurface.h"

#include <stdexcept>

#include "game/backend/map/Consts.h"
#include "game/backend/map/Map.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/TileState.h"
#include "types/texture/Texture.h"
#include "util/random/Random.h"

namespace game {
namespace backend {
namespace map {
namespace module {

using tile::Tile;

namespace {

constexpr uint16_t kRiver = 0x1;
constexpr uint16_t kXenofungus = 0x4;
constexpr uint16_t kJungle = 0x8;
constexpr uint16_t kDunes = 0x4000;

constexpr uint16_t kRoad = 0x1;
constexpr uint16_t kMagTube = 0x2;
constexpr uint16_t kForest = 0x4;
// Two bits tested together: either one brings up the farm picture.
constexpr uint16_t kFarms = 0x8 | 0x10;

// Blend modes of the neighbours, in ring order W, NW, N, NE, E, SE, S, SW.
constexpr uint32_t kBlendModes[8] = {
	0x40064c1, 0x4004441, 0x4004cc1, 0x4004881, 0x40058c1, 0x4005041, 0x40070c1, 0x4006081,
};

}  // namespace

void LandSurface::Run(Tile* tile, tile::TileState* ts, MapState*) {
	const auto& mc = map_constants;
	const uint32_t land = tile::LAYER_LAND;
	m_map->CopyTextureToCurrentTile(land, ts->moisture_texture, 0);

	// Only rainy land beside land that is not rainy blends, both ways.
	const bool rainy = tile->moisture == 3;
	for (size_t i = 0; i < tile->neighbours.size(); i++) {
		const Tile* n = tile->neighbours[i];
		// Equal sides are skipped: moisture 1 beside 2 gets no blend, while 3 beside 2 gets one on
		// both tiles, each taking the other's texture.
		if (n->is_water || (n->moisture == 3) == rainy) {
			continue;
		}
		m_map->CopyTextureToCurrentTile(land, m_map->GetTileState(n)->moisture_texture, kBlendModes[i], 0, 0.72f);
	}

	if (tile->is_water) {
		auto& c = ts->layers[land].colors;
		for (types::Color* color : { &c.center, &c.left, &c.top, &c.right, &c.bottom }) {
			color->Set(mc.underwater_tint);
		}
	}

	if (tile->features & kDunes) {
		m_map->CopyTextureFromPcx(land, mc.rocks_and_dunes_sources[4], 0);
	}

	switch (tile->rockiness) {
		case 0:
		case 1:
			break;
		case 2:
		case 3: {
			// Rotation and picture are drawn in separate statements, which fixes their order in
			// the random sequence.
			const uint8_t rotate = RandomRotate();
			const uint32_t i = m_map->GetRandom()->GetUInt(0, 1);
			const bool rocky = tile->rockiness == 3;
			// Rockiness 2 picks entry 0 or 2 and rockiness 3 entry 1 or 3; entry 4 is the dunes
			// picture.
			m_map->CopyTextureFromPcx(
				land, mc.rocks_and_dunes_sources[(rocky ? 1 : 0) + 2 * i], rocky ? 0x0c000001 : 0x1c000001, rotate);
			break;
		}
		default:
			throw std::runtime_error("invalid rockiness value");
	}

	if (tile->features & kJungle) {
		const auto info = m_map->GetTileTextureInfo(TV_FULL, tile, TG_FEATURE, kJungle);
		m_map->CopyTextureFromPcx(land, mc.jungle_variants[info.texture_variant],
			info.texture_flags | 1, info.rotate);
	}

	if (tile->is_water) {
		return;
	}

	if (tile->terraforming & kFarms) {
		const uint8_t rotate = RandomRotate();
		const uint32_t r = m_map->GetRandom()->GetUInt(0, 2);
		// A tile of moisture 0 (which no generated map has) takes the arid
		// column.
		const unsigned column = tile->moisture > 0 ? tile->moisture - 1u : 0u;
		// Rows are the random pick and columns the moisture: a pick of 2 on moisture 3 gives 2 * 3
		// + 2 = 8, the last entry before the road pieces at 9.
		m_map->CopyTextureFromPcx(land, mc.terraforming_pieces[r * 3 + column], 1, rotate);
	}

	if (tile->terraforming & kForest) {
		const auto info = m_map->GetTileTextureInfo(TV_EDGES, tile, TG_TERRAFORMING, kForest);
		m_map->CopyTextureFromPcx(land, mc.forest_variants[info.texture_variant],
			info.texture_flags | 1, info.rotate);
	}

	if (tile->features & kXenofungus) {
		const auto info = m_map->GetTileTextureInfo(TV_FULL, tile, TG_FEATURE, kXenofungus);
		m_map->CopyTextureFromPcx(land, mc.fungus_variants[info.texture_variant],
			info.texture_flags | 1, info.rotate);
	}

	if (tile->features & kRiver) {
		const auto info = m_map->GetTileTextureInfo(TV_EDGES, tile, TG_FEATURE, kRiver);
		const auto& cell = mc.river_variants[info.texture_variant];
		m_map->CopyTextureFromPcx(land, cell, info.texture_flags | 1, info.rotate);
		// Tiles with has_water also keep the river by itself, apart from the land under it. The
		// texture is made once and painted with the same variant and rotation as the land layer.
		if (ts->has_water) {
			if (!ts->river_texture) {
				ts->river_texture = new types::texture::Texture("RiverOriginal", mc.cell_size.x, mc.cell_size.y, 0);
			}
			m_map->CopyPcxToTexture(ts->river_texture, cell, info.texture_flags | 1, info.rotate);
		}
	}

	// Segments toward NE, E, SE, S, SW, W, NW, N are 1 to 8; 0 stands alone.
	const Tile* const links[8] = { tile->NE, tile->E, tile->SE, tile->S, tile->SW, tile->W, tile->NW, tile->N };
	// Roads come first, so mag tubes lie over them.
	for (const uint16_t bit : { kRoad, kMagTube }) {
		if (!(tile->terraforming & bit)) {
			continue;
		}
		const cell_t* pieces = mc.terraforming_pieces + (bit == kRoad ? 9 : 18);
		bool connected = false;
		for (unsigned q = 1; q <= 8; q++) {
			// One segment is laid per linked neighbour. Roads to E and SW use segments 2 and 5,
			// which are table entries 11 and 14.
			if (links[q - 1]->terraforming & bit) {
				connected = true;
				m_map->CopyTextureFromPcx(land, pieces[q], 1);
			}
		}
		if (!connected) {
			m_map->CopyTextureFromPcx(land, pieces[0], 1);
		}
	}
}

}  // namespace module
}  // namespace map
}  // namespace backend
}  // namespace game
