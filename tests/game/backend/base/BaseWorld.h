#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/Engine.h"
#include "game/backend/Game.h"
#include "game/backend/Player.h"
#include "game/backend/State.h"
#include "game/backend/base/BaseManager.h"
#include "game/backend/base/production/Production.h"
#include "game/backend/faction/Faction.h"
#include "game/backend/map/Map.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/slot/Slot.h"
#include "game/backend/slot/Slots.h"
#include "gc/Space.h"
#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/builtins/Common.h"
#include "osk/context/GlobalContext.h"
#include "osk/parser/JS.h"
#include "osk/program/Program.h"
#include "osk/runner/Interpreter.h"
#include "osk/value/Array.h"
#include "osk/value/Object.h"
#include "support/NullGraphics.h"
#include "support/ScriptOutcome.h"
#include "support/SmallMap.h"
#include "support/TempDir.h"

namespace test {

// A game module with a linked state and a base manager, one seat with a
// player of a faction, and a small initialised map (8 by 4 land tiles). Scripts see the manager as
// "bm", the player as "player" and the tiles as "tiles" (x, y = 2 * i + y % 2, i).
class BaseWorld {
public:
	// Exposes the request handling, so tests fetch the frontend queue at once.
	class TestGame : public game::backend::Game {
	public:
		std::vector<game::FrontendRequest> TakeFrontendRequests() {
			game::backend::MT_Request request;
			request.op = game::backend::OP_GET_FRONTEND_REQUESTS;
			std::atomic<bool> canceled{ false };
			game::backend::MT_Response response = ProcessRequest(request, canceled);
			std::vector<game::FrontendRequest> result;
			if (response.data.frontend_requests) {
				result = *response.data.frontend_requests;
			}
			DestroyResponse(response);
			return result;
		}
	};

	BaseWorld()
		: m_engine(std::make_unique<Engine>(nullptr, nullptr, m_small_map.GetResourceManager(), nullptr,
			  m_small_map.GetTextureLoader(), nullptr, nullptr, nullptr, nullptr, &m_graphics, nullptr, nullptr,
			  &game)) {
		m_engine->AddLogListener(this, [this](const std::string& line) { log.push_back(line); });
		m_osk = std::make_unique<osk::OSK>();
		Run([&]() {
			m_interpreter = new osk::runner::Interpreter(Space());
			Keep(m_interpreter);
			m_context = new osk::context::GlobalContext(m_osk.get(), "");
			Keep(m_context);
			state = new game::backend::State(Space(), m_context, nullptr, m_prefix.Path() + "/");
			Keep(state);
		});
		game.SetState(state);
		game.Start();
		faction.id = "gaians";
		faction.base_names.land = { "A", "B" };
		faction.base_names.water = { "Sea" };
		state->slots->Resize(2);
		player = new game::backend::Player("Lady", game::backend::Player::PR_SINGLE, &faction, "citizen");
		state->AddPlayer(player);
		state->slots->GetSlot(0)->SetPlayer(player, 0, "");
		map = m_small_map.Build(&game, 8, 4);
		Run([&]() {
			bm = new game::backend::base::BaseManager(&game);
			Keep(bm);
		});
		game.SetBM(bm);
		// The loader texts of the map's initialisation.
		game.TakeFrontendRequests();
	}

	~BaseWorld() {
		// The bases leave their slots and tiles while both still exist; the
		// collector takes the manager and the state in any order.
		bm->ClearHandlers();
		Run([&]() {
			osk::ExecutionPointer ep;
			while (!bm->GetBases().empty()) {
				bm->DespawnBase(Space(), m_context, osk::si_t(), ep, bm->GetBases().begin()->first);
			}
		});
		game.SetBM(nullptr);
		auto& choices =
			const_cast<game::backend::slot::Slot::production_choices_t&>(state->slots->GetSlot(0)->GetProductionChoices());
		for (auto* choice : m_choices) {
			choices.erase(choice->id);
			delete choice;
		}
		game.SetState(nullptr);
		game.Stop();
		for (auto* object : m_kept) {
			m_osk->Unpersist(object);
		}
		m_kept.clear();
		m_osk.reset();
		m_small_map.Release();
		m_engine.reset();
	}

