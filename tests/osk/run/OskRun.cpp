// Runs one script file headless through a whole script engine with every
// builtin, as the script tests need it: what the script prints goes to
// standard output; an uncaught script error goes to standard error as
// "<class>: <reason> <position>" and the exit code is 1. A timer handler's
// script error does not stop the run (the engine logs it and runs the other
// timers on); its report goes to standard error, and the exit code is 1 too.
//
//   osk_run [--later] <script>[.trv.js]
//
// With --later each top-level statement of the script runs as a later entry
// of its own (see LaterEntries.h), and the timers then with a full collection
// after every step: what it prints and reports must not change.
// The script is included like any other, so its path resolves against the
// working directory; it runs on a thread with the stack of the engine's
// threads. Timers run until none is pending, on a clock that stands still
// while scripts run and then skips to the next due time: their order
// depends on their delays alone, not on how busy the machine is. Exit codes:
// 0 done, 1 uncaught script error, 2 bad use or timers that never end, 3 an
// internal error (no script error).
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "LaterEntries.h"
#include "common/Thread.h"
#include "engine/Engine.h"
#include "gc/Space.h"
#include "osk/Async.h"
#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "osk/NameHash.h"
#include "osk/OSK.h"
#include "osk/Val.h"
#include "osk/Types.h"
#include "osk/context/GlobalContext.h"
#include "osk/parser/Parser.h"
#include "osk/program/Program.h"
#include "osk/runner/Runner.h"
#include "platform/Thread.h"
#include "util/FS.h"
#include "support/NullGraphics.h"
#include "support/StillClock.h"

namespace {

const std::string SUFFIX = ".trv.js";

// Timers may not keep a test busy for ever.
constexpr int MAX_STEPS = 20000;
constexpr auto MAX_TIME = std::chrono::seconds(20);
// Collections now and then show values the engine fails to keep alive.
constexpr int COLLECT_EVERY = 16;

void Collect(osk::OSK& osk) {
	while (osk.GetGCSpace()->Collect()) {
	}
}

// Runs the script as the entries of test::LaterEntries, each in an
// accumulation of its own with a full collection after it, in the global
// context an include of the file would give it (showing the file's own lines
// in error reports). The parsers and programs are kept for the timers.
void RunLater(osk::OSK& osk, const std::string& file, std::vector<std::unique_ptr<osk::program::Program>>& programs) {
	const std::string source = util::FS::ReadTextFile(file, '/');
	const test::LaterEntries later(source);
	gc::Space* const space = osk.GetGCSpace();
	osk::context::GlobalContext* global = nullptr;
	space->Accumulate(&osk, [&]() {
		osk::ExecutionPointer ep;
		// Whole first, so it fails as an include of it fails before anything ran.
		auto* parser = osk.CreateParser(file, source, 1);
		osk.AddRootObject(parser);
		programs.emplace_back(parser->Parse());
		global = osk.CreateGlobalContext(file, &source);
		for (const auto& name : later.names) {
			global->CreateVariable(name, osk::NameHash(name), osk::Val::Undefined(), osk::si_t(), ep);
		}
	});
	Collect(osk);
	for (const auto& entry : later.entries) {
		space->Accumulate(&osk, [&]() {
			osk::ExecutionPointer ep;
			auto* parser = osk.CreateParser(file, entry.text, 1);
			osk.AddRootObject(parser);
			programs.emplace_back(parser->Parse());
			osk.GetRunner()->Execute(global, ep, programs.back().get());
			for (const auto& name : entry.constants) {
				osk::context::Context* holder = nullptr;
				global->FindVariable(name, osk::NameHash(name), holder)->is_const = true;
			}
		});
		Collect(osk);
	}
}

int Run(const std::string& argument, bool later) {
	std::string path = argument;
	if (path.size() > SUFFIX.size() && path.compare(path.size() - SUFFIX.size(), SUFFIX.size(), SUFFIX) == 0) {
		path.resize(path.size() - SUFFIX.size());
	}
	// The timers' handlers point into the programs: they outlive the engine.
	std::vector<std::unique_ptr<osk::program::Program>> programs;

	// The engine receives the log lines (and drops them): the script's output
	// alone reaches standard output.
	test::NullGraphics graphics;
	// Outlives the engine, which runs what is left of the timers at its end.
	test::StillClock clock;
	Engine engine(
		nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &graphics, nullptr, nullptr,
		nullptr);
	auto osk = std::make_unique<osk::OSK>();
	osk->GetAsync()->SetClock(&clock);
	// Every chance to free what a block made is taken, so a value the
	// interpreter fails to keep alive shows at once.
	osk->GetGCSpace()->SetRegionThreshold(1, false);
	// The timer object logs the errors of handlers.
	const std::string timer_prefix = "<" + osk->GetAsync()->GetFullName() + "> ";
	std::mutex timer_errors_mutex;
	std::vector<std::string> timer_errors;
	engine.AddLogListener(&timer_errors, [&](const std::string& line) {
		if (line.compare(0, timer_prefix.size(), timer_prefix) == 0) {
			std::lock_guard guard(timer_errors_mutex);
			timer_errors.push_back(line.substr(timer_prefix.size()));
		}
	});
	struct Unlisten {
		Engine& engine;
		const void* owner;
		~Unlisten() { engine.RemoveLogListener(owner); }
	} unlisten{ engine, &timer_errors };
	try {
		if (later) {
			RunLater(*osk, path + SUFFIX, programs);
		}
		else {
			osk::ExecutionPointer ep;
			osk->GetGCSpace()->Accumulate(osk.get(), [&]() {
				osk->GetInclude(osk->GetGCSpace(), nullptr, osk::si_t(), ep, path);
			});
		}
		Collect(*osk);
		const auto start = std::chrono::steady_clock::now();
		for (int step = 1; osk->GetAsync()->GetTimersCount() > 0; step++) {
			if (step > MAX_STEPS || std::chrono::steady_clock::now() - start > MAX_TIME) {
				std::fprintf(stderr, "osk_run: timers still pending after %d steps\n", step - 1);
				osk->GetAsync()->StopTimers();
				return 2;
			}
			osk->Iterate();
			if (later || step % COLLECT_EVERY == 0) {
				Collect(*osk);
			}
			clock.SkipToNextDue(*osk->GetAsync());
		}
		Collect(*osk);
	} catch (const osk::Exception& e) {
		osk->GetAsync()->StopTimers();
		std::fflush(stdout);
		std::fprintf(stderr, "%s: %s %s\n", e.error_class.c_str(), e.reason.c_str(), e.si.ToString().c_str());
		return 1;
	} catch (const std::exception& e) {
		osk->GetAsync()->StopTimers();
		std::fflush(stdout);
		std::fprintf(stderr, "osk_run: internal error: %s\n", e.what());
		return 3;
	}
	osk.reset();
	std::fflush(stdout);
	for (const auto& error : timer_errors) {
		std::fprintf(stderr, "%s", error.c_str());
		if (error.empty() || error.back() != '\n') {
			std::fputc('\n', stderr);
		}
	}
	return timer_errors.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
	const bool later = argc == 3 && std::string(argv[1]) == "--later";
	if (argc != 2 && !later) {
		std::fprintf(stderr, "usage: osk_run [--later] <script>[.trv.js]\n");
		return 2;
	}
	// On a thread with the stack the engine gives the threads that run
	// scripts, so deep calls end where they end in the program.
	int code = 3;
	const std::string script = argv[argc - 1];
	platform::Thread runner(common::Thread::STACK_SIZE, [&]() { code = Run(script, later); });
	runner.Join();
	std::fflush(stdout);
	return code;
}
