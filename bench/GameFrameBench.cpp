// Frames of a running game in the whole program: the quick start's game on
// the synthetic installation, with the in-game interface (bottom bar,
// minimap, previews of the selected unit, which blinks), drawn into a
// 1024 x 768 window without vsync or a rate limit. A mod counts the
// main-thread steps (one frame each) over five seconds, two seconds after
// the first turn began. Needs a display: run under xvfb-run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "HugeMap.h"
#include "ProgramOutput.h"
#include "QuickStart.h"

namespace {

// A zero-delay timer runs once in each main-thread step after the one that
// armed it.
const char COUNTER_SCRIPT[] = R"(
#main((torvin) => {
	torvin.game.on('turn', (e) => {
		#async(2000, () => {
			let frames = 0;
			let counting = true;
			let tick = () => {
				if (counting) {
					frames++;
					#async(0, tick);
				}
			};
			#async(0, tick);
			#async(5000, () => {
				counting = false;
				#print('frames', frames);
				torvin.exit();
			});
		});
	});
});
)";

void Run(benchmark::State& state, const std::string& map_size) {
	if (!std::getenv("DISPLAY")) {
		state.SkipWithError("needs a display (run under xvfb-run)");
		return;
	}
	const std::filesystem::path dir = bench::WriteQuickStartDirectory("gameframe", "frames", COUNTER_SCRIPT);
	double frames = 0;
	for (auto _ : state) {
		try {
			const std::string output =
				bench::RunProgram(dir.string(), bench::QuickStartArguments(dir, "frames", map_size));
			const size_t at = output.rfind("frames ");
			if (at == std::string::npos) {
				throw std::runtime_error("no frame count: " + output);
			}
			frames = std::stod(output.substr(at + 7));
			if (frames <= 0) {
				throw std::runtime_error("no frames: " + output);
			}
			state.SetIterationTime(5.0 / frames);
		}
		catch (const std::exception& e) {
			state.SkipWithError(e.what());
			break;
		}
	}
	state.counters["fps"] = frames / 5.0;
	std::filesystem::remove_all(dir);
}

// The map of the whole-program test's game.
void BM_GameFrame40x20(benchmark::State& state) {
	Run(state, "40x20");
}
BENCHMARK(BM_GameFrame40x20)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GameFrameHugeMap(benchmark::State& state) {
	Run(state, std::to_string(bench::kHugeMapWidth) + "x" + std::to_string(bench::kHugeMapHeight));
}
BENCHMARK(BM_GameFrameHugeMap)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
