#pragma once

#include <cstdint>

#include "osk/Wrappable.h"
#include "util/random/Random.h"

namespace game {
namespace backend {

class Game;

// The one random generator of a running game. Native code draws from its
// util::random::Random operations; scripts draw through its object's
// "get_int" and "get_float", which only the master may do, so that random
// outcomes are decided in one place and a game replays from its state.
//
// It takes no lock: the game module and the script context use it in turn.
class Random : public util::random::Random, public osk::Wrappable {
	TORVIN_CLASS(util::random::Random, "Random")

public:
	// A seed of 0 takes one from the system's random source.
	Random(Game* game, uint32_t seed);

	osk::Value* Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		override;

private:
	// Refuses a draw for a script on an instance that is not the master.
	void CheckMaster(osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) const;

	Game* const m_game;
};

}  // namespace backend
}  // namespace game
