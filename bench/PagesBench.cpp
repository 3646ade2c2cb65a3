// What having fresh pages provided ahead of their writer (PagePrefaulter)
// and asking for large pages (AdviseLargePages) buy and cost on the two
// kinds of fresh memory a map's initialisation writes: its moisture cells,
// every byte written once in order (97 MiB on the largest planet), and the
// terrain texture's cells, of which under a third are written, scattered
// over the map. Each run takes the block fresh from the system, writes it
// as the passes do, and reports the time and the memory the block holds
// once written ("resident_MiB"), beside what its writes need
// ("written_MiB").
#include <benchmark/benchmark.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/Memory.h"
#include "platform/PagePrefaulter.h"
#include "util/random/Random.h"

namespace {

constexpr size_t kCell = 56 * 56 * 4;
constexpr size_t kRow = 56 * 4;

enum mode_t : int64_t {
	M_PLAIN = 0,
	M_LARGE_PAGES = 1,
	M_PREFAULT = 2,
	M_BOTH = 3,
};

double ResidentMiB(const void* data, size_t size) {
	const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
	std::vector<unsigned char> in((size + page - 1) / page);
	if (mincore(const_cast<void*>(data), size, in.data()) != 0) {
		return -1;
	}
	size_t count = 0;
	for (const unsigned char c : in) {
		count += c & 1;
	}
	return static_cast<double>(count * page) / (1 << 20);
}

// The cells of the largest planet: 90 x 90 tiles of moisture, or the four
// layer strips of 181 x 90 cells of the terrain texture.
void Run(benchmark::State& state, const size_t cells, const double share) {
	const auto mode = static_cast<mode_t>(state.range(0));
	const size_t size = cells * kCell;
	// The cells written, in the order the passes write them.
	std::vector<size_t> order;
	util::random::Random random(7);
	for (size_t i = 0; i < cells; i++) {
		if (share >= 1.0 || random.GetFloat(0.0f, 1.0f) < share) {
			order.push_back(i);
		}
	}
	std::vector<unsigned char> source(kCell, 0x5a);
	double resident = 0;
	for (auto _ : state) {
		auto* block = static_cast<unsigned char*>(platform::AllocatePages(size));
		if (mode == M_LARGE_PAGES || mode == M_BOTH) {
			platform::AdviseLargePages(block, size);
		}
		std::unique_ptr<platform::PagePrefaulter> prefaulter;
		if (mode == M_PREFAULT || mode == M_BOTH) {
			std::vector<platform::PagePrefaulter::block_t> blocks;
			for (const size_t i : order) {
				blocks.push_back({ block + i * kCell, kCell });
			}
			prefaulter = std::make_unique<platform::PagePrefaulter>(std::move(blocks));
		}
		for (const size_t i : order) {
			for (size_t row = 0; row < 56; row++) {
				std::memcpy(block + i * kCell + row * kRow, source.data() + row * kRow, kRow);
			}
		}
		prefaulter.reset();
		benchmark::DoNotOptimize(block[order.back() * kCell]);
		state.PauseTiming();
		resident = ResidentMiB(block, size);
		platform::FreePages(block, size);
		state.ResumeTiming();
	}
	state.counters["resident_MiB"] = resident;
	state.counters["written_MiB"] = static_cast<double>(order.size() * kCell) / (1 << 20);
}

void EveryMode(benchmark::internal::Benchmark* b) {
	b->ArgName("mode")
		->Arg(M_PLAIN)
		->Arg(M_LARGE_PAGES)
		->Arg(M_PREFAULT)
		->Arg(M_BOTH)
		->Unit(benchmark::kMillisecond)
		->Repetitions(5)
		->ReportAggregatesOnly(true);
}

void BM_MoistureCells(benchmark::State& state) {
	Run(state, 90 * 90, 1.0);
}
BENCHMARK(BM_MoistureCells)->Apply(EveryMode);

void BM_TerrainCells(benchmark::State& state) {
	Run(state, 181 * 90 * 4, 0.28);
}
BENCHMARK(BM_TerrainCells)->Apply(EveryMode);

}  // namespace
