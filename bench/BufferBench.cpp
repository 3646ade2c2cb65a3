// Buffer throughput: the buffer carries world snapshots and map files, so
// writing and reading many small items, long strings and raw blocks, and
// nesting members, must stay cheap.
#include <benchmark/benchmark.h>

#include <string>

#include "types/Buffer.h"
#include "types/Color.h"
#include "types/Vec2.h"
#include "types/Vec3.h"

namespace {

using types::Buffer;

// The buffer is created inside the timed loop, so its growth from empty is part of the measured
// cost.
void BM_WriteInts(benchmark::State& state) {
	const int64_t count = state.range(0);
	for (auto _ : state) {
		Buffer buf;
		for (int64_t i = 0; i < count; i++) {
			buf.WriteInt(i);
		}
		// Handing the length to DoNotOptimize gives the writes a visible result, so that the
		// compiler can't drop them.
		benchmark::DoNotOptimize(buf.GetLength());
	}
	state.SetItemsProcessed(state.iterations() * count);
	// Throughput counts 14 bytes an item, so 1,000 items report 14,000 bytes per iteration.
	// BM_ReadInts uses the same factor, and the two rates compare only while both agree.
	state.SetBytesProcessed(state.iterations() * count * 14);
}
BENCHMARK(BM_WriteInts)->Arg(1000)->Arg(100000);

void BM_ReadInts(benchmark::State& state) {
	const int64_t count = state.range(0);
	Buffer source;
	for (int64_t i = 0; i < count; i++) {
		source.WriteInt(i);
	}
	const std::string bytes = source.ToString();
	for (auto _ : state) {
		// Reading uses up the items, so an iteration needs a new buffer; the pause keeps its
		// construction out of the read time.
		state.PauseTiming();
		Buffer buf(bytes);
		state.ResumeTiming();
		int64_t sum = 0;
		for (int64_t i = 0; i < count; i++) {
			sum += buf.ReadInt();
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * count);
	state.SetBytesProcessed(state.iterations() * count * 14);
}
BENCHMARK(BM_ReadInts)->Arg(1000)->Arg(100000);

void BM_WriteString(benchmark::State& state) {
	const std::string value(static_cast<size_t>(state.range(0)), 'x');
	for (auto _ : state) {
		Buffer buf;
		for (int i = 0; i < 16; i++) {
			buf.WriteString(value);
		}
		benchmark::DoNotOptimize(buf.GetLength());
	}
	// Only the text itself is counted: at 1 MiB a string, 16 strings give 16 MiB per iteration.
	state.SetBytesProcessed(state.iterations() * 16 * state.range(0));
}
BENCHMARK(BM_WriteString)->Arg(16)->Arg(1024)->Arg(64 * 1024)->Arg(1024 * 1024);

void BM_ReadString(benchmark::State& state) {
	const std::string value(static_cast<size_t>(state.range(0)), 'x');
	Buffer source;
	for (int i = 0; i < 16; i++) {
		source.WriteString(value);
	}
	const std::string bytes = source.ToString();
	for (auto _ : state) {
		state.PauseTiming();
		Buffer buf(bytes);
		state.ResumeTiming();
		for (int i = 0; i < 16; i++) {
			benchmark::DoNotOptimize(buf.ReadString());
		}
	}
	state.SetBytesProcessed(state.iterations() * 16 * state.range(0));
}
BENCHMARK(BM_ReadString)->Arg(16)->Arg(1024)->Arg(64 * 1024)->Arg(1024 * 1024);

void BM_DataRoundTrip(benchmark::State& state) {
	// A texture's pixels: one large Data item.
	const std::string pixels(static_cast<size_t>(state.range(0)), '\x5a');
	for (auto _ : state) {
		Buffer buf;
		buf.WriteData(pixels.data(), static_cast<uint32_t>(pixels.size()));
		// The timing covers the write, the copy out through ToString, the second buffer's
		// construction and the read, while the byte count takes the pixels once.
		Buffer in(buf.ToString());
		benchmark::DoNotOptimize(in.ReadData());
	}
	state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DataRoundTrip)->Arg(4 * 1024 * 1024);

// A map-like snapshot: many tiles, each a nested buffer of a few items.
std::string WriteTiles(int count) {
	Buffer map;
	// The size and the count come before the tiles, and BM_ReadSnapshot reads them in this order.
	// A field added, removed or moved here or in the tile needs the same change there.
	map.WriteVec2u({ 80, 40 });
	map.WriteInt(count);
	for (int i = 0; i < count; i++) {
		Buffer tile;
		tile.WriteInt(i);
		tile.WriteFloat(0.5f * static_cast<float>(i));
		tile.WriteVec3({ 1.0f, 2.0f, 3.0f });
		tile.WriteColor(types::Color(0.1f, 0.2f, 0.3f, 1.0f));
		tile.WriteBool(i % 2 == 0);
		tile.WriteString("rocky");
		// The finished tile goes in as one string item, so the reader can take it out whole and
		// open it as a buffer of its own.
		map.WriteString(tile.ToString());
	}
	return map.ToString();
}

void BM_WriteSnapshot(benchmark::State& state) {
	const int count = static_cast<int>(state.range(0));
	for (auto _ : state) {
		benchmark::DoNotOptimize(WriteTiles(count));
	}
	state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_WriteSnapshot)->Arg(80 * 40);

void BM_ReadSnapshot(benchmark::State& state) {
	const int count = static_cast<int>(state.range(0));
	const std::string bytes = WriteTiles(count);
	for (auto _ : state) {
		// Unlike in BM_ReadInts, building the buffer from the bytes is timed here, as is building
		// the nested one for a tile.
		Buffer map(bytes);
		benchmark::DoNotOptimize(map.ReadVec2u());
		const int64_t n = map.ReadInt();
		float sum = 0;
		for (int64_t i = 0; i < n; i++) {
			Buffer tile(map.ReadString());
			// The index isn't used, but it must be read to get to the float behind it.
			tile.ReadInt();
			sum += tile.ReadFloat();
			// For tile 2 the float is 1.0 and z is 3.0, so the tile adds 4.0 to the sum.
			sum += tile.ReadVec3().z;
			types::Color color;
			tile.ReadColor(color);
			tile.ReadBool();
			benchmark::DoNotOptimize(tile.ReadString());
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * count);
	state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadSnapshot)->Arg(80 * 40);

}  // namespace
