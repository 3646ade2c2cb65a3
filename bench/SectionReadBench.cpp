// What a joining player's snapshot and the bases' names cost as they grow:
// reading a unit section of N units while the game does not run yet (each
// unit read is checked against the units already queued), and spawning N
// bases under one given name (each takes the next free numbered name).
// Linear work keeps the time per unit and per base flat as N grows.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "game/backend/Game.h"
#include "game/backend/State.h"
#include "game/backend/base/Base.h"
#include "game/backend/base/BaseManager.h"
#include "game/backend/map/Map.h"
#include "game/backend/map/tile/Tiles.h"
#include "game/backend/slot/Slots.h"
#include "game/backend/unit/Def.h"
#include "game/backend/unit/MoraleSet.h"
#include "game/backend/unit/SpriteRender.h"
#include "game/backend/unit/StaticDef.h"
#include "game/backend/unit/Unit.h"
#include "game/backend/unit/UnitManager.h"
#include "gc/Space.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/Types.h"
#include "osk/context/GlobalContext.h"
#include "types/Buffer.h"

namespace {

using game::backend::base::Base;
using game::backend::base::BaseManager;
using game::backend::unit::UnitManager;

// A game state with one seat and an 8 by 8 map, made once and kept.
struct SectionWorld {
	SectionWorld() {
		osk = new osk::OSK();
		game = new game::backend::Game();
		char prefix[] = "/tmp/torvin-bench-sections-XXXXXX";
		const std::string dir = std::string(mkdtemp(prefix) ? prefix : "/tmp") + "/";
		osk->GetGCSpace()->Accumulate(osk, [&]() {
			global = new osk::context::GlobalContext(osk, "");
			osk->Persist(global);
			state = new game::backend::State(osk->GetGCSpace(), global, nullptr, dir);
			osk->Persist(state);
		});
		game->SetState(state);
		state->SetGame(game);
		state->slots->Resize(1);
		map = new game::backend::map::Map(game);
		game::backend::map::tile::Tiles tiles(nullptr, 8, 8);
		types::Buffer grid(tiles.Serialize().ToString());
		map->UnserializeTiles(&grid);
		game->SetMapForTest(map);
	}

	// Runs f in the script space, then collects what it left.
	template <typename F>
	void Run(F f) {
		osk->GetGCSpace()->Accumulate(osk, f);
		while (osk->GetGCSpace()->Collect()) {
		}
	}

	osk::OSK* osk = nullptr;
	osk::context::GlobalContext* global = nullptr;
	game::backend::State* state = nullptr;
	game::backend::Game* game = nullptr;
	game::backend::map::Map* map = nullptr;
};

SectionWorld& TheSectionWorld() {
	static SectionWorld* const world = new SectionWorld();
	return *world;
}

// One morale set, one definition and n units on tile (0, 0), as a host
// writes them.
std::string UnitSection(SectionWorld& world, int64_t n) {
	std::string section;
	world.Run([&]() {
		auto* um = new UnitManager(world.game);
		auto* set = new game::backend::unit::MoraleSet("NATIVE", { "a", "b", "c", "d", "e", "f", "g" });
		um->DefineMoraleSet(set);
		um->DefineUnit(new game::backend::unit::StaticDef("Worm", set, "Worm", game::backend::unit::MT_LAND, 1.0f, 10,
			new game::backend::unit::SpriteRender("units.pcx", 0, 0, 10, 10, 5, 5, 0)));
		types::Buffer def_section;
		um->Serialize(def_section);
		// The section up to its unit count, then the units and the next id.
		types::Buffer head(def_section.ToString());
		types::Buffer out;
		const int64_t sets = head.ReadInt();
		out.WriteInt(sets);
		for (int64_t i = 0; i < 2 * sets; i++) {
			out.WriteString(head.ReadString());
		}
		const int64_t retired = head.ReadInt();
		out.WriteInt(retired);
		for (int64_t i = 0; i < retired; i++) {
			out.WriteString(head.ReadString());
		}
		const int64_t defs = head.ReadInt();
		out.WriteInt(defs);
		std::string def_blob;
		for (int64_t i = 0; i < defs; i++) {
			out.WriteString(head.ReadString());
			def_blob = head.ReadString();
			out.WriteString(def_blob);
		}
		out.WriteInt(n);
		for (int64_t id = 1; id <= n; id++) {
			types::Buffer unit;
			unit.WriteInt(id);
			unit.WriteString(def_blob);
			unit.WriteInt(0);
			unit.WriteInt(0);
			unit.WriteInt(0);
			unit.WriteFloat(1.0f);
			unit.WriteInt(3);
			unit.WriteFloat(1.0f);
			unit.WriteBool(false);
			out.WriteString(unit.ToString());
		}
		out.WriteInt(n + 1);
		section = out.ToString();
		um->DropUnits();
	});
	return section;
}

void BM_UnitSectionRead(benchmark::State& state) {
	SectionWorld& world = TheSectionWorld();
	const int64_t n = state.range(0);
	const std::string section = UnitSection(world, n);
	const size_t next_id = game::backend::unit::Unit::GetNextId();
	for (auto _ : state) {
		world.Run([&]() {
			auto* um = new UnitManager(world.game);
			types::Buffer buf(section);
			osk::ExecutionPointer ep;
			um->Unserialize(world.osk->GetGCSpace(), world.global, osk::si_t(), ep, buf);
			state.PauseTiming();
			um->DropUnits();
			state.ResumeTiming();
		});
	}
	game::backend::unit::Unit::SetNextId(next_id);
	state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_UnitSectionRead)->Arg(2000)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond);

void BM_SameNamedBases(benchmark::State& state) {
	SectionWorld& world = TheSectionWorld();
	const int64_t n = state.range(0);
	world.game->SetGameStateForTest(game::backend::Game::GS_RUNNING);
	const size_t next_id = Base::GetNextId();
	game::backend::slot::Slot* owner = world.state->slots->GetSlot(0);
	game::backend::map::tile::Tile* tile = world.map->GetTile(0, 0);
	for (auto _ : state) {
		world.Run([&]() {
			auto* bm = new BaseManager(world.game);
			osk::ExecutionPointer ep;
			for (int64_t i = 1; i <= n; i++) {
				bm->SpawnBase(world.osk->GetGCSpace(), world.global, osk::si_t(), ep,
					new Base(world.game, static_cast<size_t>(i), owner, nullptr, tile, "Base", {}, {}, 1));
			}
			state.PauseTiming();
			bm->DropBases();
			state.ResumeTiming();
		});
	}
	world.game->SetGameStateForTest(game::backend::Game::GS_NONE);
	Base::SetNextId(next_id);
	state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SameNamedBases)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace
