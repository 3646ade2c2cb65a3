#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/Engine.h"
#include "game/FrontendRequest.h"
#include "game/backend/Game.h"
#include "game/backend/Player.h"
#include "game/backend/State.h"
#include "game/backend/animation/AnimationManager.h"
#include "game/backend/map/Map.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/TileManager.h"
#include "game/backend/slot/Slot.h"
#include "game/backend/slot/Slots.h"
#include "game/backend/unit/UnitManager.h"
#include "gc/Space.h"
#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/builtins/Common.h"
#include "osk/builtins/Conversions.h"
#include "osk/callable/Native.h"
#include "osk/value/Int.h"
#include "osk/context/GlobalContext.h"
#include "osk/parser/JS.h"
#include "osk/program/Program.h"
#include "osk/runner/Interpreter.h"
#include "support/NullGraphics.h"
#include "support/ScriptOutcome.h"
#include "support/SmallMap.h"
#include "support/TempDir.h"

namespace test {

// The morale set the unit definitions below build on.
inline const char* const kMoraleSet =
	"um.define_moraleset('NATIVE', [ {name: 'Hatchling'}, {name: 'Larval Mass'}, {name: 'Pre-Boil'}, "
	"{name: 'Boil'}, {name: 'Mature Boil'}, {name: 'Great Boil'}, {name: 'Demon Boil'} ]);";

// A script object literal of the properties (in name order), with some
// replaced, added or (with the value "-") left out.
inline std::string ObjectLiteral(
	std::map<std::string, std::string> properties, const std::map<std::string, std::string>& changes) {
	for (const auto& [key, value] : changes) {
		properties[key] = value;
	}
	std::string text = "{";
	for (const auto& [key, value] : properties) {
		if (value != "-") {
			text += " " + key + ": " + value + ",";
		}
	}
	text.back() = ' ';
	return text + "}";
}

// A unit definition's object literal, changed as ObjectLiteral does.
inline std::string UnitDef(const std::map<std::string, std::string>& changes = {}) {
	return ObjectLiteral({
		{ "name", "'Mind Worms'" },
		{ "morale", "'NATIVE'" },
		{ "type", "'static'" },
		{ "movement_type", "'land'" },
		{ "movement_per_turn", "2" },
		{ "cost", "30" },
		{ "render",
			"{ type: 'sprite', file: 'units.pcx', x: 2, y: 233, w: 100, h: 75, cx: 53, cy: 284, "
			"morale_based_xshift: 102 }" },
		},
		changes);
}

// A game with a linked state, a small initialised map (8 by 8 tiles), the
// tile, unit and animation managers in the state's space and linked to the
// game, and two seated players. Scripts see "um", "am", "tm", "p0", "p1" and
// "tile(x, y)"; Write runs a script as an event's apply step does, with write
// access.
class UnitWorld {
public:
	// With sounds, the engine reads the installation's sounds by name.
	explicit UnitWorld(bool with_sounds = false)
		: m_engine(std::make_unique<Engine>(nullptr, nullptr, m_small_map.GetResourceManager(), nullptr,
			  m_small_map.GetTextureLoader(), with_sounds ? m_small_map.GetSoundLoader() : nullptr, nullptr, nullptr,
			  nullptr, &m_graphics, nullptr, nullptr, nullptr)) {
		m_engine->AddLogListener(this, [this](const std::string& line) { m_log.push_back(line); });
		m_osk = std::make_unique<osk::OSK>();
		game.Start();
		map = m_small_map.Build(&game, 8, 8);
		Run([&]() {
			// The engine's own: a second interpreter would take its execution lock
			// in either order with the engine's.
			m_interpreter = static_cast<osk::runner::Interpreter*>(m_osk->GetRunner());
			Keep(m_interpreter);
			m_context = new osk::context::GlobalContext(m_osk.get(), "");
			Keep(m_context);
			state = new game::backend::State(Space(), m_context, nullptr, m_prefix.Path() + "/");
			Keep(state);
		});
		game.SetState(state);
		state->SetGame(&game);
		state->slots->Resize(2);
		for (uint64_t i = 0; i < 2; i++) {
			players[i] = new game::backend::Player(
				"player" + std::to_string(i), game::backend::Player::PR_SINGLE, nullptr, "citizen");
			state->AddPlayer(players[i]);
			state->slots->GetSlot(i)->SetPlayer(players[i], 0, "");
		}
		Run([&]() {
			tm = new game::backend::map::tile::TileManager(&game);
			Keep(tm);
			um = new game::backend::unit::UnitManager(&game);
			Keep(um);
			am = new game::backend::animation::AnimationManager(&game);
			Keep(am);
		});
		game.SetTM(tm);
		game.SetUM(um);
		game.SetAM(am);
		// The loader texts of the map's initialisation.
		Requests();
	}

	~UnitWorld() {
		game.SetTM(nullptr);
		game.SetUM(nullptr);
		game.SetAM(nullptr);
		for (auto* object : m_kept) {
			m_osk->Unpersist(object);
		}
		m_kept.clear();
		// The managers go with the space, before the map their units stand on.
		m_osk.reset();
		state = nullptr;
		game.SetState(nullptr);
		game.Stop();
		m_small_map.Release();
		m_engine->RemoveLogListener(this);
	}

