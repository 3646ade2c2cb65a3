#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "common/Mutex.h"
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
// While a game is set up, the game thread draws (factions, map) while the
// script context may run game scripts on another thread, so both hold the
// generator: the game thread for each run of native draws, the script
// members for each draw.
class Random : public util::random::Random, public osk::Wrappable {
	TORVIN_CLASS(util::random::Random, "Random")

public:
	// Holds the generator for the draws made meanwhile; re-entrant on the
	// holding thread.
	class Hold {
	public:
		explicit Hold(Random* random);
		~Hold();
		Hold(const Hold&) = delete;
		Hold& operator=(const Hold&) = delete;

	private:
		Random* const m_random;
		bool m_taken = false;
	};

	// A seed of 0 takes one from the system's random source.
	Random(Game* game, uint32_t seed);
	~Random() override;

	osk::Value* Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep)
		override;

private:
	// Refuses a draw for a script on an instance that is not the master.
	void CheckMaster(osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) const;

	Game* const m_game;
	common::Mutex m_mutex;
	std::atomic<std::thread::id> m_holder{};
	// The members reach the generator through this, so one that a script
	// kept after the generator went fails with a script error.
	const std::shared_ptr<osk::Wrappable*> m_self;
};

}  // namespace backend
}  // namespace game
