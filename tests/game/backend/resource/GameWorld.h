#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/FrontendRequest.h"
#include "game/backend/Game.h"
#include "game/backend/State.h"
#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/Wrappable.h"
#include "osk/context/GlobalContext.h"
#include "osk/parser/JS.h"
#include "osk/program/Program.h"
#include "osk/runner/Interpreter.h"
#include "osk/value/Object.h"
#include "support/ScriptOutcome.h"
#include "support/ScriptWorld.h"
#include "support/TempDir.h"

namespace test {

// A started game module linked to a game state in a script world, for the
// game's managers and the script objects that need the game: scripts run in
// new global contexts, with or without write access (as an event's apply
// step has it), and the queued frontend requests can be fetched.
class GameWorld {
public:
	GameWorld() {
		world.Run([&]() {
			context = new osk::context::GlobalContext(world.GetOSK(), "");
			world.Keep(context);
			state = new game::backend::State(world.GetSpace(), context, nullptr, m_prefix.Path() + "/");
			world.Keep(state);
			// The engine's own: a second interpreter would take its execution lock
			// in either order with the engine's.
			m_interpreter = static_cast<osk::runner::Interpreter*>(world.GetOSK()->GetRunner());
			world.Keep(m_interpreter);
		});
		game.SetState(state);
		state->SetGame(&game);
		game.Start();
	}
	~GameWorld() {
		game.Stop();
		state->UnsetGame();
	}

	gc::Space* Space() const { return world.GetSpace(); }

	// Runs a script in a new global context holding the given native objects
	// under their names; the value is kept.
	osk::Value* Execute(const std::string& source, const std::map<std::string, osk::Wrappable*>& objects) {
		std::unique_ptr<osk::program::Program> program;
		osk::Value* result = nullptr;
		world.Run([&]() {
			auto* parser = new osk::parser::JS(Space(), "test.js", source, 1);
			world.Keep(parser);
			program.reset(parser->Parse());
			auto* ctx = new osk::context::GlobalContext(world.GetOSK(), "test.js", source);
			world.Keep(ctx);
			osk::ExecutionPointer ep;
			for (const auto& [name, object] : objects) {
				ctx->CreateVariable(name, object->Wrap(Space(), ctx, osk::si_t(), ep), osk::si_t(), ep);
			}
			result = m_interpreter->Execute(ctx, ep, program.get());
			if (result) {
				world.Keep(result);
			}
		});
		m_programs.push_back(std::move(program));
		return result;
	}

	ScriptOutcome Try(const std::string& source, const std::map<std::string, osk::Wrappable*>& objects) {
		ScriptOutcome outcome;
		try {
			const auto* value = Execute(source, objects);
			outcome.value = value ? value->ToString() : "null";
		} catch (const osk::Exception& e) {
			outcome.error_class = e.error_class;
			outcome.reason = e.reason;
		}
		return outcome;
	}
	// The same with write access.
	ScriptOutcome TryRW(const std::string& source, const std::map<std::string, osk::Wrappable*>& objects) {
		ScriptOutcome outcome;
		game.WithRW([&]() { outcome = Try(source, objects); });
		return outcome;
	}

	// Takes every request queued since the last call, in order.
	std::vector<game::FrontendRequest> Fetch() {
		const auto id = game.MT_GetFrontendRequests();
		game.Iterate();
		game::backend::MT_Response response = game.MT_GetResponse(id);
		std::vector<game::FrontendRequest> requests;
		if (response.data.frontend_requests) {
			requests = *response.data.frontend_requests;
		}
		game.DestroyResponse(response);
		return requests;
	}

	// Declared in this order so the game goes before the state and the world.
	ScriptWorld world;

private:
	TempDir m_prefix;
	osk::runner::Interpreter* m_interpreter = nullptr;
	std::vector<std::unique_ptr<osk::program::Program>> m_programs;

public:
	osk::context::GlobalContext* context = nullptr;
	game::backend::State* state = nullptr;
	game::backend::Game game;
};

}  // namespace test
