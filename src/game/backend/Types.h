#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace types {
namespace texture {
class Texture;
}
namespace mesh {
class Render;
class Data;
}  // namespace mesh
}  // namespace types

namespace game {

class FrontendRequest;
class BackendRequest;

namespace backend {

namespace map {
struct sprite_actor_t;
struct sprite_instance_t;
namespace tile {
class Tile;
class TileState;
template <typename T>
class Records;
}  // namespace tile
}  // namespace map

// The kinds of request the main thread sends to the game module.
enum op_t : uint32_t {
	OP_NONE = 0,
	OP_PING = 1,
	OP_INIT = 2,
	OP_GET_MAP_DATA = 3,
	OP_RESET = 4,
	OP_SAVE_MAP = 5,
	OP_GET_FRONTEND_REQUESTS = 6,
	OP_SEND_BACKEND_REQUESTS = 7,
	OP_ADD_EVENT = 8,
};

enum result_t : uint32_t {
	R_NONE = 0,  // not processed yet: what a zeroed response reads as
	R_SUCCESS = 1,
	R_CANCELED = 2,
	R_ERROR = 3,
	R_PENDING = 4,  // OP_GET_MAP_DATA only: ask again later
};

// What the frontend needs to build the map view. The texture and the two
// meshes pass to the receiver with the record; the tables stay the map's,
// which a reset or a new map may delete at any time: they are read only
// inside Game::ReadMapTables.
struct map_data_t {
	size_t map_width = 0;
	size_t map_height = 0;
	types::texture::Texture* terrain_texture = nullptr;
	types::mesh::Render* terrain_mesh = nullptr;
	types::mesh::Data* terrain_data_mesh = nullptr;
	const std::unordered_map<std::string, map::sprite_actor_t>* sprite_actors = nullptr;
	const std::unordered_map<size_t, map::sprite_instance_t>* sprite_instances = nullptr;
	// Instance id -> actor key of the instances the map has given up, which
	// sprite_instances still holds.
	const std::unordered_map<size_t, std::string>* sprite_instances_to_remove = nullptr;
	map::tile::Records<map::tile::Tile>* tiles = nullptr;
	map::tile::Records<map::tile::TileState>* tile_states = nullptr;
	// Which of the game's maps the tables belong to.
	uint64_t map_serial = 0;
};

// A request of the main thread. Its data belongs to the request and is
// released by the game module's DestroyRequest.
struct MT_Request {
	op_t op = OP_NONE;
	union {
		void* ptr = nullptr;
		std::string* path;  // OP_SAVE_MAP
		std::vector<BackendRequest>* backend_requests;  // OP_SEND_BACKEND_REQUESTS
	} data;
};

// The game module's answer. Its data belongs to the response and is
// released by the game module's DestroyResponse: on success the op's data,
// on error the error text.
struct MT_Response {
	op_t op = OP_NONE;
	result_t result = R_NONE;
	union {
		void* ptr = nullptr;
		size_t slot_num;  // OP_INIT
		map_data_t* map_data;  // OP_GET_MAP_DATA
		std::string* path;  // OP_SAVE_MAP
		std::vector<FrontendRequest>* frontend_requests;  // OP_GET_FRONTEND_REQUESTS, null when none
		std::string* error_text;  // R_ERROR; null for OP_SEND_BACKEND_REQUESTS
	} data;
};

}  // namespace backend
}  // namespace game
