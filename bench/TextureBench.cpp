// Map generation composites thousands of 56 x 56 terrain cells into the map's
// texture, and the frontend repaints whole sprite sheets per faction: these
// measure those operations at their real sizes.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "types/Buffer.h"
#include "types/texture/Texture.h"
#include "util/Perlin.h"
#include "util/random/Random.h"

namespace {

using namespace types::texture;

void Fill(Texture& t) {
	uint32_t v = 0x12345678u;
	for (uint64_t y = 0; y < t.GetHeight(); y++) {
		for (uint64_t x = 0; x < t.GetWidth(); x++) {
			v = v * 1664525u + 1013904223u;
			t.SetPixel(x, y, v | 0xff000000u);
		}
	}
}

// One 56 x 56 cell per iteration, with the flag sets the terrain passes use.
void BM_AddFromCell(benchmark::State& state) {
	const add_flag_t flags = static_cast<add_flag_t>(state.range(0));
	Texture source(1024, 1024);
	Fill(source);
	Texture dest(1024, 1024);
	util::random::Random random(42);
	util::Perlin perlin(7);
	uint64_t cell = 0;
	for (auto _ : state) {
		const uint64_t x = (cell % 17) * 57;
		const uint64_t y = ((cell / 17) % 17) * 57;
		dest.AddFrom(&source, flags, x, y, x + 55, y + 55, y, x, static_cast<uint8_t>(cell & 3), 0.8f, &random,
			&perlin);
		dest.ClearUpdatedAreas();
		cell++;
	}
	state.SetItemsProcessed(state.iterations() * 56 * 56);
}
BENCHMARK(BM_AddFromCell)
	->Arg(AM_DEFAULT)
	->Arg(AM_MERGE)
	->Arg(AM_ROUND_TOP_LEFT | AM_ROUND_BOTTOM_RIGHT | AM_MERGE)
	->Arg(AM_ROUND_TOP_LEFT | AM_ROUND_TOP_RIGHT | AM_BORDER | AM_RANDOM_MIRROR_X)
	->Arg(AM_EDGE_LEFT | AM_EDGE_TOP | AM_BORDER | AM_EDGE_MARGIN_LEFT)
	->Arg(AM_GRADIENT_LEFT | AM_GRADIENT_TOP | AM_MERGE)
	->Arg(AM_JITTER_ALL | AM_RANDOM_SHIFT_X | AM_RANDOM_SHIFT_Y)
	// The land pass's blend of a neighbour's moisture.
	->Arg(AM_JITTER | AM_GRADIENT_HALF | AM_GRADIENT_LEFT | AM_GRADIENT_BOTTOM | AM_MIRROR_X | AM_MIRROR_Y |
		AM_MERGE);

// The texture loader cuts regions out of loaded images: no flags, no turn,
// full alpha.
void BM_AddFromRegion(benchmark::State& state) {
	Texture source(1024, 1024);
	Fill(source);
	Texture dest(100, 62);
	uint64_t cell = 0;
	for (auto _ : state) {
		const uint64_t x = (cell % 10) * 101;
		const uint64_t y = ((cell / 10) % 16) * 63;
		dest.AddFrom(&source, AM_DEFAULT, x, y, x + 99, y + 61, 0, 0);
		dest.ClearUpdatedAreas();
		cell++;
	}
	state.SetItemsProcessed(state.iterations() * 100 * 62);
}
BENCHMARK(BM_AddFromRegion);

void BM_RepaintSheet(benchmark::State& state) {
	Texture source(1024, 1024);
	// Few colours in long runs, as in a sprite sheet.
	for (uint64_t y = 0; y < 1024; y++) {
		for (uint64_t x = 0; x < 1024; x++) {
			source.SetPixel(x, y, 0xff000000u | static_cast<uint32_t>((x / 13 + y / 7) % 6));
		}
	}
	const Texture::repaint_rules_t rules = { { 0xff000001u, 0xff0000ffu }, { 0xff000003u, 0xff00ff00u } };
	Texture dest(1024, 1024);
	for (auto _ : state) {
		dest.RepaintFrom(&source, rules);
		benchmark::DoNotOptimize(dest.GetBitmap());
	}
	state.SetItemsProcessed(state.iterations() * 1024 * 1024);
}
BENCHMARK(BM_RepaintSheet)->Unit(benchmark::kMillisecond);

void BM_WholeImage(benchmark::State& state) {
	Texture t(1024, 1024);
	Fill(t);
	for (auto _ : state) {
		switch (state.range(0)) {
			case 0: t.Rotate(); break;
			case 1: t.FlipV(); break;
			case 2: t.SetContrast(1.01f); break;
			default: t.SetAlpha(0.9f); break;
		}
		benchmark::DoNotOptimize(t.GetBitmap());
	}
	state.SetItemsProcessed(state.iterations() * 1024 * 1024);
}
BENCHMARK(BM_WholeImage)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// A map's terrain texture travels inside the map data.
void BM_SerializeRoundTrip(benchmark::State& state) {
	Texture source(1024, 1024);
	Fill(source);
	Texture target(1024, 1024);
	for (auto _ : state) {
		types::Buffer buffer = source.Serialize();
		target.Unserialize(buffer);
	}
	state.SetBytesProcessed(state.iterations() * 1024 * 1024 * 4);
}
BENCHMARK(BM_SerializeRoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace
