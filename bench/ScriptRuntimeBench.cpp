#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "gc/Space.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/context/ChildContext.h"
#include "osk/context/GlobalContext.h"
#include "osk/value/Array.h"
#include "osk/value/Int.h"

namespace {

// A script file's scope as the builtins and a few dozen globals fill it.
struct World {
	World() {
		space = osk.GetGCSpace();
		space->Accumulate(nullptr, [&]() {
			global = new osk::context::GlobalContext(&osk, "");
			osk.Persist(global);
			for (int i = 0; i < 60; i++) {
				global->CreateVariable("name" + std::to_string(i), new osk::value::Int(space, i), si, ep);
			}
		});
	}
	~World() {
		space->Accumulate(nullptr, [&]() { global->Clear(); });
		osk.Unpersist(global);
	}

	osk::OSK osk;
	gc::Space* space = nullptr;
	osk::context::GlobalContext* global = nullptr;
	osk::si_t si;
	osk::ExecutionPointer ep;
};

// What every script function call pays for its scope: a fork, a local, a
// lookup of a global and of the local.
void BM_CallScope(benchmark::State& state) {
	World world;
	const std::string global_name = "name17";
	const std::string local_name = "local";
	int calls = 0;
	for (auto _ : state) {
		world.space->Accumulate(nullptr, [&]() {
			auto* scope = world.global->ForkContext(world.space, world.global, world.si, world.ep, true, [](auto*) {});
			scope->CreateVariable(local_name, world.global->GetVariable(global_name, world.si, world.ep), world.si, world.ep);
			benchmark::DoNotOptimize(scope->GetVariable(global_name, world.si, world.ep));
			benchmark::DoNotOptimize(scope->GetVariable(local_name, world.si, world.ep));
		});
		if (++calls % 4096 == 0) {
			world.space->Collect();
		}
	}
}
BENCHMARK(BM_CallScope);

// Reading a global from a few block scopes deep.
void BM_NestedLookup(benchmark::State& state) {
	World world;
	osk::context::Context* scope = world.global;
	world.space->Accumulate(nullptr, [&]() {
		for (int i = 0; i < 4; i++) {
			scope = scope->ForkContext(world.space, scope, world.si, world.ep, false, [](auto*) {});
		}
		world.osk.Persist(scope);
	});
	const std::string name = "name42";
	for (auto _ : state) {
		benchmark::DoNotOptimize(scope->GetVariable(name, world.si, world.ep));
	}
	world.osk.Unpersist(scope);
}
BENCHMARK(BM_NestedLookup);

// A mark and sweep of a space that holds `range` reachable values and as many
// unreachable ones.
void BM_Collect(benchmark::State& state) {
	World world;
	const size_t count = static_cast<size_t>(state.range(0));
	osk::value::Array* kept = nullptr;
	world.space->Accumulate(nullptr, [&]() {
		std::vector<osk::Value*> elements;
		for (size_t i = 0; i < count; i++) {
			elements.push_back(new osk::value::Int(world.space, static_cast<int64_t>(i)));
		}
		kept = new osk::value::Array(world.space, std::move(elements));
		world.osk.Persist(kept);
	});
	for (auto _ : state) {
		state.PauseTiming();
		world.space->Accumulate(nullptr, [&]() {
			for (size_t i = 0; i < count; i++) {
				new osk::value::Int(world.space, static_cast<int64_t>(i));
			}
		});
		state.ResumeTiming();
		world.space->Collect();
	}
	world.osk.Unpersist(kept);
}
BENCHMARK(BM_Collect)->Arg(10000)->Arg(100000);

}  // namespace
