#pragma once

#include <cstdint>

#include <string_view>

#include "types/Color.h"
#include "types/Vec2.h"
#include "types/Vec3.h"

namespace game {
namespace backend {
namespace map {

// Further tuning values of the noise and blending modes of texture
// compositing, in this order.
struct blend_parameters_t {
	float border_blend;
	float border_noise_amplitude;
	float edge_depth;
	float edge_noise_frequency;
	int32_t edge_noise_octaves;
	float edge_margin;
	float border_threshold;
};

// A linear mapping from a source onto a destination range, limited to the
// destination range (the greater bound taken first), evaluated in single
// precision as util::Clamper does. Kept as plain numbers so the constants
// stay constant-initialised.
struct clamp_t {
	float src_min;
	float src_max;
	float dst_min;
	float dst_max;

	constexpr float Clamp(const float value) const {
		const float d = (dst_max - dst_min) / (src_max - src_min) * (value - src_min);
		const float result = dst_min + d;
		const float low = result > dst_min ? result : dst_min;
		return dst_max < low ? dst_max : low;
	}
};

typedef types::Vec2<unsigned int> cell_t;
// The cells of one texture family, indexed by texture variant: lookups in
// the full table use 0 to 14, lookups in the edges table 0 to 15.
typedef cell_t family_t[16];

// Values the map code shares. Built before any map exists and only read
// afterwards, from any thread. Texture compositing reads its tuning values
// here too, so both sides stay in step.
//
// Cells are top-left pixels: of 56 x 56 terrain cells in texture.pcx (laid
// out 57 pixels apart), or of 100 x 62 sprite cells in ter1.pcx (101 x 63
// apart).
struct map_constants_t {
	// Width and height of a terrain cell, in texture.pcx and in every layer
	// strip of the terrain texture, and the offset of its centre.
	cell_t cell_size;
	cell_t cell_center;
	cell_t coastline_source;
	cell_t water_source;
	// Rockiness 2 takes entry 0 or 2, rockiness 3 entry 1 or 3; dunes 4.
	cell_t rocks_and_dunes_sources[5];
	cell_t arid_source;
	family_t moist_variants;
	family_t rainy_variants;
	family_t forest_variants;
	family_t jungle_variants;
	family_t fungus_variants;
	family_t sea_fungus_variants;
	family_t river_variants;
	// Three cells to a row: farm rows 0 to 2 (one column per moisture from 1
	// on), then road pieces 9 + q and mag-tube pieces 18 + q, where q is 0
	// for a lone piece and 1 to 8 for a link toward NE, E, SE, S, SW, W, NW,
	// N.
	cell_t terraforming_pieces[27];

	// Size of a sprite cell in ter1.pcx and the offset of a sprite's centre
	// in it.
	cell_t sprite_cell_size;
	cell_t sprite_cell_center;
	// The terrain sprites' cells; where a sprite has several, they are
	// alternatives (see SpriteSource).
	cell_t sprite_sources[40];

	// World size of a tile.
	types::Vec2<float> tile_size;
	// Added to every vertex height when the mesh is built.
	float height_offset;
	types::Vec2<float> half_tile_size;
	// Largest difference between two corner elevations of one tile, in
	// normalised elevation units ([-3500, 3500]).
	int64_t slope_limit;
	// Range of the jitter factors of texture compositing.
	float blend_low;
	float blend_high;
	// Range of the random shifts of each layer's texture centre (pixels) and
	// of a land tile's centre vertex.
	float texture_center_jitter;
	float vertex_center_jitter;
	// Vertex height of an elevation.
	clamp_t elevation_to_height;
	// Red, green, blue and alpha of a water-surface vertex by its elevation.
	// The alpha one's destination minimum lies above its maximum, so it gives
	// that maximum at every depth.
	clamp_t water_depth_clampers[4];
	// The height of elevation 0.
	float sea_level_height;
	// A terrain sprite is this much of a tile high.
	float sprite_height_ratio;
	// Where the frontend puts the terrain's scene actor, and how it turns it.
	types::Vec3 terrain_position;
	types::Vec3 terrain_angle;
	// Tints of the land layer of a water tile.
	types::Color::rgba_t underwater_tint;
	// Tints of the coast layers.
	types::Color::rgba_t coastline_tint;
	// Alpha of the copies of the coastline cell, and of the centre tint of a
	// water tile's coastline layer.
	float coastline_alpha;
	float coastline_alpha_reduced;
	// Scales coastline centre alphas around land tips.
	float coastline_factor;
	// Colour of the border band that compositing paints along frayed edges.
	types::Color::rgba_t blend_color;
	blend_parameters_t blend_parameters;

	// Map files: their directory below the current one, the default name and
	// the extension.
	std::string_view maps_directory;
	std::string_view default_map_name;
	std::string_view map_file_extension;
};

extern const map_constants_t map_constants;

// The terrain sprites, in the order of sprite_sources.
enum sprite_source_t : uint8_t {
	SS_NUTRIENT_BONUS_SEA = 0,
	SS_NUTRIENT_BONUS_LAND = 2,
	SS_MINERALS_BONUS_SEA = 4,
	SS_MINERALS_BONUS_LAND = 6,
	SS_ENERGY_BONUS_SEA = 8,
	SS_ENERGY_BONUS_LAND = 10,
	SS_URANIUM = 12,
	SS_GEOTHERMAL = 13,
	SS_UNITY_POD_SEA = 14,
	SS_UNITY_POD_LAND = 17,
	SS_FARM_SEA = 20,
	SS_FARM_LAND = 21,
	SS_SOLAR_SEA = 25,
	SS_SOLAR_LAND = 26,
	SS_MINE_SEA = 27,
	SS_MINE_LAND = 28,
	SS_SOIL_ENRICHER = 29,
	SS_CONDENSER = 33,
	SS_ECHELON_MIRROR = 34,
	SS_THERMAL_BOREHOLE = 35,
	SS_SENSOR = 36,
	SS_BUNKER = 37,
	SS_AIRBASE = 38,
	SS_MONOLITH = 39,
};

// Cell i of a sprite's alternatives.
inline const cell_t& SpriteSource(const sprite_source_t first, const unsigned i = 0) {
	return map_constants.sprite_sources[first + i];
}

}  // namespace map
}  // namespace backend
}  // namespace game
