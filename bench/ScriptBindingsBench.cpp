// What native code pays per call from scripts: a native function's call, a
// property write on a plain and on a native object's script object, the
// argument checks, a trigger with one handler, a timer step and a colour
// read from its script object. The counter "allocs" gives the heap
// allocations per iteration; the calls, writes and checks make none.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "ScriptSpace.h"
#include "gc/Space.h"
#include "osk/Async.h"
#include "osk/Bindings.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/Wrappable.h"
#include "osk/callable/Native.h"
#include "osk/context/GlobalContext.h"
#include "osk/value/Bool.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "types/Color.h"

namespace {
std::atomic<uint64_t> g_allocations{ 0 };
}

void* operator new(size_t size) {
	g_allocations.fetch_add(1, std::memory_order_relaxed);
	if (void* p = std::malloc(size ? size : 1)) {
		return p;
	}
	throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
	std::free(p);
}

void operator delete(void* p, size_t) noexcept {
	std::free(p);
}

namespace {

using osk::Value;

struct World : bench::ScriptSpace {
	// Runs the loop inside one accumulation, counting allocations.
	template <typename F>
	void Loop(benchmark::State& state, F f) {
		space->Accumulate(nullptr, [&]() {
			uint64_t allocations = 0;
			for (auto _ : state) {
				const uint64_t before = g_allocations.load(std::memory_order_relaxed);
				f();
				allocations += g_allocations.load(std::memory_order_relaxed) - before;
			}
			state.counters["allocs"] =
				benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
		});
	}
};

class Native : public osk::Wrappable {
public:
	Value* Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) override {
		return new osk::value::Object(
			space, ctx, si, ep, { { "x", new osk::value::Int(space, 0) } }, "Native", this,
			[this](osk::Wrappable*, const std::string&, Value* value, gc::Space*, osk::context::Context*,
				   const osk::si_t&, osk::ExecutionPointer&) { last = value; });
	}
	Value* last = nullptr;
};

void BM_NativeCall(benchmark::State& state) {
	World world;
	osk::callable::Native* native = nullptr;
	std::vector<Value*> args;
	world.space->Accumulate(nullptr, [&]() {
		Value* result = new osk::value::Int(world.space, 1);
		args = { result, result };
		native = new osk::callable::Native(
			world.space, world.global,
			[result](gc::Space*, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
					 const std::vector<Value*>& arguments) -> Value* {
				osk::ExpectArgs(arguments, 2, ctx, si, ep);
				osk::ExpectArgType(arguments, 0, Value::T_INT, ctx, si, ep);
				return result;
			});
	});
	world.Loop(state, [&]() {
		benchmark::DoNotOptimize(native->Run(world.space, world.global, world.si, world.ep, args));
	});
}
BENCHMARK(BM_NativeCall);

void BM_PropertySet(benchmark::State& state) {
	World world;
	Native native;
	osk::value::Object* plain = nullptr;
	osk::value::Object* wrapped = nullptr;
	Value* values[2] = {};
	world.space->Accumulate(nullptr, [&]() {
		plain = new osk::value::Object(world.space, world.global, world.si, world.ep, { { "x", nullptr } });
		wrapped = static_cast<osk::value::Object*>(native.Wrap(world.space, world.global, world.si, world.ep));
		values[0] = new osk::value::Int(world.space, 1);
		values[1] = new osk::value::Int(world.space, 2);
	});
	osk::value::Object* const target = state.range(0) ? wrapped : plain;
	const std::string key = "x";
	size_t i = 0;
	world.Loop(state, [&]() {
		target->Set(key, values[i++ & 1], world.space, world.global, world.si, world.ep);
	});
}
BENCHMARK(BM_PropertySet)->Arg(0)->Arg(1);

void BM_TriggerOneHandler(benchmark::State& state) {
	World world;
	Native native;
	osk::value::Object* args = nullptr;
	world.space->Accumulate(nullptr, [&]() {
		Value* result = new osk::value::Bool(world.space, true);
		native.On(
			world.space, world.global, world.si, world.ep, "ev",
			new osk::callable::Native(
				world.space, world.global,
				[result](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
						 const std::vector<Value*>&) -> Value* { return result; }));
		args = new osk::value::Object(world.space, world.global, world.si, world.ep, {});
	});
	const std::string event = "ev";
	world.Loop(state, [&]() {
		benchmark::DoNotOptimize(
			native.TriggerWithArgs(world.space, world.global, world.si, world.ep, event, args, Value::T_BOOL));
	});
}
BENCHMARK(BM_TriggerOneHandler);

// A step with `range` timers pending and none due: the engine pays it once
// per main-loop pass.
void BM_AsyncIdleStep(benchmark::State& state) {
	World world;
	osk::Async* async = nullptr;
	world.space->Accumulate(nullptr, [&]() {
		async = new osk::Async(world.space);
		world.osk.Persist(async);
		auto* handler = new osk::callable::Native(world.space, world.global, nullptr);
		for (int64_t i = 0; i < state.range(0); i++) {
			async->CreateTimer(3600000, handler, world.global, world.si, world.ep);
		}
	});
	osk::ExecutionPointer ep;
	world.Loop(state, [&]() { async->Iterate(ep); });
	async->StopTimers();
	world.osk.Unpersist(async);
}
BENCHMARK(BM_AsyncIdleStep)->Arg(0)->Arg(1000);

// A colour read from a script object that holds `range` other properties
// beside its channels, as a script may hand one to an interface property:
// the four channels are looked up, whatever else the object holds.
void BM_ColorUnwrap(benchmark::State& state) {
	World world;
	osk::value::Object* object = nullptr;
	world.space->Accumulate(nullptr, [&]() {
		types::Color color(0.25f, 0.5f, 0.75f, 1.0f);
		object = static_cast<osk::value::Object*>(color.Wrap(world.space, world.global, world.si, world.ep));
		world.osk.Persist(object);
		auto* text = new osk::value::String(world.space, "x");
		for (int64_t i = 0; i < state.range(0); i++) {
			object->Assign("p" + std::to_string(i), text);
		}
	});
	uint64_t allocations = 0;
	int reads = 0;
	for (auto _ : state) {
		const uint64_t before = g_allocations.load(std::memory_order_relaxed);
		world.space->Accumulate(nullptr, [&]() { benchmark::DoNotOptimize(types::Color::Unwrap(object)); });
		allocations += g_allocations.load(std::memory_order_relaxed) - before;
		// The channels read are new values of the space.
		if (++reads % 4096 == 0) {
			world.space->Collect();
		}
	}
	state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
	world.osk.Unpersist(object);
}
BENCHMARK(BM_ColorUnwrap)->Arg(0)->Arg(100)->Arg(10000);

}  // namespace
