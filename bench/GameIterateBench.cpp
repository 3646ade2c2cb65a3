// One game-thread iteration of a running single-player game on the largest
// map (180 x 90) with 1,000 units and 100 bases: once with nothing to do, and
// once with every unit and base changed since the last iteration, so the
// iteration sends all their updates to the view. The script context belongs
// to the same thread, as with --single-thread.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "HugeMap.h"
#include "engine/Engine.h"
#include "game/FrontendRequest.h"
#include "game/backend/Game.h"
#include "game/backend/Player.h"
#include "game/backend/Random.h"
#include "game/backend/State.h"
#include "game/backend/base/BaseManager.h"
#include "game/backend/faction/Faction.h"
#include "game/backend/faction/FactionManager.h"
#include "game/backend/slot/Slot.h"
#include "game/backend/slot/Slots.h"
#include "game/backend/unit/UnitManager.h"
#include "gc/Space.h"
#include "loader/texture/SDL2.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/Types.h"
#include "osk/context/GlobalContext.h"
#include "osk/parser/JS.h"
#include "osk/program/Program.h"
#include "osk/runner/Interpreter.h"
#include "resource/ResourceManager.h"
#include "SyntheticDirectory.h"

namespace {


// The game's scripts: at the start one event defines a unit kind and a pop
// kind and spawns 1,000 units (50 on each of 20 rows) and 100 bases.
const char* const kScript = R"(
let accept = (e) => {};
game.on('configure', (e) => {
	e.game.register_event('populate', { validate: accept, rollback: accept, apply: (e) => {
		let g = e.game;
		g.um.define_moraleset('NATIVE', [ { name: 'a' }, { name: 'b' }, { name: 'c' }, { name: 'd' },
			{ name: 'e' }, { name: 'f' }, { name: 'g' } ]);
		g.um.define_unit('WORM', { name: 'Mind Worms', morale: 'NATIVE', type: 'static', movement_type: 'land',
			movement_per_turn: 1, cost: 30, render: { type: 'sprite', file: 'units.pcx', x: 2, y: 233, w: 100,
			h: 75, cx: 53, cy: 284 } });
		g.bm.define_pop('WORKER', { name: 'Worker', renders_human: [ { type: 'sprite', file: 'pops.pcx', x: 1,
			y: 2, w: 38, h: 48 } ], renders_progenitor: [], tile_worker: true });
		let player = g.get_player();
		player.add_production_choice('psi', { type: 'custom', name: 'Psi Gate',
			render: { type: 'sprite', file: 'facs.pcx', x: 0, y: 0, w: 50, h: 50 } });
		for (let row = 0; row < 20; row++) {
			for (let i = 0; i < 50; i++) {
				g.um.spawn_unit({ def: 'WORM', owner: player, tile: g.tm.get_tile(2 * i, 2 * row), morale: 1,
					health: 1.0 });
			}
		}
		for (let base_row = 0; base_row < 10; base_row++) {
			for (let j = 0; j < 10; j++) {
				g.bm.spawn_base(player, g.tm.get_tile(2 * j, 50 + 2 * base_row), { name: 'Base', production: 'psi' });
			}
		}
	} });
});
game.on('start', (e) => {
	e.game.event('populate', {});
});
)";

