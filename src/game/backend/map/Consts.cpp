#include "game/backend/map/Consts.h"

namespace game {
namespace backend {
namespace map {

namespace {

// A family laid out four cells to a row, 57 pixels apart, from its first
// cell.
constexpr void Family(family_t& family, const unsigned x0, const unsigned y0) {
	for (unsigned v = 0; v < 16; v++) {
		family[v] = { x0 + 57 * (v % 4), y0 + 57 * (v / 4) };
	}
}

constexpr map_constants_t Build() {
	map_constants_t mc = {};
	mc.cell_size = { 56, 56 };
	mc.cell_center = { 28, 28 };
	mc.coastline_source = { 280, 79 };
	mc.water_source = { 280, 136 };
	mc.rocks_and_dunes_sources[0] = { 1, 1 };
	mc.rocks_and_dunes_sources[1] = { 58, 1 };
	mc.rocks_and_dunes_sources[2] = { 115, 1 };
	mc.rocks_and_dunes_sources[3] = { 172, 1 };
	mc.rocks_and_dunes_sources[4] = { 229, 1 };
	mc.arid_source = { 1, 58 };
	Family(mc.moist_variants, 1, 115);
	Family(mc.rainy_variants, 1, 343);
	Family(mc.forest_variants, 526, 6);
	Family(mc.jungle_variants, 526, 259);
	// The sixteenth jungle cell lies apart from the others.
	mc.jungle_variants[15] = { 959, 463 };
	Family(mc.fungus_variants, 280, 516);
	Family(mc.sea_fungus_variants, 508, 516);
	Family(mc.river_variants, 280, 259);
	// Rows 57 pixels apart, but the road rows begin 62 below the last farm
	// row.
	constexpr unsigned kPieceRows[9] = { 219, 276, 333, 395, 452, 509, 566, 623, 680 };
	for (unsigned i = 0; i < 27; i++) {
		mc.terraforming_pieces[i] = { 775 + 57 * (i % 3), kPieceRows[i / 3] };
	}

	mc.sprite_cell_size = { 100, 62 };
	mc.sprite_cell_center = { 50, 25 };
	constexpr cell_t kSprites[40] = {
		{ 1, 253 }, { 102, 253 },  // NutrientBonusSea
		{ 203, 253 }, { 304, 253 },  // NutrientBonusLand
		{ 1, 316 }, { 102, 316 },  // MineralsBonusSea
		{ 203, 316 }, { 304, 316 },  // MineralsBonusLand
		{ 1, 379 }, { 102, 379 },  // EnergyBonusSea
		{ 203, 379 }, { 304, 379 },  // EnergyBonusLand
		{ 822, 253 },  // Uranium
		{ 822, 190 },  // Geothermal
		{ 418, 379 }, { 620, 379 }, { 822, 379 },  // UnityPodSea
		{ 519, 379 }, { 721, 379 }, { 923, 379 },  // UnityPodLand
		{ 607, 190 },  // FarmSea
		{ 923, 453 }, { 923, 516 }, { 923, 579 }, { 923, 642 },  // FarmLand
		{ 506, 127 },  // SolarSea
		{ 607, 127 },  // SolarLand
		{ 506, 64 },  // MineSea
		{ 607, 64 },  // MineLand
		{ 822, 453 }, { 822, 516 }, { 822, 579 }, { 822, 642 },  // SoilEnricher
		{ 506, 253 },  // Condenser
		{ 607, 253 },  // EchelonMirror
		{ 708, 253 },  // ThermalBorehole
		{ 708, 316 },  // Sensor
		{ 506, 316 },  // Bunker
		{ 607, 316 },  // Airbase
		{ 304, 0 },  // Monolith
	};
	for (unsigned i = 0; i < 40; i++) {
		mc.sprite_sources[i] = kSprites[i];
	}

	mc.tile_size = { 1.0f, 1.0f };
	mc.height_offset = 2.0f;
	mc.half_tile_size = { 0.5f, 0.5f };
	mc.slope_limit = 650;
	mc.blend_low = 0.05f;
	mc.blend_high = 0.15f;
	mc.texture_center_jitter = 4.0f;
	mc.vertex_center_jitter = 2.0f;
	mc.elevation_to_height = { -3500.0f, 3500.0f, -2.0f, 2.0f };
	mc.water_depth_clampers[0] = { -2000.0f, 0.0f, 0.6f, 1.3f };
	mc.water_depth_clampers[1] = { -2000.0f, 0.0f, 0.6f, 1.8f };
	mc.water_depth_clampers[2] = { -2000.0f, 0.0f, 0.8f, 1.8f };
	mc.water_depth_clampers[3] = { -2000.0f, 0.0f, 1.0f, 0.5f };
	mc.sea_level_height = mc.elevation_to_height.Clamp(0.0f);
	mc.sprite_height_ratio = 0.8f;
	mc.terrain_position = { 0.0f, 0.0f, 0.0f };
	mc.terrain_angle = { 0.0f, 0.0f, 0.0f };
	mc.underwater_tint = { 0.0f, 0.2f, 0.5f, 1.0f };
	mc.coastline_tint = { 1.0f, 1.0f, 1.0f, 1.0f };
	mc.coastline_alpha = 0.4f;
	mc.coastline_alpha_reduced = mc.coastline_alpha / 1.5f;
	mc.coastline_factor = 0.7f;
	mc.blend_color = { 0.425f, 0.378f, 0.311f, 1.0f };
	mc.blend_parameters = { 0.7f, 6.0f, 0.35f, 0.15f, 4, 0.3f, 2.0f };
	mc.maps_directory = "maps";
	mc.default_map_name = "untitled";
	mc.map_file_extension = ".tvm";
	return mc;
}

}  // namespace

// Constant-initialised, so it is complete before any code runs.
constinit const map_constants_t map_constants = Build();

}  // namespace map
}  // namespace backend
}  // namespace game
