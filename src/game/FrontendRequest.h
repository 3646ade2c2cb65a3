#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/backend/turn/Types.h"
#include "types/Vec3.h"

namespace game {

namespace backend {
namespace map {
namespace tile {
class Tile;
class TileState;
}  // namespace tile
}  // namespace map
namespace faction {
class Faction;
}
}  // namespace backend

// One change the view must make, queued by the game side and applied by the
// frontend in queue order. The data is a union of one field group per type;
// a request owns the strings and vectors its type lists (see the type
// table), copies them deeply and deletes them. Pointers into the game
// (tiles, tile states, factions) are never owned.
class FrontendRequest {
public:
	enum request_type_t : uint32_t {
		FR_NONE = 0,
		FR_QUIT = 1,
		FR_ERROR = 2,
		FR_UPDATE_TILES = 3,
		FR_TURN_STATUS = 4,
		FR_TURN_ADVANCE = 5,
		FR_FACTION_DEFINE = 6,
		FR_SLOT_DEFINE = 7,
		FR_ANIMATION_DEFINE = 8,
		FR_ANIMATION_UNDEFINE = 9,
		FR_ANIMATION_SHOW = 10,
		FR_ANIMATION_ABORT = 11,
		FR_TILE_SELECT = 12,
		FR_UNIT_SELECT = 13,
		FR_BASE_SELECT = 14,
		FR_UNIT_DEFINE = 15,
		FR_UNIT_UNDEFINE = 16,
		FR_UNIT_SPAWN = 17,
		FR_UNIT_DESPAWN = 18,
		FR_UNIT_UPDATE = 19,
		FR_UNIT_MOVE = 20,
		FR_BASE_POP_DEFINE = 21,
		FR_BASE_POP_UNDEFINE = 22,
		FR_BASE_SPAWN = 23,
		FR_BASE_DESPAWN = 24,
		FR_BASE_UPDATE = 25,
		FR_RESOURCE_DEFINE = 26,
		FR_RESOURCE_UNDEFINE = 27,
		FR_NO_RESOURCE_DEFINE = 28,
		FR_NO_RESOURCE_UNDEFINE = 29,
		FR_LOADER_SHOW = 30,
		FR_LOADER_TEXT = 31,
		FR_LOADER_HIDE = 32,
	};

	struct tile_update_t {
		backend::map::tile::Tile* tile;
		const backend::map::tile::TileState* tile_state;
	};
	typedef std::vector<tile_update_t> tile_updates_t;
	// Copies: the request may be handled after the game removed a faction.
	typedef std::vector<backend::faction::Faction> factions_t;
	struct slotdef_t {
		size_t slot_index;
		std::string faction_id;
	};
	typedef std::vector<slotdef_t> slotdefs_t;
	struct pop_t {
		std::string popdef_id;
		uint8_t variant;
		// The form of the definition the pop has (its definition's `form`),
		// which the id may no longer name.
		uint64_t popdef_form = 0;
	};
	typedef std::vector<pop_t> pops_t;

	// Plain values and pointers only: the request's copy and destructor
	// handle what the pointers own.
	union data_t {
		data_t();

		struct {
			std::string* reason;
		} quit;
		struct {
			std::string* what;
			std::string* stacktrace;  // may be null
		} error;
		struct {
			tile_updates_t* tile_updates;
		} update_tiles;
		struct {
			backend::turn::turn_status_t status;
		} turn_status;
		struct {
			size_t turn_id;
		} turn_advance;
		struct {
			factions_t* factions;
		} faction_define;
		struct {
			slotdefs_t* slotdefs;
		} slot_define;
		struct {
			std::string* serialized_animation;
		} animation_define;
		struct {
			std::string* animation_id;
		} animation_undefine;
		struct {
			std::string* animation_id;
			size_t running_animation_id;
			types::Vec3 render_coords;
		} animation_show;
		struct {
			size_t running_animation_id;
		} animation_abort;
		struct {
			size_t tile_x;
			size_t tile_y;
		} tile_select;
		struct {
			size_t unit_id;
		} unit_select;
		struct {
			size_t base_id;
		} base_select;
		struct {
			std::string* serialized_unitdef;
			// What spawns name the definition by.
			uint64_t form;
		} unit_define;
		struct {
			std::string* unitdef_id;
		} unit_undefine;
		struct {
			size_t unit_id;
			std::string* unitdef_id;
			// The unit's definition as one request 15 carried it.
			uint64_t unitdef_form;
			size_t slot_index;
			size_t tile_x;
			size_t tile_y;
			types::Vec3 render_coords;
			float movement;
			uint64_t morale;
			std::string* morale_string;
			float health;
		} unit_spawn;
		struct {
			size_t unit_id;
		} unit_despawn;
		struct {
			size_t unit_id;
			float movement;
			float health;
			size_t tile_x;
			size_t tile_y;
			types::Vec3 render_coords;
		} unit_update;
		struct {
			size_t unit_id;
			size_t running_animation_id;
			size_t dst_tile_x;
			size_t dst_tile_y;
		} unit_move;
		struct {
			std::string* serialized_popdef;
			// What base updates name the definition by.
			uint64_t form;
		} base_pop_define;
		struct {
			std::string* popdef_id;
		} base_pop_undefine;
		struct {
			size_t base_id;
			size_t slot_index;
			size_t tile_x;
			size_t tile_y;
			types::Vec3 render_coords;
			std::string* name;
		} base_spawn;
		struct {
			size_t base_id;
		} base_despawn;
		struct {
			size_t base_id;
			size_t slot_index;
			std::string* faction_id;
			std::string* name;
			pops_t* pops;
		} base_update;
		struct {
			std::string* serialized_resource;
		} resource_define;
		struct {
			std::string* resource_id;
		} resource_undefine;
		struct {
			std::string* serialized_resource;
		} no_resource_define;
		struct {
			std::string* text;
		} loader_show;
		struct {
			std::string* text;
		} loader_text;
	};

	// Every data field zero or null.
	explicit FrontendRequest(request_type_t type);
	FrontendRequest(const FrontendRequest& other);
	FrontendRequest(FrontendRequest&& other) noexcept;
	FrontendRequest& operator=(const FrontendRequest& other);
	FrontendRequest& operator=(FrontendRequest&& other) noexcept;
	virtual ~FrontendRequest();

	request_type_t type;
	data_t data;

private:
	// Replaces every owned pointer by a deep copy of what it points to.
	void CopyOwned();
	void DestroyOwned();
	void Clear();
};

}  // namespace game
