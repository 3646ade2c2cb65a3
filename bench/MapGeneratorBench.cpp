// Terrain of the largest planet the game offers (180 x 90): the Perlin
// elevation and detail passes, and the shaping operations that the driver
// repeats while it looks for the requested land amount.
#include <benchmark/benchmark.h>

#include "HugeMap.h"
#include "game/backend/map/generator/SimplePerlin.h"
#include "game/backend/map/tile/Tiles.h"
#include "types/Buffer.h"
#include "util/random/Random.h"

namespace {

using game::backend::map::generator::SimplePerlin;
using game::backend::map::tile::Tiles;

// Times four stages of terrain generation on a grid of one fixed size, with every random source
// started from the same seed. The first benchmark builds elevations from nothing in each
// iteration. The detail and land benchmarks prepare the tiles once, keep them as serialized bytes
// and restore these with the clock paused, because the passes change the tiles in place. The last
// one restores nothing and switches between two sets of targets instead.
constexpr uint32_t kSeed = 20240601;

void BM_HugeElevations(benchmark::State& state) {
	Tiles tiles(nullptr, bench::kHugeMapWidth, bench::kHugeMapHeight);
	for (auto _ : state) {
		// A new random source for each iteration restarts the same sequence, so every iteration
		// computes the same terrain.
		util::random::Random random(kSeed);
		SimplePerlin generator(random);
		generator.GenerateElevations(&tiles, nullptr, nullptr);
		benchmark::DoNotOptimize(tiles.GetVector().data());
	}
	// The tile count is half of width times height: 180 * 90 / 2 = 8100 per iteration.
	state.SetItemsProcessed(state.iterations() * bench::kHugeMapWidth * bench::kHugeMapHeight / 2);
}
BENCHMARK(BM_HugeElevations)->Unit(benchmark::kMillisecond);

void BM_HugeDetails(benchmark::State& state) {
	util::random::Random random(kSeed);
	SimplePerlin generator(random);
	Tiles tiles(nullptr, bench::kHugeMapWidth, bench::kHugeMapHeight);
	generator.GenerateElevations(&tiles, nullptr, nullptr);
	generator.SetLandAmount(&tiles, 0.4f, nullptr);
	Tiles copy(nullptr, bench::kHugeMapWidth, bench::kHugeMapHeight);
	types::Buffer buffer = tiles.Serialize();
	const std::string bytes = buffer.ToString();
	for (auto _ : state) {
		// Restoring the land is setup, so it stays off the clock; without it, details would pile
		// up on the previous iteration's result.
		state.PauseTiming();
		types::Buffer fresh(bytes);
		copy.Unserialize(fresh);
		state.ResumeTiming();
		generator.GenerateDetails(&copy, nullptr, nullptr);
		benchmark::DoNotOptimize(copy.GetVector().data());
	}
	state.SetItemsProcessed(state.iterations() * bench::kHugeMapWidth * bench::kHugeMapHeight / 2);
}
BENCHMARK(BM_HugeDetails)->Unit(benchmark::kMillisecond);

// One try of the driver's land loop: shift, normalise, fix slopes.
void BM_HugeLandTry(benchmark::State& state) {
	util::random::Random random(kSeed);
	SimplePerlin generator(random);
	Tiles tiles(nullptr, bench::kHugeMapWidth, bench::kHugeMapHeight);
	generator.GenerateElevations(&tiles, nullptr, nullptr);
	const std::string bytes = tiles.Serialize().ToString();
	for (auto _ : state) {
		// Without this restore, the second iteration would begin with tiles already shifted to 0.4
		// land and with their slopes fixed.
		state.PauseTiming();
		types::Buffer fresh(bytes);
		tiles.Unserialize(fresh);
		state.ResumeTiming();
		generator.SetLandAmount(&tiles, 0.4f, nullptr);
		generator.NormalizeElevationsRange(&tiles, nullptr);
		generator.FixExtremeSlopes(&tiles, 650, nullptr);
		benchmark::DoNotOptimize(tiles.GetVector().data());
	}
	state.SetItemsProcessed(state.iterations() * bench::kHugeMapWidth * bench::kHugeMapHeight / 2);
}
BENCHMARK(BM_HugeLandTry)->Unit(benchmark::kMillisecond);

void BM_HugeAmounts(benchmark::State& state) {
	util::random::Random random(kSeed);
	SimplePerlin generator(random);
	Tiles tiles(nullptr, bench::kHugeMapWidth, bench::kHugeMapHeight);
	generator.GenerateElevations(&tiles, nullptr, nullptr);
	bool more = true;
	for (auto _ : state) {
		// The targets alternate, 0.4 fungus and 0.7 moisture, then 0.1 and 0.3, so that the
		// setters don't meet tiles already at the requested amount.
		generator.SetFungusAmount(&tiles, more ? 0.4f : 0.1f, nullptr);
		generator.SetMoistureAmount(&tiles, more ? 0.7f : 0.3f, nullptr);
		generator.SmoothTerrain(&tiles, false, true, nullptr);
		benchmark::DoNotOptimize(generator.GetLandAmount(&tiles, 0, nullptr));
		more = !more;
	}
	state.SetItemsProcessed(state.iterations() * bench::kHugeMapWidth * bench::kHugeMapHeight / 2);
}
BENCHMARK(BM_HugeAmounts)->Unit(benchmark::kMicrosecond);

}  // namespace
