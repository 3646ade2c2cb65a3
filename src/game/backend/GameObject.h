#pragma once

namespace game {
namespace backend {

class Game;

// An object that belongs to the running game (a tile, a base's pop). It does
// not own the game.
class GameObject {
public:
	explicit GameObject(Game* game)
		: m_game(game) {}

protected:
	Game* m_game;
};

}  // namespace backend
}  // namespace game
