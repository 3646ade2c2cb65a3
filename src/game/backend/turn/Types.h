#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace game {
namespace backend {
namespace turn {

// The own player's turn status as the view and the scripts see it.
enum turn_status_t : uint32_t {
	TS_PLEASE_WAIT = 1,
	TS_ACTIVE = 2,
	TS_TURN_COMPLETE = 3,
	TS_WAITING_FOR_PLAYERS = 4,
};

// The script names of the statuses ("please_wait", "active", ...).
extern const std::unordered_map<turn_status_t, std::string> TURN_STATUS_NAMES;

}  // namespace turn
}  // namespace backend
}  // namespace game
