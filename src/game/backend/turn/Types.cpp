/*
 * Fills the table that gives each turn status its text; a status added to the enum needs an entry
 * here.
 */
#include "game/backend/turn/Types.h"

namespace game {
namespace backend {
namespace turn {

const std::unordered_map<turn_status_t, std::string> TURN_STATUS_NAMES = {
	{ TS_PLEASE_WAIT, "please_wait" },
	{ TS_ACTIVE, "active" },
	{ TS_TURN_COMPLETE, "turn_complete" },
	{ TS_WAITING_FOR_PLAYERS, "waiting_for_players" },
};

}  // namespace turn
}  // namespace backend
}  // namespace game
