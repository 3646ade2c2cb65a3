// The world snapshot of the largest map, as the host writes it for a joining
// player and the player reads it: its first and largest item holds the map's
// tiles, one nested buffer per tile inside the grid's buffer. Writing appends
// item after item to growing buffers, so its time shows how much of what was
// written is copied again as they grow.
#include <benchmark/benchmark.h>

#include <string>

#include "HugeMap.h"
#include "game/backend/map/Map.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/map/tile/Tiles.h"
#include "types/Buffer.h"

namespace {

using game::backend::map::Map;
using game::backend::map::tile::Tile;
using game::backend::map::tile::Tiles;

// A huge map's tiles with values of every size, read into a map as a joining
// player's game reads them.
void LoadHugeMap(Map& map) {
	Tiles tiles(nullptr, bench::kHugeMapWidth, bench::kHugeMapHeight);
	tiles.Clear();
	int64_t n = 0;
	for (Tile* tile : tiles.GetTilePointers(nullptr)) {
		n++;
		for (int64_t* corner : tile->elevation.corners) {
			*corner = (n * 7919) % 7000 - 3500;
		}
		tile->moisture = static_cast<uint8_t>(n % 3 + 1);
		tile->rockiness = static_cast<uint8_t>(n % 3 + 1);
		tile->features = static_cast<uint16_t>(n % 256);
		tile->Update();
	}
	types::Buffer grid(tiles.Serialize().ToString());
	map.UnserializeTiles(&grid);
}

// The snapshot's bytes: the tiles item first, then what the managers add
// (small beside it).
std::string WriteSnapshot(const Map& map) {
	types::Buffer snapshot;
	map.SerializeTiles(&snapshot);
	return snapshot.ToString();
}

void BM_HugeMapSnapshotWrite(benchmark::State& state) {
	Map map(nullptr);
	LoadHugeMap(map);
	size_t size = 0;
	for (auto _ : state) {
		const std::string bytes = WriteSnapshot(map);
		size = bytes.size();
		benchmark::DoNotOptimize(bytes.data());
	}
	state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
	state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_HugeMapSnapshotWrite)->Unit(benchmark::kMillisecond);

void BM_HugeMapSnapshotRead(benchmark::State& state) {
	std::string bytes;
	{
		Map map(nullptr);
		LoadHugeMap(map);
		bytes = WriteSnapshot(map);
	}
	for (auto _ : state) {
		types::Buffer snapshot(bytes);
		types::Buffer tiles(snapshot.ReadString());
		Map map(nullptr);
		benchmark::DoNotOptimize(map.UnserializeTiles(&tiles));
	}
	state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_HugeMapSnapshotRead)->Unit(benchmark::kMillisecond);

}  // namespace