// A single-player game with its engine and script runtime, all driven from the calling thread. The
// constructor returns only once the game runs with its 1,000 units and 100 bases, and throws
// otherwise. After that, ChangeAll marks work, Game().Iterate() does it and Drain takes out what
// it sent.
class RunningGame {
public:
	explicit RunningGame(const std::filesystem::path& dir)
		: m_resources((dir / "data").string()) {
		// Only the resource manager, the texture loader and the game are given; the other modules
		// are null, so code run here must not need them.
		m_engine = std::make_unique<Engine>(nullptr, nullptr, &m_resources, nullptr, &m_textures, nullptr, nullptr,
			nullptr, nullptr, nullptr, nullptr, nullptr, &m_game);
		m_resources.Init({ (dir / "nebu").string() }, resource::IT_AUTO);
		m_osk = std::make_unique<osk::OSK>();
		m_ctx = m_osk->CreateGlobalContext("");
		// Stays registered with the script engine until the destructor's Unpersist, which has to
		// come while m_osk still exists.
		m_osk->Persist(&m_game);
		m_game.Start();
		// A fixed state makes the game's random draws start from the same point in each run.
		m_game.GetRandom()->SetState({ 1, 2, 3, 4 });
		Run([&](gc::Space* space, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
			// The state and the interpreter are created inside Run because they need the
			// collector's space. Persisting them keeps them alive after this Run ends; the class
			// holds plain pointers and doesn't delete them.
			m_state = new game::backend::State(space, m_ctx, nullptr, (dir / "prefix").string() + "/");
			m_osk->Persist(m_state);
			m_interpreter = new osk::runner::Interpreter(space);
			m_osk->Persist(m_interpreter);
		});
		m_state->slots->Resize(1);
		auto* faction = new game::backend::faction::Faction("GAIANS", "Gaians");
		faction->base_names.land = { "Land" };
		faction->base_names.water = { "Sea" };
		m_state->GetFM()->Add(faction);
		auto* player = new game::backend::Player("Zak", game::backend::Player::PR_SINGLE, faction, "citizen");
		m_state->AddPlayer(player);
		m_state->slots->GetSlot(0)->SetPlayer(player, 0, "");
		// The size must be set before the game initialises its map. The script's furthest unit is
		// on tile (98, 38) and its furthest base on (18, 68), both inside 180 x 90.
		m_state->settings.global.map.size_x = bench::kHugeMapWidth;
		m_state->settings.global.map.size_y = bench::kHugeMapHeight;
		m_state->SetGame(&m_game);
		m_game.SetState(m_state);
		Run([&](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
			auto* parser = new osk::parser::JS(space, "game.js", kScript, 1);
			m_osk->Persist(parser);
			// The program is kept in a member because the handlers that the script registers are
			// called later, after this Run has ended.
			m_program.reset(parser->Parse());
			// The script's top level calls game.on, so the variable has to exist before Execute.
			// The script itself has to run before MT_Init, or its handlers would miss the start.
			ctx->CreateVariable("game", m_game.Wrap(space, ctx, si, ep), si, ep);
			m_interpreter->Execute(ctx, ep, m_program.get());
		});
		const auto init = m_game.MT_Init();
		// No other thread advances the game, so the initialisation asked for above proceeds
		// through these calls. The loop ends as soon as the game runs; after ten tries without
		// success, the check below throws.
		for (int i = 0; i < 10 && !m_game.IsRunning(); i++) {
			m_game.Iterate();
		}
		auto response = m_game.MT_GetResponse(init);
		m_game.DestroyResponse(response);
		// One more iteration and a Drain clear out what the start produced, so that the benchmarks
		// count only requests of their own.
		m_game.Iterate();
		std::string error;
		Drain(&error);
		if (!m_game.IsRunning() || m_game.GetUM()->GetUnits().size() != 1000 ||
			m_game.GetBM()->GetBases().size() != 100) {
			throw std::runtime_error("the game did not start with its units and bases: " + error);
		}
	}
	~RunningGame() {
		m_game.Stop();
		m_state->UnsetGame();
		m_osk->Unpersist(&m_game);
		// The script engine is ended explicitly, while m_program, m_engine and m_game still exist.
		// Left to member order, m_program would be destroyed before it.
		m_osk.reset();
	}

	game::backend::Game& Game() { return m_game; }

