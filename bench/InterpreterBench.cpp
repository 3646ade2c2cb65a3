#include <benchmark/benchmark.h>

#include <duktape.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gc/Space.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/context/GlobalContext.h"
#include "osk/parser/JS.h"
#include "osk/program/Program.h"
#include "osk/runner/Interpreter.h"

// The same programs in both languages, each sized so that Duktape takes
// about 0.3 s for one run. After the timings the program prints ours over
// Duktape's per program and their geometric mean, the peak memory of one run
// of each of ours (in a child process of its own), and how array iteration
// grows with the item count.

namespace {

struct Program {
	const char* name;
	std::string osk;
	std::string js;
};

std::string N(long n) {
	return std::to_string(n);
}

const std::vector<Program>& Programs() {
	static const std::vector<Program> programs = {
		{ "calls",
		  "let fib = (n) => { if (n < 2) { return n; } return fib(n - 1) + fib(n - 2); }; return fib(29);",
		  "(function () { function fib(n) { if (n < 2) { return n; } return fib(n - 1) + fib(n - 2); } "
		  "return fib(29); })()" },
		{ "loop", "let s = 0; for (let i = 0; i < " + N(6000000) + "; i++) { s += i % 7; } return s;",
		  "(function () { var s = 0; for (var i = 0; i < " + N(6000000) + "; i++) { s += i % 7; } return s; })()" },
		{ "strings",
		  "let t = ''; for (let j = 0; j < " + N(28000) +
			  "; j++) { let s = ''; for (let i = 0; i < 40; i++) { s += 'ab'; } t = s; } return t;",
		  "(function () { var t = ''; for (var j = 0; j < " + N(28000) +
			  "; j++) { var s = ''; for (var i = 0; i < 40; i++) { s += 'ab'; } t = s; } return t; })()" },
		{ "objects",
		  "let o = { a: 0, b: 1, c: 2 }; for (let i = 0; i < " + N(1000000) +
			  "; i++) { o.a = o.b + o.c; o.b = o.a % 13; o.c = o.c + 1; } return o.a;",
		  "(function () { var o = { a: 0, b: 1, c: 2 }; for (var i = 0; i < " + N(1000000) +
			  "; i++) { o.a = o.b + o.c; o.b = o.a % 13; o.c = o.c + 1; } return o.a; })()" },
		{ "closures",
		  "let make = (k) => { return (x) => { return x + k; }; }; let s = 0; for (let i = 0; i < " + N(200000) +
			  "; i++) { let f = make(i); s = s + f(1); } return s;",
		  "(function () { var make = function (k) { return function (x) { return x + k; }; }; var s = 0; "
		  "for (var i = 0; i < " +
			  N(200000) + "; i++) { var f = make(i); s = s + f(1); } return s; })()" },
		{ "arrays",
		  "let a = []; for (let i = 0; i < " + N(1000000) +
			  "; i++) { a :+ i; } let s = 0; for (v of a) { s += v; } return s;",
		  "(function () { var a = []; for (var i = 0; i < " + N(1000000) +
			  "; i++) { a.push(i); } var s = 0; for (var k = 0; k < a.length; k++) { s += a[k]; } return s; })()" },
	};
	return programs;
}

std::string ArrayProgram(long items) {
	return "let a = []; for (let i = 0; i < " + N(items) + "; i++) { a :+ i; } let s = 0; for (v of a) { s += v; } return s;";
}

// One engine with a parsed program; Run runs it once in a fresh global
// context and collects after it.
class OskRun {
public:
	explicit OskRun(const std::string& source)
		: m_source(source) {
		m_space = m_engine.GetGCSpace();
		m_space->Accumulate(nullptr, [&]() {
			m_interpreter = new osk::runner::Interpreter(m_space);
			m_engine.Persist(m_interpreter);
			m_parser = new osk::parser::JS(m_space, "bench.js", m_source, 1);
			m_engine.Persist(m_parser);
			m_program.reset(m_parser->Parse());
		});
	}
	~OskRun() {
		m_engine.Unpersist(m_parser);
		m_engine.Unpersist(m_interpreter);
	}
	void Run() {
		m_space->Accumulate(nullptr, [&]() {
			auto* global = new osk::context::GlobalContext(&m_engine, "bench.js", m_source);
			osk::ExecutionPointer ep;
			benchmark::DoNotOptimize(m_interpreter->Execute(global, ep, m_program.get()));
		});
		while (m_space->Collect()) {
		}
	}

private:
	std::string m_source;
	osk::OSK m_engine;
	gc::Space* m_space = nullptr;
	osk::runner::Interpreter* m_interpreter = nullptr;
	osk::parser::JS* m_parser = nullptr;
	std::unique_ptr<osk::program::Program> m_program;
};

void RunOsk(benchmark::State& state, const std::string& source) {
	OskRun run(source);
	for (auto _ : state) {
		run.Run();
	}
}

void RunDuktape(benchmark::State& state, const std::string& source) {
	duk_context* ctx = duk_create_heap_default();
	if (duk_pcompile_string(ctx, DUK_COMPILE_EVAL, source.c_str()) != 0) {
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

// Peak resident memory of one run of f in a child process, in MiB.
template <typename F>
double PeakMiB(F&& f) {
	const pid_t pid = fork();
	if (pid == 0) {
		f();
		_exit(0);
	}
	int status = 0;
	struct rusage usage {};
	if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
		return -1;
	}
	return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Keeps the processor time per iteration of every benchmark run: on a
// machine shared with other work it varies far less than the real time.
class Collector : public benchmark::ConsoleReporter {
public:
	void ReportRuns(const std::vector<Run>& runs) override {
		for (const auto& run : runs) {
			if (!run.error_occurred && run.iterations > 0) {
				seconds[run.benchmark_name()] =
					run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
			}
		}
		ConsoleReporter::ReportRuns(runs);
	}
	std::map<std::string, double> seconds;
};

double ProcessSeconds() {
	timespec now{};
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
	return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double Seconds(const std::function<void()>& f, int runs) {
	std::vector<double> times;
	for (int i = 0; i < runs; i++) {
		const double start = ProcessSeconds();
		f();
		times.push_back(ProcessSeconds() - start);
	}
	std::sort(times.begin(), times.end());
	return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
	// Before anything else grows this process, whose pages every child
	// starts with: the base is what a child that runs nothing takes.
	const double base_peak = PeakMiB([]() {});
	std::vector<double> peaks;
	for (const auto& program : Programs()) {
		peaks.push_back(PeakMiB([&program]() { OskRun(program.osk).Run(); }));
	}

	for (const auto& program : Programs()) {
		benchmark::RegisterBenchmark(("Osk/" + std::string(program.name)).c_str(),
			[&program](benchmark::State& state) { RunOsk(state, program.osk); })
			->Unit(benchmark::kMillisecond);
		benchmark::RegisterBenchmark(("Duktape/" + std::string(program.name)).c_str(),
			[&program](benchmark::State& state) { RunDuktape(state, program.js); })
			->Unit(benchmark::kMillisecond);
	}
	benchmark::Initialize(&argc, argv);
	Collector collector;
	benchmark::RunSpecifiedBenchmarks(&collector);

	std::printf("\n%-10s %10s %10s %10s %12s\n", "program", "ours ms", "duk ms", "ours/duk", "peak MiB");
	double log_sum = 0;
	int count = 0;
	for (size_t i = 0; i < Programs().size(); i++) {
		const auto& program = Programs()[i];
		const auto ours = collector.seconds.find("Osk/" + std::string(program.name));
		const auto duk = collector.seconds.find("Duktape/" + std::string(program.name));
		if (ours == collector.seconds.end() || duk == collector.seconds.end()) {
			continue;
		}
		const double ratio = ours->second / duk->second;
		std::printf("%-10s %10.1f %10.1f %10.2f %12.1f\n", program.name, ours->second * 1e3, duk->second * 1e3,
			ratio, peaks[i]);
		log_sum += std::log(ratio);
		count++;
	}
	if (count > 0) {
		std::printf("geometric mean of ours/duk: %.2f (processor time; peaks include the %.1f MiB of a child that "
					"runs nothing)\n",
			std::exp(log_sum / count), base_peak);
	}

	// Linear iteration: ten times the items should take about ten times as long.
	const long small = 100000;
	OskRun few(ArrayProgram(small));
	OskRun many(ArrayProgram(small * 10));
	const double t_few = Seconds([&few]() { few.Run(); }, 5);
	const double t_many = Seconds([&many]() { many.Run(); }, 5);
	std::printf("arrays: %ld items %.1f ms, %ld items %.1f ms, ratio %.1f (10 is linear)\n", small, t_few * 1e3,
		small * 10, t_many * 1e3, t_many / t_few);
	benchmark::Shutdown();
	return 0;
}
