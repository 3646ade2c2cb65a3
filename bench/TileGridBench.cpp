// The tile grid of the largest planet the game offers (180 x 90): building
// and linking it, writing its map-file body and reading one back, and a walk
// over every tile's neighbours, as the map passes do.
#include <benchmark/benchmark.h>

#include <string>

#include "HugeMap.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/Tiles.h"
#include "types/Buffer.h"

namespace {

using game::backend::map::tile::Tile;
using game::backend::map::tile::Tiles;


// Gives the grid repeatable, varied contents. Elevations climb by 13 from -3500 and restart once
// past 3500, so the highest is 3507 and the pattern repeats after 540 tiles.
void Fill(Tiles& tiles) {
	tiles.Clear();
	int64_t next = -3500;
	for (Tile* tile : tiles.GetTilePointers(nullptr)) {
		tile->elevation_data.bottom = next;
		next = next >= 3500 ? -3500 : next + 13;
		// Taken after the step, so the first tile has elevation -3500 but moisture -3487 & 3 = 1;
		// the mask keeps it within 0 to 3.
		tile->moisture = static_cast<uint8_t>(next & 3);
	}
	// A second pass, so that no tile updates before all the others have their elevation and
	// moisture.
	for (Tile* tile : tiles.GetTilePointers(nullptr)) {
		tile->Update();
	}
}

void BM_BuildHugeGrid(benchmark::State& state) {
	for (auto _ : state) {
		// Built and destroyed within the iteration, so the teardown is timed too.
		Tiles tiles(nullptr, bench::kHugeMapWidth, bench::kHugeMapHeight);
		benchmark::DoNotOptimize(tiles.GetVector().data());
	}
	// The grid counts as half of width times height: 180 * 90 / 2 = 8100 tiles.
	state.SetItemsProcessed(state.iterations() * bench::kHugeMapWidth * bench::kHugeMapHeight / 2);
}
BENCHMARK(BM_BuildHugeGrid)->Unit(benchmark::kMillisecond);

void BM_SerializeHugeGrid(benchmark::State& state) {
	Tiles tiles(nullptr, bench::kHugeMapWidth, bench::kHugeMapHeight);
	Fill(tiles);
	size_t bytes = 0;
	for (auto _ : state) {
		const types::Buffer buffer = tiles.Serialize();
		bytes = buffer.GetLength();
		benchmark::DoNotOptimize(bytes);
	}
	state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_SerializeHugeGrid)->Unit(benchmark::kMillisecond);

void BM_UnserializeHugeGrid(benchmark::State& state) {
	Tiles source(nullptr, bench::kHugeMapWidth, bench::kHugeMapHeight);
	Fill(source);
	const std::string bytes = source.Serialize().ToString();
	// Starts empty and is reused: only the first iteration reads into a grid without tiles.
	Tiles tiles(nullptr, 0, 0);
	for (auto _ : state) {
		// Reading advances a buffer's position, so each pass needs a new one.
		types::Buffer buffer(bytes);
		tiles.Unserialize(buffer);
		benchmark::DoNotOptimize(tiles.GetVector().data());
	}
	state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_UnserializeHugeGrid)->Unit(benchmark::kMillisecond);

void BM_NeighbourWalkHugeGrid(benchmark::State& state) {
	Tiles tiles(nullptr, bench::kHugeMapWidth, bench::kHugeMapHeight);
	Fill(tiles);
	const auto all = tiles.GetTilePointers(nullptr);
	for (auto _ : state) {
		int64_t sum = 0;
		for (const Tile* tile : all) {
			for (const Tile* neighbour : tile->neighbours) {
				sum += *neighbour->elevation.center;
			}
		}
		benchmark::DoNotOptimize(sum);
	}
	// Counts eight neighbours for each tile.
	state.SetItemsProcessed(state.iterations() * all.size() * 8);
}
BENCHMARK(BM_NeighbourWalkHugeGrid);

}  // namespace
