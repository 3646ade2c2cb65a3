// The world snapshot comes from the host: whatever it holds must end in a
// map the game can go on with or in a refusal, never in a crash. A refused
// snapshot leaves the game where it was (not initialised).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/backend/Game.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	static game::backend::Game* game = new game::backend::Game();
	const bool read = game->ReadSnapshot(std::string(reinterpret_cast<const char*>(data), size));
	if (read != (game->GetGameState() == game::backend::Game::GS_INITIALIZED)) {
		std::abort();
	}
	game->ResetGame();
	return 0;
}
