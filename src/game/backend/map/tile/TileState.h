#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/backend/map/tile/Tile.h"
#include "types/Buffer.h"
#include "types/Color.h"
#include "types/Vec2.h"
#include "types/Vec3.h"

namespace types {
namespace texture {
class Texture;
}
}  // namespace types

namespace game {
namespace backend {
namespace map {
namespace tile {

// The four textured layers of a tile, each with its own strip of the terrain
// texture and its own vertices in the render mesh.
enum tile_layer_type_t : uint8_t {
	// The land surface; follows the elevation.
	LAYER_LAND = 0,
	// The water surface with its depth tints; flat at sea level.
	LAYER_WATER_SURFACE = 1,
	// Coastline borders; flat at sea level.
	LAYER_COASTLINE = 2,
	// What lies on the water; its geometry picks water tiles.
	LAYER_WATER_OVERLAY = 3,
	LAYER_MAX = 4,
};

// The drawing data of one tile, filled by the render passes: positions,
// four layers of geometry, the tile's places in the map's meshes, textures
// made for the tile and the sprites on it. Records live by value in the map
// state's vector, which links them to their neighbours; moving one moves
// its textures with it, so records are never copied.
//
// The readers take buffers that may come from files: every item is checked
// by the buffer, counts are bounded by the bytes that remain, and the
// textures are read at their fixed size.
class TileState {
public:
	// Order of the groups below: centre, then the four corners (left = west,
	// top = north, ...).
	struct tile_elevations_t {
		int64_t center = 0;
		int64_t left = 0;
		int64_t top = 0;
		int64_t right = 0;
		int64_t bottom = 0;
		types::Buffer Serialize() const;
		void Unserialize(types::Buffer buffer);
	};
	struct tile_vertices_t {
		types::Vec3 center = {};
		types::Vec3 left = {};
		types::Vec3 top = {};
		types::Vec3 right = {};
		types::Vec3 bottom = {};
		types::Buffer Serialize() const;
		void Unserialize(types::Buffer buffer);
	};
	// Declared with right before top, as the mesh adds them; written and read
	// centre, left, top, right, bottom like every other group.
	struct tile_indices_t {
		uint32_t center = 0;
		uint32_t left = 0;
		uint32_t right = 0;
		uint32_t top = 0;
		uint32_t bottom = 0;
		types::Buffer Serialize() const;
		void Unserialize(types::Buffer buffer);
	};
	// One triangle per quarter of the diamond, each spanning the centre and
	// two corners.
	struct tile_surfaces_t {
		uint32_t left_top = 0;
		uint32_t top_right = 0;
		uint32_t right_bottom = 0;
		uint32_t bottom_left = 0;
		types::Buffer Serialize() const;
		void Unserialize(types::Buffer buffer);
	};
	struct tile_tex_coords_t {
		types::Vec2<float> center = {};
		types::Vec2<float> left = {};
		types::Vec2<float> top = {};
		types::Vec2<float> right = {};
		types::Vec2<float> bottom = {};
		types::Buffer Serialize() const;
		void Unserialize(types::Buffer buffer);
	};
	struct tile_colors_t {
		types::Color center = {};
		types::Color left = {};
		types::Color top = {};
		types::Color right = {};
		types::Color bottom = {};
		types::Buffer Serialize() const;
		void Unserialize(types::Buffer buffer);
	};
	struct tile_layer_t {
		tile_vertices_t coords = {};
		tile_indices_t indices = {};
		tile_surfaces_t surfaces = {};
		tile_tex_coords_t tex_coords = {};
		// Per-vertex tint.
		tile_colors_t colors = {};
		types::Vec2<float> reserved_coord = {};
		bool reserved_flag = false;
		types::Buffer Serialize() const;
		void Unserialize(types::Buffer buffer);
	};
	// A sprite instance placed on the tile; the actor and the instance
	// belong to the map.
	struct tile_sprite_t {
		std::string actor;
		uint64_t instance_id = 0;
		std::string name;
		types::Vec2<unsigned int> tex_coords = {};
	};
	// The tile's cell in one layer strip of the terrain texture, in pixels:
	// centre, top-left and bottom-right.
	struct tex_coord_t {
		float x = 0.0f;
		float y = 0.0f;
		float x1 = 0.0f;
		float y1 = 0.0f;
		float x2 = 0.0f;
		float y2 = 0.0f;
	};
	// The copy of a first-column tile that the render mesh draws a second
	// time right of the map's right edge, so the wrapped map has no seam.
	struct wrap_column_t {
		tile_vertices_t coords = {};
		tile_indices_t indices = {};
		tile_surfaces_t surfaces = {};
	};
	// The tile's vertices in the picking mesh; the positions live in the
	// mesh itself, so coords stays zero.
	struct data_mesh_t {
		tile_vertices_t coords = {};
		tile_indices_t indices = {};
	};

	TileState() = default;
	TileState(const TileState&) = delete;
	TileState& operator=(const TileState&) = delete;
	// Takes the textures; the neighbour links are copied as they are, since
	// the map state links its records again after it moves them.
	TileState(TileState&& other) noexcept;
	TileState& operator=(TileState&&) = delete;
	~TileState();

	TileState* W = nullptr;
	TileState* NW = nullptr;
	TileState* N = nullptr;
	TileState* NE = nullptr;
	TileState* E = nullptr;
	TileState* SE = nullptr;
	TileState* S = nullptr;
	TileState* SW = nullptr;

	types::Vec2<float> coord = {};
	tex_coord_t tex_coord = {};
	tile_elevations_t elevations = {};
	tile_layer_t layers[LAYER_MAX] = {};
	wrap_column_t wrap_column = {};
	data_mesh_t data_mesh = {};
	bool has_water = false;
	bool is_coastline_corner = false;
	// Owned.
	types::texture::Texture* moisture_texture = nullptr;
	// Owned; null on a tile without a river.
	types::texture::Texture* river_texture = nullptr;
	std::vector<tile_sprite_t> sprites = {};

	// As Tile::GetNeighbour: the record itself for D_NONE, std::runtime_error
	// "unknown tile direction: " for values outside the eight directions.
	TileState* GetNeighbour(direction_t direction);
	// std::out_of_range beyond the four layers.
	tile_layer_t& GetLayer(size_t index);

	// Requires the moisture texture, which every processed tile has.
	types::Buffer Serialize() const;
	// Reads the whole form before it changes the record, so a refused
	// buffer leaves it as it was; textures it replaces are freed.
	void Unserialize(types::Buffer buffer);
};

}  // namespace tile
}  // namespace map
}  // namespace backend
}  // namespace game
