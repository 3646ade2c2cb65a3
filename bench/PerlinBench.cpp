// Map generation samples noise for every tile of every pass; these measure one
// sample and a multi-octave sample, and building a seeded table.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "util/Perlin.h"

namespace {

void BM_PerlinNoise(benchmark::State& state) {
	const util::Perlin perlin(12345);
	float x = 0.13f;
	float sum = 0.0f;
	for (auto _ : state) {
		sum += perlin.Noise(x, x * 0.7f, 0.5f);
		x += 0.37f;
		if (x > 1000.0f) {
			x -= 1000.0f;
		}
	}
	benchmark::DoNotOptimize(sum);
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PerlinNoise);

void BM_PerlinOctaveNoise(benchmark::State& state) {
	const util::Perlin perlin(12345);
	const uint64_t octaves = static_cast<uint64_t>(state.range(0));
	float x = 0.13f;
	float sum = 0.0f;
	for (auto _ : state) {
		sum += perlin.OctaveNoise(x, x * 0.7f, 0.0f, octaves);
		x += 0.37f;
		if (x > 1000.0f) {
			x -= 1000.0f;
		}
	}
	benchmark::DoNotOptimize(sum);
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PerlinOctaveNoise)->Arg(4)->Arg(8);

// A 256 x 256 map's worth of samples, as the generator takes them.
void BM_PerlinGrid(benchmark::State& state) {
	const util::Perlin perlin(777);
	for (auto _ : state) {
		float sum = 0.0f;
		for (int y = 0; y < 256; y++) {
			for (int x = 0; x < 256; x++) {
				sum += perlin.OctaveNoise(static_cast<float>(x) * 0.05f, static_cast<float>(y) * 0.05f, 0.0f, 6);
			}
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * 256 * 256);
}
BENCHMARK(BM_PerlinGrid)->Unit(benchmark::kMillisecond);

void BM_PerlinSeededTable(benchmark::State& state) {
	uint32_t seed = 1;
	for (auto _ : state) {
		util::Perlin perlin(seed++);
		benchmark::DoNotOptimize(perlin.GetPermutation().data());
	}
}
BENCHMARK(BM_PerlinSeededTable);

}  // namespace
