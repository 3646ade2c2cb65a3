/*
 * Steps a game by hand until a request is answered; the caller gets that response undestroyed and
 * has to pass it to DestroyResponse.
 */
#include "support/Answer.h"

#include "game/backend/Game.h"

namespace test {

game::backend::MT_Response Answer(game::backend::Game* game, uint64_t id, const std::function<void()>& between) {
	for (int i = 0; i < 50; i++) {
		game->Iterate();
		if (between) {
			between();
		}
		game::backend::MT_Response response = game->MT_GetResponse(id);
		if (response.result == game::backend::R_PENDING) {
			// The new request has its own id, which later loops must ask for.
			game->DestroyResponse(response);
			id = game->MT_GetMapData();
			continue;
		}
		if (response.result != game::backend::R_NONE) {
			return response;
		}
	}
	return game::backend::MT_Response{};
}

}  // namespace test
