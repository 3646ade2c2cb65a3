// Resident memory of the whole program with a running game: the quick
// start's game on the synthetic installation, at the whole-program test's
// map size and on the largest planet, in a 1024 x 768 window on this
// machine's renderer (under Xvfb, Mesa's software renderer, whose copies of
// textures and buffers are in the process too). "peak_MiB" is the most the
// process held up to then, "settled_MiB" what it holds three seconds after
// the first turn began, once the map view and the in-game interface are up.
// The time is the program's whole run. The largest planet's initialisation
// time (MapInit) and the map view's frame (MapViewFrame) go beside these
// figures. Needs a display: run under xvfb-run.
#include <benchmark/benchmark.h>

#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "HugeMap.h"
#include "ProgramOutput.h"
#include "QuickStart.h"

namespace {

const char SETTLED_SCRIPT[] = R"(
#main((torvin) => {
	torvin.game.on('turn', (e) => {
		#async(3000, () => {
			#print('settled');
			#async(500, () => {
				torvin.exit();
			});
		});
	});
});
)";

// A value of /proc/<pid>/status in kB ("VmHWM", "VmRSS"), in MiB.
double StatusMiB(const pid_t pid, const std::string& key) {
	std::ifstream status("/proc/" + std::to_string(pid) + "/status");
	std::string line;
	while (std::getline(status, line)) {
		if (line.rfind(key + ":", 0) == 0) {
			return std::stod(line.substr(key.size() + 1)) / 1024.0;
		}
	}
	throw std::runtime_error("no " + key + " for process " + std::to_string(pid));
}

void MeasureGame(benchmark::State& state, const std::string& map_size) {
	if (!std::getenv("DISPLAY")) {
		state.SkipWithError("needs a display (run under xvfb-run)");
		return;
	}
	const std::filesystem::path dir = bench::WriteQuickStartDirectory("gamememory", "memory", SETTLED_SCRIPT);
	double peak = 0;
	double settled = 0;
	for (auto _ : state) {
		pid_t child = 0;
		bool measured = false;
		try {
			bench::RunProgram(
				dir.string(), bench::QuickStartArguments(dir, "memory", map_size),
				[&](const std::string& output) {
					if (!measured && output.find("] settled\n") != std::string::npos) {
						peak = StatusMiB(child, "VmHWM");
						settled = StatusMiB(child, "VmRSS");
						measured = true;
					}
				},
				[&](const pid_t pid) { child = pid; });
			if (!measured) {
				throw std::runtime_error("the game never settled");
			}
		}
		catch (const std::exception& e) {
			state.SkipWithError(e.what());
			break;
		}
	}
	state.counters["peak_MiB"] = peak;
	state.counters["settled_MiB"] = settled;
	std::filesystem::remove_all(dir);
}

void BM_GameMemory40x20(benchmark::State& state) {
	MeasureGame(state, "40x20");
}
BENCHMARK(BM_GameMemory40x20)->Unit(benchmark::kSecond)->Iterations(1);

void BM_GameMemoryHugeMap(benchmark::State& state) {
	MeasureGame(state, std::to_string(bench::kHugeMapWidth) + "x" + std::to_string(bench::kHugeMapHeight));
}
BENCHMARK(BM_GameMemoryHugeMap)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