	// Puts a choice into the player's seat, and takes it out again at the
	// end, so the test owns it whatever the seat does with its own.
	void AddChoice(game::backend::base::production::Production* choice) {
		const_cast<game::backend::slot::Slot::production_choices_t&>(
			state->slots->GetSlot(0)->GetProductionChoices())[choice->id] = choice;
		m_choices.push_back(choice);
	}

	gc::Space* Space() const { return m_osk->GetGCSpace(); }
	osk::context::GlobalContext* Context() const { return m_context; }
	void Run(const std::function<void()>& f) { Space()->Accumulate(m_osk.get(), f); }
	void Keep(gc::Object* object) {
		m_kept.insert(object);
		m_osk->Persist(object);
	}
	game::backend::map::tile::Tile* Tile(size_t i, size_t y = 0) { return map->GetTile(2 * i + y % 2, y); }

	// Runs a script with "bm", "player" and "tiles"; with write access when asked.
	osk::Value* Execute(const std::string& source, bool rw = false) {
		std::unique_ptr<osk::program::Program> program;
		osk::Value* result = nullptr;
		const auto run = [&]() {
			Run([&]() {
				auto* parser = new osk::parser::JS(Space(), "bases.js", source, 1);
				Keep(parser);
				program.reset(parser->Parse());
				// Kept even when the script fails: its functions may stay
				// registered as handlers.
				m_programs.push_back(std::move(program));
				auto* context = new osk::context::GlobalContext(m_osk.get(), "bases.js", source);
				Keep(context);
				osk::ExecutionPointer ep;
				m_common.AddToContext(Space(), context, ep);
				const osk::si_t si;
				context->CreateVariable("bm", bm->Wrap(Space(), context, si, ep), si, ep);
				context->CreateVariable("player", player->Wrap(Space(), context, si, ep), si, ep);
				std::vector<osk::Value*> row;
				for (size_t i = 0; i < 4; i++) {
					row.push_back(Tile(i)->Wrap(Space(), context, si, ep));
				}
				row.push_back(Tile(0, 1)->Wrap(Space(), context, si, ep));
				context->CreateVariable("tiles", new osk::value::Array(Space(), std::move(row)), si, ep);
				for (const auto& [name, value] : values) {
					context->CreateVariable(name, value, si, ep);
				}
				result = m_interpreter->Execute(context, ep, m_programs.back().get());
				if (result) {
					Keep(result);
				}
			});
		};
		if (rw) {
			game.WithRW(run);
		} else {
			run();
		}
		return result;
	}

	ScriptOutcome Try(const std::string& source, bool rw = true) {
		ScriptOutcome outcome;
		try {
			const auto* value = Execute(source, rw);
			outcome.value = value ? value->ToString() : "null";
		} catch (const osk::Exception& e) {
			outcome.error_class = e.error_class;
			outcome.reason = e.reason;
		}
		return outcome;
	}

	std::vector<std::string> log;
	// Further script values the scripts see under their names.
	std::map<std::string, osk::Value*> values;
	TestGame game;
	game::backend::State* state = nullptr;
	game::backend::faction::Faction faction;
	game::backend::Player* player = nullptr;
	// The game's; it deletes the map when it stops.
	game::backend::map::Map* map = nullptr;
	game::backend::base::BaseManager* bm = nullptr;

private:
	TempDir m_prefix;
	NullGraphics m_graphics;
	SmallMap m_small_map;
	std::unique_ptr<Engine> m_engine;
	osk::builtins::Common m_common;
	std::unique_ptr<osk::OSK> m_osk;
	osk::runner::Interpreter* m_interpreter = nullptr;
	osk::context::GlobalContext* m_context = nullptr;
	std::unordered_set<gc::Object*> m_kept;
	std::vector<std::unique_ptr<osk::program::Program>> m_programs;
	std::vector<game::backend::base::production::Production*> m_choices;
};

}  // namespace test
