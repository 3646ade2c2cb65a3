/*
 * Sets only the type; running_animation_id stays 0 until filled in separately.
 */
#include "game/BackendRequest.h"

namespace game {

BackendRequest::BackendRequest(const request_type_t type)
	: type(type) {}

}  // namespace game
