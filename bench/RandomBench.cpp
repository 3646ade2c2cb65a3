// Draw and shuffle costs of the seedable generator; the map generator shuffles
// lists of tiles and draws for every tile.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "util/random/Random.h"

namespace {

void BM_RandomGetUInt(benchmark::State& state) {
	util::random::Random random(1);
	uint32_t sum = 0;
	for (auto _ : state) {
		sum += random.GetUInt(0, 999);
	}
	benchmark::DoNotOptimize(sum);
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RandomGetUInt);

void BM_RandomGetFloat(benchmark::State& state) {
	util::random::Random random(1);
	float sum = 0.0f;
	for (auto _ : state) {
		sum += random.GetFloat(-1.0f, 1.0f);
	}
	benchmark::DoNotOptimize(sum);
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RandomGetFloat);

void BM_RandomShuffle(benchmark::State& state) {
	util::random::Random random(1);
	std::vector<void*> items(static_cast<size_t>(state.range(0)));
	for (auto _ : state) {
		random.Shuffle(items);
		benchmark::DoNotOptimize(items.data());
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RandomShuffle)->Arg(10)->Arg(4096)->Arg(100000);

}  // namespace
