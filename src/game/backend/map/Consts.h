#pragma once

#include <cstdint>

#include <string_view>

#include "types/Color.h"
#include "types/Vec2.h"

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

	float Clamp(const float value) const {
		const float d = (dst_max - dst_min) / (src_max - src_min) * (value - src_min);
		const float result = dst_min + d;
		const float low = result > dst_min ? result : dst_min;
		return dst_max < low ? dst_max : low;
	}
};

// Values the map code shares. Built before any map exists and only read
// afterwards, from any thread. Texture compositing reads its tuning values
// here too, so both sides stay in step.
struct map_constants_t {
	// Range of the jitter factors of texture compositing.
	float blend_low;
	float blend_high;
	// Colour of the border band that compositing paints along frayed edges.
	types::Color::rgba_t blend_color;
	blend_parameters_t blend_parameters;
	// Largest difference between two corner elevations of one tile, in
	// normalised elevation units ([-3500, 3500]).
	int64_t slope_limit;

	// Width and height of a terrain cell, in texture.pcx and in every layer
	// strip of the terrain texture, and the offset of its centre.
	types::Vec2<unsigned int> cell_size;
	types::Vec2<unsigned int> cell_center;
	// World size of a tile and of half a tile.
	types::Vec2<float> tile_size;
	types::Vec2<float> half_tile_size;
	// Added to every vertex height when the mesh is built.
	float height_offset;
	// Range of the random shifts of each layer's texture centre (pixels) and
	// of a land tile's centre vertex.
	float texture_center_jitter;
	float vertex_center_jitter;
	// Vertex height of an elevation, and the height of the sea surface (the
	// height of elevation 0).
	clamp_t elevation_to_height;
	float sea_level_height;
	// Cells of texture.pcx (top-left pixels). A family lays its variants out
	// four to a row, 57 pixels apart (see Variant).
	types::Vec2<unsigned int> water_source;
	types::Vec2<unsigned int> coastline_source;
	types::Vec2<unsigned int> arid_source;
	types::Vec2<unsigned int> dunes_source;
	// Rockiness 2 takes entry 0 or 2, rockiness 3 entry 1 or 3.
	types::Vec2<unsigned int> rocks_sources[4];
	types::Vec2<unsigned int> moist_variants;
	types::Vec2<unsigned int> rainy_variants;
	types::Vec2<unsigned int> forest_variants;
	types::Vec2<unsigned int> jungle_variants;
	types::Vec2<unsigned int> fungus_variants;
	types::Vec2<unsigned int> sea_fungus_variants;
	types::Vec2<unsigned int> river_variants;
	// Farm rows (one column per moisture), then roads and mag tubes, three
	// cells to a row.
	types::Vec2<unsigned int> farm_cells;
	types::Vec2<unsigned int> road_segments;
	types::Vec2<unsigned int> mag_tube_segments;
	// Tints of the land layer of a water tile.
	types::Color::rgba_t underwater_tint;

	// The cell of variant v of a family that starts at origin.
	static constexpr types::Vec2<unsigned int> Variant(const types::Vec2<unsigned int>& origin, unsigned v) {
		return { origin.x + 57 * (v % 4), origin.y + 57 * (v / 4) };
	}
	// Cell q of a three-column block that starts at origin.
	static constexpr types::Vec2<unsigned int> Segment(const types::Vec2<unsigned int>& origin, unsigned q) {
		return { origin.x + 57 * (q % 3), origin.y + 57 * (q / 3) };
	}

	// Map files: their directory below the current one, the default name and
	// the extension.
	std::string_view maps_directory;
	std::string_view default_map_name;
	std::string_view map_file_extension;
};

extern const map_constants_t map_constants;

}  // namespace map
}  // namespace backend
}  // namespace game
