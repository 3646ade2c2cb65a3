#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/ScriptWorld.h"
#include "support/TempDir.h"

namespace gc {
class Space;
}
namespace osk {
class ExecutionPointer;
class Value;
struct si_t;
namespace context {
class Context;
class GlobalContext;
}  // namespace context
namespace program {
class Program;
}
namespace builtins {
class Common;
class Conversions;
}  // namespace builtins
}  // namespace osk
namespace game {
namespace backend {
class Game;
class Player;
class State;
}  // namespace backend
}  // namespace game

namespace test {

// A script world with a game state linked to a started game module, both in
// the world's space and global context (as the application links them).
// Script work runs at once on the test's thread, which owns the space.
class TestGame {
public:
	typedef std::function<void(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
		osk::ExecutionPointer& ep)>
		work_t;

	// The state gets the given number of slots; the engine carries the given
	// modules (a texture loader and resources let the game build its map).
	explicit TestGame(size_t slots = 1, const ScriptWorld::Modules& modules = {});
	~TestGame();

	ScriptWorld& World() { return m_world; }
	gc::Space* GetSpace() const;
	osk::context::GlobalContext* GetContext() const { return m_context; }
	game::backend::State* GetState() const { return m_state; }
	game::backend::Game* GetGame() const { return m_game.get(); }

	// Runs f in the world's space and context, with an empty position and
	// stack; RunRW does so with write access, as an apply step has it.
	void Run(const work_t& f);
	void RunRW(const work_t& f);

	// A new player seated in the slot.
	game::backend::Player* Seat(size_t slot, const std::string& name);

	// Runs a script in the one global context, where "game" is the game's
	// object, "t" a plain object whose properties stay from script to script
	// (a script's own variables do not), and the builtins are set; script
	// errors pass on. The result is kept.
	osk::Value* Execute(const std::string& source);

	std::vector<std::string> LogLines() { return m_world.LogLines(); }
	// Whether a log line ends with the text.
	bool Logged(const std::string& text);
	// True when a line holds the text anywhere.
	bool LoggedContaining(const std::string& text);

private:
	TempDir m_prefix;
	std::unique_ptr<osk::builtins::Common> m_common;
	std::unique_ptr<osk::builtins::Conversions> m_conversions;
	// Before the world, whose engine carries it, as the program's does.
	std::unique_ptr<game::backend::Game> m_game;
	ScriptWorld m_world;
	osk::context::GlobalContext* m_context = nullptr;
	game::backend::State* m_state = nullptr;
	std::vector<std::unique_ptr<osk::program::Program>> m_programs;
};

}  // namespace test