	// Every unit and base changed, as a turn start changes them.
	void ChangeAll() {
		Run([&](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
			auto* um = m_game.GetUM();
			for (const auto& it : um->GetUnits()) {
				um->RefreshUnit(space, ctx, si, ep, it.second);
			}
			auto* bm = m_game.GetBM();
			for (const auto& it : bm->GetBases()) {
				bm->RefreshBase(it.second);
			}
		});
	}
	// What the view fetches: how many requests there were, and the text of
	// the first error among them.
	size_t Drain(std::string* error = nullptr) {
		// The request is queued, answered by ProcessRequests on this same thread, and then fetched
		// by its id; the three calls work only in this order.
		const auto id = m_game.MT_GetFrontendRequests();
		m_game.ProcessRequests();
		auto response = m_game.MT_GetResponse(id);
		size_t count = 0;
		if (const auto* requests = response.data.frontend_requests) {
			count = requests->size();
			for (const auto& request : *requests) {
				// Once a text is stored, error is no longer empty, so later errors leave the first
				// in place.
				if (error && error->empty() && request.type == game::FrontendRequest::FR_ERROR) {
					*error = *request.data.error.what;
				}
			}
		}
		// The requests belong to the response, so the count and the error text are copied out
		// before it is destroyed.
		m_game.DestroyResponse(response);
		return count;
	}


private:
	typedef std::function<void(gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&)> work_t;
	// Runs f inside the collector's Accumulate, with a source position and an execution pointer
	// made for this call. Both m_osk and m_ctx must be set before the first use.
	void Run(const work_t& f) {
		m_osk->GetGCSpace()->Accumulate(m_osk.get(), [&]() {
			const osk::si_t si;
			osk::ExecutionPointer ep;
			f(m_osk->GetGCSpace(), m_ctx, si, ep);
		});
	}

	// The resource manager, the textures and the game are declared before the engine, which gets
	// their addresses, so they are destroyed after it.
	resource::ResourceManager m_resources;
	loader::texture::SDL2 m_textures;
	game::backend::Game m_game;
	std::unique_ptr<Engine> m_engine;
	std::unique_ptr<osk::OSK> m_osk;
	osk::context::GlobalContext* m_ctx = nullptr;
	osk::runner::Interpreter* m_interpreter = nullptr;
	game::backend::State* m_state = nullptr;
	std::unique_ptr<osk::program::Program> m_program;
};

void BM_GameIterateIdle(benchmark::State& state) {
	const auto dir = bench::WriteSyntheticDirectory("gameiterate");
	{
		// The inner scope destroys the game before its directory is removed.
		RunningGame game(dir);
		for (auto _ : state) {
			game.Game().Iterate();
		}
		// Draining once after the loop covers all iterations together: a single request from one
		// of them is enough to fail the benchmark.
		if (game.Drain() != 0) {
			state.SkipWithError("an idle iteration sent requests");
		}
	}
	std::filesystem::remove_all(dir);
}
BENCHMARK(BM_GameIterateIdle);

void BM_GameIterateAllChanged(benchmark::State& state) {
	const auto dir = bench::WriteSyntheticDirectory("gameiterate");
	{
		RunningGame game(dir);
		size_t sent = 0;
		for (auto _ : state) {
			state.PauseTiming();
			// Marking the changes and draining the results are both paused, so the time is that of
			// Iterate alone. Draining in each round also keeps requests from piling up and slowing
			// later rounds.
			game.ChangeAll();
			state.ResumeTiming();
			game.Game().Iterate();
			state.PauseTiming();
			sent += game.Drain();
			state.ResumeTiming();
		}
		// One update per unit and per base each time.
		if (sent != static_cast<size_t>(state.iterations()) * 1100) {
			// The total is compared over the whole loop: three iterations must have sent 3,300
			// requests, and one missing or extra request is reported as an error.
			state.SkipWithError("the iteration did not send one update per unit and base");
		}
		state.SetItemsProcessed(state.iterations() * 1100);
	}
	std::filesystem::remove_all(dir);
}
BENCHMARK(BM_GameIterateAllChanged)->Unit(benchmark::kMicrosecond);

}  // namespace
