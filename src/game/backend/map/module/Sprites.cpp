/*
 * Rebuilds the set of sprites standing on a tile from its bonus, feature and terraforming values.
 * Run first removes the instances recorded in the tile state, then picks sprites by surface kind,
 * and AddSprite registers each one with the map and records it for the next removal. Sprite
 * positions come from the vertex coordinates of the drawn layer, so these must be in place before
 * Run.
 */
#include "game/backend/map/module/Sprites.h"

#include "game/backend/map/Consts.h"
#include "game/backend/map/Map.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/TileState.h"
#include "util/random/Random.h"

namespace game {
namespace backend {
namespace map {
namespace module {

using tile::Tile;
using tile::TileState;

namespace {

// Bits of Tile::features. Values such as 0x10, 0x20 and 0x40 occur again in the terraforming group
// below with other meanings, so a bit must be tested against its own field.
constexpr uint16_t kMonolith = 0x2;
constexpr uint16_t kUranium = 0x10;
constexpr uint16_t kGeothermal = 0x20;
constexpr uint16_t kUnityPod = 0x40;

// Bits of Tile::terraforming.
constexpr uint16_t kFarm = 0x8;
constexpr uint16_t kSoilEnricher = 0x10;
constexpr uint16_t kSolar = 0x20;
constexpr uint16_t kMine = 0x40;
constexpr uint16_t kCondenser = 0x80;
constexpr uint16_t kEchelonMirror = 0x100;
constexpr uint16_t kThermalBorehole = 0x200;
constexpr uint16_t kSensor = 0x400;
constexpr uint16_t kBunker = 0x800;
constexpr uint16_t kAirbase = 0x1000;

// The sprites in drawing order: a sprite's place here sets its depth.
enum order_t : uint8_t {
	// The value also indexes kSprites, so a new entry needs its row at the same place there. Each
	// sea bonus must stay directly after its land bonus, because Run reaches it by adding 1.
	O_GEOTHERMAL,
	O_URANIUM,
	O_NUTRIENT_BONUS_LAND,
	O_NUTRIENT_BONUS_SEA,
	O_ENERGY_BONUS_LAND,
	O_ENERGY_BONUS_SEA,
	O_MINERALS_BONUS_LAND,
	O_MINERALS_BONUS_SEA,
	O_CONDENSER,
	O_FARM_LAND,
	O_FARM_SEA,
	O_SOLAR_LAND,
	O_SOLAR_SEA,
	O_MINE_LAND,
	O_MINE_SEA,
	O_THERMAL_BOREHOLE,
	O_SOIL_ENRICHER,
	O_ECHELON_MIRROR,
	O_MONOLITH,
	O_AIRBASE,
	O_SENSOR,
	O_BUNKER,
	O_UNITY_POD_SEA,
	O_UNITY_POD_LAND,
	O_MAX,
};

struct sprite_t {
	std::string name;
	sprite_source_t source;
	// How many cells one random draw picks from; 1 draws nothing.
	uint32_t choices;
};

// By order_t.
const sprite_t kSprites[O_MAX] = {
	{ "Geothermal", SS_GEOTHERMAL, 1 },
	{ "Uranium", SS_URANIUM, 1 },
	{ "NutrientBonusLand", SS_NUTRIENT_BONUS_LAND, 2 },
	{ "NutrientBonusSea", SS_NUTRIENT_BONUS_SEA, 2 },
	{ "EnergyBonusLand", SS_ENERGY_BONUS_LAND, 2 },
	{ "EnergyBonusSea", SS_ENERGY_BONUS_SEA, 2 },
	{ "MineralsBonusLand", SS_MINERALS_BONUS_LAND, 2 },
	{ "MineralsBonusSea", SS_MINERALS_BONUS_SEA, 2 },
	{ "Condenser", SS_CONDENSER, 1 },
	{ "FarmLand", SS_FARM_LAND, 1 },
	{ "FarmSea", SS_FARM_SEA, 1 },
	{ "SolarLand", SS_SOLAR_LAND, 1 },
	{ "SolarSea", SS_SOLAR_SEA, 1 },
	{ "MineLand", SS_MINE_LAND, 1 },
	{ "MineSea", SS_MINE_SEA, 1 },
	{ "ThermalBorehole", SS_THERMAL_BOREHOLE, 1 },
	{ "SoilEnricher", SS_SOIL_ENRICHER, 1 },
	{ "EchelonMirror", SS_ECHELON_MIRROR, 1 },
	{ "Monolith", SS_MONOLITH, 1 },
	{ "Airbase", SS_AIRBASE, 1 },
	{ "Sensor", SS_SENSOR, 1 },
	{ "Bunker", SS_BUNKER, 1 },
	{ "UnityPodSea", SS_UNITY_POD_SEA, 3 },
	{ "UnityPodLand", SS_UNITY_POD_LAND, 3 },
};

}  // namespace

void Sprites::Run(Tile* tile, TileState* ts, MapState*) {
	// Removal needs both the actor key and the instance id, so it has to come before the records
	// are cleared; otherwise the old instances would stay on the map.
	for (const auto& sprite : ts->sprites) {
		m_map->RemoveSpriteInstance(sprite.actor, sprite.instance_id);
	}
	ts->sprites.clear();

	// Cell `cell` of the sprite, or one drawn at random among its choices.
	const auto place = [this, tile, ts](const order_t order, uint32_t cell = 0) {
		const sprite_t& sprite = kSprites[order];
		// A draw replaces the cell passed in. Farm and soil enricher have one choice, so the
		// moisture given as their cell survives.
		if (sprite.choices > 1) {
			cell = m_map->GetRandom()->GetUInt(0, sprite.choices - 1);
		}
		// Depth follows the enum, not the order of the calls: O_FARM_LAND is 9 and gets 0.018,
		// O_SOLAR_LAND is 11 and gets 0.022, although the solar sprite is placed first.
		AddSprite(tile, ts, sprite.name, SpriteSource(sprite.source, cell), static_cast<float>(order) * 0.002f);
	};
	const auto has_feature = [tile](const uint16_t bit) { return (tile->features & bit) != 0; };
	const auto has_terraforming = [tile](const uint16_t bit) { return (tile->terraforming & bit) != 0; };
	// Nutrient, energy, minerals; the sea sprite follows each land one.
	const auto bonus = [tile, &place](const bool water) {
		static constexpr order_t kBonuses[3] = { O_NUTRIENT_BONUS_LAND, O_ENERGY_BONUS_LAND, O_MINERALS_BONUS_LAND };
		// Zero means no bonus, and other values outside 1 to 3 place nothing. Bonus 2 on water
		// takes O_ENERGY_BONUS_LAND (4) and adds 1, giving O_ENERGY_BONUS_SEA (5).
		if (tile->bonus >= 1 && tile->bonus <= 3) {
			place(static_cast<order_t>(kBonuses[tile->bonus - 1] + (water ? 1 : 0)));
		}
	};

	if (tile->is_water) {
		if (has_feature(kGeothermal)) {
			place(O_GEOTHERMAL);
		}
		bonus(true);
		if (has_terraforming(kFarm)) {
			place(O_FARM_SEA);
		}
		if (has_terraforming(kSolar)) {
			place(O_SOLAR_SEA);
		}
		if (has_terraforming(kMine)) {
			place(O_MINE_SEA);
		}
	}
	else {
		bonus(false);
		if (has_feature(kUranium)) {
			place(O_URANIUM);
		}
		if (has_terraforming(kCondenser)) {
			place(O_CONDENSER);
		}
		if (has_terraforming(kSolar)) {
			place(O_SOLAR_LAND);
		}
		// The main passes have refused any moisture above 3.
		if (has_terraforming(kFarm)) {
			place(O_FARM_LAND, tile->moisture);
		}
		if (has_terraforming(kSoilEnricher)) {
			place(O_SOIL_ENRICHER, tile->moisture);
		}
		if (has_terraforming(kMine)) {
			place(O_MINE_LAND);
		}
		if (has_terraforming(kEchelonMirror)) {
			place(O_ECHELON_MIRROR);
		}
		if (has_terraforming(kThermalBorehole)) {
			place(O_THERMAL_BOREHOLE);
		}
		if (has_terraforming(kAirbase)) {
			place(O_AIRBASE);
		}
	}

	if (has_feature(kMonolith)) {
		place(O_MONOLITH);
	}
	if (has_terraforming(kSensor)) {
		place(O_SENSOR);
	}

	if (!tile->is_water) {
		if (has_terraforming(kBunker)) {
			place(O_BUNKER);
		}
		if (has_feature(kUnityPod)) {
			place(O_UNITY_POD_LAND);
		}
	}
	else if (has_feature(kUnityPod)) {
		place(O_UNITY_POD_SEA);
	}
}

void Sprites::AddSprite(Tile* tile, TileState* ts, const std::string& name, const types::Vec2<unsigned int>& cell,
	const float z_index) {
	// The depth is part of what selects the actor, along with name and cell.
	const std::string key = m_map->GetTerrainSpriteActor(name, cell, z_index);
	const auto& v = ts->layers[tile->is_water ? tile::LAYER_WATER_OVERLAY : tile::LAYER_LAND].coords;
	// The middle of the four corners; y is negated for the frontend's scene.
	const types::Vec3 position = {
		(v.left.x + v.right.x) * 0.5f,
		-((v.top.y + v.bottom.y) * 0.5f),
		(v.left.z + v.top.z + v.right.z + v.bottom.z) * 0.25f,
	};
	const uint64_t id = m_map->AddSpriteInstance(key, position);
	// The key and id kept here are what the next Run uses to take the instance away again.
	ts->sprites.push_back({ key, id, name, cell });
}

}  // namespace module
}  // namespace map
}  // namespace backend
}  // namespace game
