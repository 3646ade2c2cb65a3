#pragma once

#include <cstdint>

#include "types/Color.h"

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
};

extern const map_constants_t map_constants;

}  // namespace map
}  // namespace backend
}  // namespace game