	gc::Space* Space() const { return m_osk->GetGCSpace(); }
	void Run(const std::function<void()>& f) { Space()->Accumulate(m_osk.get(), f); }
	void Keep(gc::Object* object) {
		m_kept.insert(object);
		m_osk->Persist(object);
	}
	osk::context::GlobalContext* Context() const { return m_context; }

	game::backend::map::tile::Tile* Tile(size_t x, size_t y) { return map->GetTile(x, y); }

	// Runs a script in a new global context; the value is kept.
	osk::Value* Execute(const std::string& source) {
		std::unique_ptr<osk::program::Program> program;
		osk::Value* result = nullptr;
		Run([&]() {
			auto* parser = new osk::parser::JS(Space(), "units.js", source, 1);
			Keep(parser);
			program.reset(parser->Parse());
			auto* context = new osk::context::GlobalContext(m_osk.get(), "units.js", source);
			Keep(context);
			osk::ExecutionPointer ep;
			m_common.AddToContext(Space(), context, ep);
			m_conversions.AddToContext(Space(), context, ep);
			const osk::si_t si;
			context->CreateVariable("um", um->Wrap(Space(), context, si, ep), si, ep);
			context->CreateVariable("am", am->Wrap(Space(), context, si, ep), si, ep);
			context->CreateVariable("tm", tm->Wrap(Space(), context, si, ep), si, ep);
			for (uint64_t i = 0; i < 2; i++) {
				context->CreateVariable("p" + std::to_string(i), players[i]->Wrap(Space(), context, si, ep), si, ep);
			}
			context->CreateVariable("tile",
				new osk::callable::Native(Space(), context,
					[this](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
						const std::vector<osk::Value*>& args) -> osk::Value* {
						const auto x = static_cast<osk::value::Int*>(args.at(0)->Deref())->value;
						const auto y = static_cast<osk::value::Int*>(args.at(1)->Deref())->value;
						return Tile(x, y)->Wrap(space, ctx, si, ep);
					}),
				si, ep);
			result = m_interpreter->Execute(context, ep, program.get());
			if (result) {
				Keep(result);
			}
		});
		m_programs.push_back(std::move(program));
		return result;
	}

	ScriptOutcome Try(const std::string& source) {
		ScriptOutcome outcome;
		try {
			const auto* value = Execute(source);
			outcome.value = value ? value->ToString() : "null";
		} catch (const osk::Exception& e) {
			outcome.error_class = e.error_class;
			outcome.reason = e.reason;
		}
		return outcome;
	}
	// As an event's apply step runs it.
	ScriptOutcome Write(const std::string& source) {
		ScriptOutcome outcome;
		game.WithRW([&]() { outcome = Try(source); });
		return outcome;
	}
	// The "NATIVE" morale set and the "MindWorms" definition, with the view's
	// requests for them taken.
	void DefineWorms() {
		Write(kMoraleSet);
		Write("um.define_unit('MindWorms', " + UnitDef() + ");");
		Requests();
	}

	// The queued frontend requests, taken from the game.
	std::vector<game::FrontendRequest> Requests() {
		game.Iterate();
		const auto id = game.MT_GetFrontendRequests();
		game.Iterate();
		auto response = game.MT_GetResponse(id);
		std::vector<game::FrontendRequest> result;
		if (response.data.frontend_requests) {
			result = *response.data.frontend_requests;
		}
		game.DestroyResponse(response);
		return result;
	}
	std::vector<game::FrontendRequest::request_type_t> RequestTypes() {
		std::vector<game::FrontendRequest::request_type_t> types;
		for (const auto& request : Requests()) {
			types.push_back(request.type);
		}
		return types;
	}

	// Log lines that end with the text.
	bool Logged(const std::string& text) const {
		for (const auto& line : m_log) {
			if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0) {
				return true;
			}
		}
		return false;
	}
	std::vector<std::string>& Log() { return m_log; }

private:
	NullGraphics m_graphics;
	SmallMap m_small_map;
	std::unique_ptr<Engine> m_engine;
	std::vector<std::string> m_log;
	TempDir m_prefix;

public:
	game::backend::Game game;
	// The game's; it deletes the map when it stops.
	game::backend::map::Map* map = nullptr;

private:
	osk::builtins::Common m_common;
	osk::builtins::Conversions m_conversions;
	std::unique_ptr<osk::OSK> m_osk;
	osk::runner::Interpreter* m_interpreter = nullptr;
	osk::context::GlobalContext* m_context = nullptr;
	std::unordered_set<gc::Object*> m_kept;
	std::vector<std::unique_ptr<osk::program::Program>> m_programs;

public:
	game::backend::State* state = nullptr;
	game::backend::Player* players[2] = {};
	game::backend::map::tile::TileManager* tm = nullptr;
	game::backend::unit::UnitManager* um = nullptr;
	game::backend::animation::AnimationManager* am = nullptr;
};

}  // namespace test
