/*
 * Builds a script world around a started game and a linked state, then lets tests run native work
 * or scripts in its one global context. The constructor makes the context and state inside the
 * world, links state and game both ways, and only then defines the script variables. Run, RunRW
 * and Execute all go through the world's own Run, and objects that must outlive such a call are
 * handed to Keep.
 */
#include "support/TestGame.h"

#include <algorithm>

#include "game/backend/Game.h"
#include "game/backend/Player.h"
#include "game/backend/State.h"
#include "game/backend/slot/Slot.h"
#include "game/backend/slot/Slots.h"
#include "gc/Space.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/Types.h"
#include "osk/builtins/Common.h"
#include "osk/builtins/Conversions.h"
#include "osk/context/GlobalContext.h"
#include "osk/parser/JS.h"
#include "osk/program/Program.h"
#include "osk/runner/Runner.h"
#include "osk/value/Object.h"

namespace test {

namespace {

// Takes the modules by value, so the caller's set stays as it was while the copy carries this
// fixture's game.
ScriptWorld::Modules WithGame(ScriptWorld::Modules modules, game::backend::Game* game) {
	modules.game = game;
	return modules;
}

}  // namespace

TestGame::TestGame(const size_t slots, const ScriptWorld::Modules& modules)
	: m_common(std::make_unique<osk::builtins::Common>())
	, m_conversions(std::make_unique<osk::builtins::Conversions>())
	, m_game(std::make_unique<game::backend::Game>())
	, m_world(WithGame(modules, m_game.get())) {
	// Context and state are allocated in the world's space, and each is kept as soon as it exists,
	// before anything else is made.
	m_world.Run([&]() {
		m_context = new osk::context::GlobalContext(m_world.GetOSK(), "");
		m_world.Keep(m_context);
		m_state = new game::backend::State(m_world.GetSpace(), m_context, nullptr, m_prefix.Path() + "/");
		m_world.Keep(m_state);
	});
	m_state->slots->Resize(slots);
	// Reachable whether or not the state links it, as the application keeps
	// it.
	m_world.Keep(m_game.get());
	m_game->Start();
	m_state->SetGame(m_game.get());
	m_game->SetState(m_state);
	m_world.Run([&]() {
		osk::ExecutionPointer ep;
		m_common->AddToContext(m_world.GetSpace(), m_context, ep);
		m_conversions->AddToContext(m_world.GetSpace(), m_context, ep);
		m_context->CreateVariable(
			"game", m_game->Wrap(m_world.GetSpace(), m_context, osk::si_t(), ep), osk::si_t(), ep);
		m_context->CreateVariable("t", new osk::value::Object(m_world.GetSpace(), m_context, osk::si_t(), ep, {}),
			osk::si_t(), ep);
	});
}

// Undoes the constructor's links: the game stops first, then the state lets go of it. Members are
// destroyed in reverse order of declaration, so the parsed programs go before the world and the
// world before the game.
TestGame::~TestGame() {
	m_game->Stop();
	if (m_state) {
		m_state->UnsetGame();
	}
	// The game goes after the world, whose space may still hold its
	// managers.
	m_world.Forget(m_game.get());
}

gc::Space* TestGame::GetSpace() const {
	return m_world.GetSpace();
}

void TestGame::Run(const work_t& f) {
	m_world.Run([&]() {
		const osk::si_t si;
		osk::ExecutionPointer ep;
		f(m_world.GetSpace(), m_context, si, ep);
	});
}

// The write access is taken inside the world's Run and held just for the call of f.
void TestGame::RunRW(const work_t& f) {
	Run([&](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
		m_game->WithRW([&]() { f(space, ctx, si, ep); });
	});
}

// The slot must be below the count given to the constructor. The player is added to the state
// before the slot refers to it.
game::backend::Player* TestGame::Seat(const size_t slot, const std::string& name) {
	auto* player = new game::backend::Player(name, game::backend::Player::PR_SINGLE, nullptr, "citizen");
	m_state->AddPlayer(player);
	m_state->slots->GetSlot(slot)->SetPlayer(player, 0, "");
	return player;
}

osk::Value* TestGame::Execute(const std::string& source) {
	std::unique_ptr<osk::program::Program> program;
	osk::Value* result = nullptr;
	m_world.Run([&]() {
		auto* parser = new osk::parser::JS(m_world.GetSpace(), "game.js", source, 1);
		m_world.Keep(parser);
		program.reset(parser->Parse());
		osk::ExecutionPointer ep;
		// The engine's own runner: a second one would have an execution lock
		// of its own, taken in either order with the engine's.
		result = m_world.GetOSK()->GetRunner()->Execute(m_context, ep, program.get());
		if (result) {
			m_world.Keep(result);
		}
	});
	// Parsed programs stay until the fixture is destroyed, so what a script leaves in the context
	// can outlast this call. A script that throws never gets here, and its program goes with the
	// local pointer.
	m_programs.push_back(std::move(program));
	return result;
}

bool TestGame::Logged(const std::string& text) {
	const auto lines = m_world.LogLines();
	return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
		// The length test comes first, as the subtraction would wrap around for a line shorter
		// than the text. For "done", the line "turn done" matches at offset 5 and "done." does not
		// match.
		return line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0;
	});
}

bool TestGame::LoggedContaining(const std::string& text) {
	const auto lines = m_world.LogLines();
	return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
		return line.find(text) != std::string::npos;
	});
}

}  // namespace test
