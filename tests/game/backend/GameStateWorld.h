#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/Engine.h"
#include "game/backend/Game.h"
#include "game/backend/Player.h"
#include "game/backend/State.h"
#include "game/backend/slot/Slot.h"
#include "game/backend/slot/Slots.h"
#include "gc/Space.h"
#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/context/GlobalContext.h"
#include "osk/parser/JS.h"
#include "osk/program/Program.h"
#include "osk/runner/Interpreter.h"
#include "support/NullGraphics.h"
#include "support/ScriptOutcome.h"
#include "support/TempDir.h"

namespace test {

// An engine holding a game module linked to a game state with seven seats,
// a player in seat 2, and a script engine whose space and global context the
// state uses. Scripts see the player as "player".
class GameStateWorld {
public:
	GameStateWorld() {
		m_engine = std::make_unique<Engine>(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
			nullptr, nullptr, &m_graphics, nullptr, nullptr, &game);
		m_osk = std::make_unique<osk::OSK>();
		Space()->SetOwnerThread(std::this_thread::get_id());
		Run([&]() {
			// The engine's own: a second interpreter would take its execution lock
			// in either order with the engine's.
			m_interpreter = static_cast<osk::runner::Interpreter*>(m_osk->GetRunner());
			Keep(m_interpreter);
			context = new osk::context::GlobalContext(m_osk.get(), "");
			Keep(context);
			state = new game::backend::State(Space(), context, nullptr, m_prefix.Path() + "/");
			Keep(state);
		});
		state->SetGame(&game);
		game.SetState(state);
		state->slots->Resize(7);
		player = new game::backend::Player("Lal", game::backend::Player::PR_SINGLE, nullptr, "citizen");
		state->AddPlayer(player);
		state->slots->GetSlot(2)->SetPlayer(player, 0, "");
	}

	~GameStateWorld() {
		game.SetState(nullptr);
		for (auto* object : m_kept) {
			m_osk->Unpersist(object);
		}
		m_kept.clear();
		m_osk.reset();
		m_engine.reset();
	}

	gc::Space* Space() const { return m_osk->GetGCSpace(); }
	void Run(const std::function<void()>& f) { Space()->Accumulate(m_osk.get(), f); }
	void Keep(gc::Object* object) {
		m_kept.insert(object);
		m_osk->Persist(object);
	}

	// Runs a script in a new global context holding "player" and the given
	// native objects; the value is kept. With write access the script runs
	// as an event's apply step does.
	osk::Value* Execute(const std::string& source, bool write = false,
		const std::map<std::string, osk::Wrappable*>& objects = {}) {
		std::unique_ptr<osk::program::Program> program;
		osk::Value* result = nullptr;
		const auto run = [&]() {
			Run([&]() {
				auto* parser = new osk::parser::JS(Space(), "state.js", source, 1);
				Keep(parser);
				program.reset(parser->Parse());
				auto* ctx = new osk::context::GlobalContext(m_osk.get(), "state.js", source);
				Keep(ctx);
				osk::ExecutionPointer ep;
				ctx->CreateVariable("player", player->Wrap(Space(), ctx, osk::si_t(), ep), osk::si_t(), ep);
				for (const auto& [name, object] : objects) {
					ctx->CreateVariable(name, object->Wrap(Space(), ctx, osk::si_t(), ep), osk::si_t(), ep);
				}
				result = m_interpreter->Execute(ctx, ep, program.get());
				if (result) {
					Keep(result);
				}
			});
		};
		if (write) {
			game.WithRW(run);
		} else {
			run();
		}
		m_programs.push_back(std::move(program));
		return result;
	}

	ScriptOutcome Try(const std::string& source, bool write = false,
		const std::map<std::string, osk::Wrappable*>& objects = {}) {
		ScriptOutcome outcome;
		try {
			const auto* value = Execute(source, write, objects);
			outcome.value = value ? value->ToString() : "null";
		} catch (const osk::Exception& e) {
			outcome.error_class = e.error_class;
			outcome.reason = e.reason;
		}
		return outcome;
	}

	// The text of an expression's value.
	std::string Eval(const std::string& expression) { return Try("return " + expression + ";").value; }

	game::backend::Game game;
	game::backend::State* state = nullptr;
	game::backend::Player* player = nullptr;
	osk::context::GlobalContext* context = nullptr;

private:
	TempDir m_prefix;
	NullGraphics m_graphics;
	std::unique_ptr<Engine> m_engine;
	std::unique_ptr<osk::OSK> m_osk;
	osk::runner::Interpreter* m_interpreter = nullptr;
	std::unordered_set<gc::Object*> m_kept;
	std::vector<std::unique_ptr<osk::program::Program>> m_programs;
};

}  // namespace test
