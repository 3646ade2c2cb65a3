#include <benchmark/benchmark.h>

#include <duktape.h>

#include <memory>
#include <string>

#include "gc/Space.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/context/GlobalContext.h"
#include "osk/parser/JS.h"
#include "osk/program/Program.h"
#include "osk/runner/Interpreter.h"

namespace {

// The same small programs in both languages.
struct Program {
	const char* osk;
	const char* js;
};

const Program LOOP = {
	"let s = 0; for (let i = 0; i < 1000; i++) { s += i; } return s;",
	"(function () { var s = 0; for (var i = 0; i < 1000; i++) { s += i; } return s; })()",
};
const Program CALLS = {
	"let fib = (n) => { if (n < 2) { return n; } return fib(n - 1) + fib(n - 2); }; return fib(15);",
	"(function () { function fib(n) { if (n < 2) { return n; } return fib(n - 1) + fib(n - 2); } return fib(15); })()",
};
const Program STRINGS = {
	"let s = ''; for (let i = 0; i < 300; i++) { s += 'ab'; } return s;",
	"(function () { var s = ''; for (var i = 0; i < 300; i++) { s += 'ab'; } return s; })()",
};

// Parses once, then runs the program per iteration and collects after it.
void RunOsk(benchmark::State& state, const char* source) {
	osk::OSK engine;
	gc::Space* space = engine.GetGCSpace();
	osk::runner::Interpreter* interpreter = nullptr;
	osk::parser::JS* parser = nullptr;
	std::unique_ptr<osk::program::Program> program;
	space->Accumulate(nullptr, [&]() {
		interpreter = new osk::runner::Interpreter(space);
		engine.Persist(interpreter);
		parser = new osk::parser::JS(space, "bench.js", source, 1);
		engine.Persist(parser);
		program.reset(parser->Parse());
	});
	for (auto _ : state) {
		space->Accumulate(nullptr, [&]() {
			auto* global = new osk::context::GlobalContext(&engine, "bench.js", source);
			osk::ExecutionPointer ep;
			benchmark::DoNotOptimize(interpreter->Execute(global, ep, program.get()));
		});
		while (space->Collect()) {
		}
	}
	engine.Unpersist(parser);
	engine.Unpersist(interpreter);
}

void RunDuktape(benchmark::State& state, const char* source) {
	duk_context* ctx = duk_create_heap_default();
	if (duk_pcompile_string(ctx, DUK_COMPILE_EVAL, source) != 0) {
		state.SkipWithError("duktape could not compile the program");
		duk_destroy_heap(ctx);
		return;
	}
	for (auto _ : state) {
		duk_dup_top(ctx);
		duk_call(ctx, 0);
		duk_pop(ctx);
	}
	duk_destroy_heap(ctx);
}

void BM_OskLoop(benchmark::State& state) { RunOsk(state, LOOP.osk); }
void BM_DuktapeLoop(benchmark::State& state) { RunDuktape(state, LOOP.js); }
void BM_OskCalls(benchmark::State& state) { RunOsk(state, CALLS.osk); }
void BM_DuktapeCalls(benchmark::State& state) { RunDuktape(state, CALLS.js); }
void BM_OskStrings(benchmark::State& state) { RunOsk(state, STRINGS.osk); }
void BM_DuktapeStrings(benchmark::State& state) { RunDuktape(state, STRINGS.js); }

BENCHMARK(BM_OskLoop);
BENCHMARK(BM_DuktapeLoop);
BENCHMARK(BM_OskCalls);
BENCHMARK(BM_DuktapeCalls);
BENCHMARK(BM_OskStrings);
BENCHMARK(BM_DuktapeStrings);

}  // namespace
