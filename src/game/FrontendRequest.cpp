/*
 * Gives a request value semantics although its data is a raw union that cannot copy or free what
 * it points to. The type says which group is in use, and CopyOwned and DestroyOwned switch on it
 * to reach the owned pointers. Copying duplicates the union first and then replaces those pointers
 * by new objects; moving takes the union as it is and empties the source. The two switches must
 * list the same pointers: one missing from the copy is deleted twice, one missing from the
 * destruction leaks.
 */
#include "game/FrontendRequest.h"

#include <cstring>

#include "game/backend/faction/Faction.h"

namespace game {

namespace {

// Null stays null, so an absent error.stacktrace survives a copy.
template <typename T>
void CopyPointee(T*& pointer) {
	if (pointer) {
		pointer = new T(*pointer);
	}
}

template <typename T>
void DeletePointee(T*& pointer) {
	delete pointer;
	// A second DestroyOwned then finds null, and deleting null does nothing.
	pointer = nullptr;
}

}  // namespace

FrontendRequest::data_t::data_t() {
	// Zeroes the whole union, so the pointers of whichever group the type selects start out null,
	// as CopyPointee and DeletePointee need.
	std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

FrontendRequest::FrontendRequest(const request_type_t type)
	: type(type) {}

FrontendRequest::FrontendRequest(const FrontendRequest& other)
	: type(other.type), data(other.data) {
	// Until this call both requests hold the same pointers.
	CopyOwned();
}

FrontendRequest::FrontendRequest(FrontendRequest&& other) noexcept
	: type(other.type), data(other.data) {
	// Without this, both requests would delete the same objects.
	other.Clear();
}

FrontendRequest& FrontendRequest::operator=(const FrontendRequest& other) {
	if (this != &other) {
		// Copy first, so a failed allocation leaves this request as it was.
		FrontendRequest copy(other);
		*this = std::move(copy);
	}
	return *this;
}

FrontendRequest& FrontendRequest::operator=(FrontendRequest&& other) noexcept {
	if (this != &other) {
		// Must run while type still describes the old data: once an FR_QUIT request became
		// FR_TURN_STATUS, the switch would no longer reach the reason string.
		DestroyOwned();
		type = other.type;
		data = other.data;
		other.Clear();
	}
	return *this;
}

FrontendRequest::~FrontendRequest() {
	DestroyOwned();
}

// Forgets the pointers without deleting them, so their ownership must already have passed to
// another request.
void FrontendRequest::Clear() {
	type = FR_NONE;
	data = data_t();
}

void FrontendRequest::CopyOwned() {
	switch (type) {
		case FR_QUIT:
			CopyPointee(data.quit.reason);
			break;
		case FR_ERROR:
			CopyPointee(data.error.what);
			CopyPointee(data.error.stacktrace);
			break;
		case FR_UPDATE_TILES:
			// The new vector's entries still point at the same tiles and tile states.
			CopyPointee(data.update_tiles.tile_updates);
			break;
		case FR_FACTION_DEFINE:
			CopyPointee(data.faction_define.factions);
			break;
		case FR_SLOT_DEFINE:
			CopyPointee(data.slot_define.slotdefs);
			break;
		case FR_ANIMATION_DEFINE:
			CopyPointee(data.animation_define.serialized_animation);
			break;
		case FR_ANIMATION_UNDEFINE:
			CopyPointee(data.animation_undefine.animation_id);
			break;
		case FR_ANIMATION_SHOW:
			CopyPointee(data.animation_show.animation_id);
			break;
		case FR_UNIT_DEFINE:
			CopyPointee(data.unit_define.serialized_unitdef);
			break;
		case FR_UNIT_UNDEFINE:
			CopyPointee(data.unit_undefine.unitdef_id);
			break;
		case FR_UNIT_SPAWN:
			// Only the two strings need new objects; the ids, coordinates and numbers of the group
			// came over with the union.
			CopyPointee(data.unit_spawn.unitdef_id);
			CopyPointee(data.unit_spawn.morale_string);
			break;
		case FR_BASE_POP_DEFINE:
			CopyPointee(data.base_pop_define.serialized_popdef);
			break;
		case FR_BASE_POP_UNDEFINE:
			CopyPointee(data.base_pop_undefine.popdef_id);
			break;
		case FR_BASE_SPAWN:
			CopyPointee(data.base_spawn.name);
			break;
		case FR_BASE_UPDATE:
			CopyPointee(data.base_update.faction_id);
			CopyPointee(data.base_update.name);
			CopyPointee(data.base_update.pops);
			break;
		case FR_RESOURCE_DEFINE:
			CopyPointee(data.resource_define.serialized_resource);
			break;
		case FR_RESOURCE_UNDEFINE:
			CopyPointee(data.resource_undefine.resource_id);
			break;
		case FR_NO_RESOURCE_DEFINE:
			CopyPointee(data.no_resource_define.serialized_resource);
			break;
		case FR_LOADER_SHOW:
			CopyPointee(data.loader_show.text);
			break;
		case FR_LOADER_TEXT:
			CopyPointee(data.loader_text.text);
			break;
		default:
			// The other types (and any unknown one) own nothing.
			break;
	}
}

// Trusts type to match data: changing type on a filled request would make this delete the wrong
// fields or none.
void FrontendRequest::DestroyOwned() {
	switch (type) {
		case FR_QUIT:
			DeletePointee(data.quit.reason);
			break;
		case FR_ERROR:
			DeletePointee(data.error.what);
			DeletePointee(data.error.stacktrace);
			break;
		case FR_UPDATE_TILES:
			DeletePointee(data.update_tiles.tile_updates);
			break;
		case FR_FACTION_DEFINE:
			DeletePointee(data.faction_define.factions);
			break;
		case FR_SLOT_DEFINE:
			DeletePointee(data.slot_define.slotdefs);
			break;
		case FR_ANIMATION_DEFINE:
			DeletePointee(data.animation_define.serialized_animation);
			break;
		case FR_ANIMATION_UNDEFINE:
			DeletePointee(data.animation_undefine.animation_id);
			break;
		case FR_ANIMATION_SHOW:
			DeletePointee(data.animation_show.animation_id);
			break;
		case FR_UNIT_DEFINE:
			DeletePointee(data.unit_define.serialized_unitdef);
			break;
		case FR_UNIT_UNDEFINE:
			DeletePointee(data.unit_undefine.unitdef_id);
			break;
		case FR_UNIT_SPAWN:
			DeletePointee(data.unit_spawn.unitdef_id);
			DeletePointee(data.unit_spawn.morale_string);
			break;
		case FR_BASE_POP_DEFINE:
			DeletePointee(data.base_pop_define.serialized_popdef);
			break;
		case FR_BASE_POP_UNDEFINE:
			DeletePointee(data.base_pop_undefine.popdef_id);
			break;
		case FR_BASE_SPAWN:
			DeletePointee(data.base_spawn.name);
			break;
		case FR_BASE_UPDATE:
			DeletePointee(data.base_update.faction_id);
			DeletePointee(data.base_update.name);
			DeletePointee(data.base_update.pops);
			break;
		case FR_RESOURCE_DEFINE:
			DeletePointee(data.resource_define.serialized_resource);
			break;
		case FR_RESOURCE_UNDEFINE:
			DeletePointee(data.resource_undefine.resource_id);
			break;
		case FR_NO_RESOURCE_DEFINE:
			DeletePointee(data.no_resource_define.serialized_resource);
			break;
		case FR_LOADER_SHOW:
			DeletePointee(data.loader_show.text);
			break;
		case FR_LOADER_TEXT:
			DeletePointee(data.loader_text.text);
			break;
		default:
			break;
	}
}

}  // namespace game
