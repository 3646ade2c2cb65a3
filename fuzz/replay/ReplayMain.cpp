// Runs a fuzz target without libFuzzer: every file of the seed folders given on
// the command line, then a fixed number of deterministic mutations of them, so
// the test build exercises the same entry point under the sanitizers.
//
//   fuzz_replay TARGET SEEDS...
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "replay/FuzzTargets.h"

namespace {

// A path that cannot be opened yields an empty vector, so it still runs as an empty input.
std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
	std::ifstream in(path, std::ios::binary);
	return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

void Mutate(std::vector<uint8_t>& data, std::mt19937& rng) {
	const auto pick = [&](size_t n) { return n ? static_cast<size_t>(rng() % n) : 0; };
	switch (rng() % 6) {
		case 0:
			if (!data.empty()) data[pick(data.size())] ^= static_cast<uint8_t>(1u << (rng() % 8));
			break;
		case 1:
			if (!data.empty()) data[pick(data.size())] = static_cast<uint8_t>(rng());
			break;
		// The extra position lets the new byte land at the end, and lets an empty input grow.
		case 2: data.insert(data.begin() + pick(data.size() + 1), static_cast<uint8_t>(rng())); break;
		case 3:
			if (!data.empty()) data.erase(data.begin() + pick(data.size()));
			break;
		case 4:
			// The new length is below the current one, so this only shortens; a single byte
			// becomes an empty input.
			if (!data.empty()) data.resize(pick(data.size()));
			break;
		default: {
			// Extreme values in a 32-bit field are what size checks must survive.
			static const uint32_t extremes[] = { 0, 1, 0x7fffffff, 0x80000000, 0xffffffff, 0xfffffffe };
			if (data.size() >= 4) {
				// Keeps the four bytes inside the input: with 6 bytes the offset is 0 to 2, and
				// the last choice covers bytes 2 to 5.
				const size_t at = pick(data.size() - 3);
				const uint32_t v = extremes[rng() % std::size(extremes)];
				// Written low byte first: 0x7fffffff becomes ff ff ff 7f.
				for (int i = 0; i < 4; i++) data[at + i] = static_cast<uint8_t>(v >> (8 * i));
			}
		}
	}
}

}  // namespace

int main(int argc, char** argv) {
	const FuzzTarget* target = g_fuzz_targets;
	// Without a target argument nothing matches, so the walk reaches the null entry and the usage
	// text is printed.
	while (target->name && (argc < 2 || std::strcmp(target->name, argv[1]) != 0)) {
		target++;
	}
	if (!target->name) {
		std::fprintf(stderr, "usage: %s TARGET SEEDS...\ntargets:", argv[0]);
		for (const FuzzTarget* t = g_fuzz_targets; t->name; t++) {
			std::fprintf(stderr, " %s", t->name);
		}
		std::fprintf(stderr, "\n");
		return 2;
	}
	std::vector<std::vector<uint8_t>> seeds;
	for (int i = 2; i < argc; i++) {
		const std::filesystem::path p(argv[i]);
		if (std::filesystem::is_directory(p)) {
			for (const auto& e : std::filesystem::directory_iterator(p)) {
				if (e.is_regular_file()) seeds.push_back(ReadFile(e.path()));
			}
		} else if (std::filesystem::is_regular_file(p)) {
			seeds.push_back(ReadFile(p));
		}
	}
	// One empty seed keeps the modulo by seeds.size() below from dividing by zero.
	if (seeds.empty()) seeds.emplace_back();

	const char* runs_env = std::getenv("TORVIN_FUZZ_RUNS");
	// Text that is not a number counts as 0, which runs the seeds alone.
	const long mutations = runs_env ? std::atol(runs_env) : 5000;
	// The constant seed repeats the same draws in each run, so a failing mutation comes back as
	// long as the seeds load in the same order.
	std::mt19937 rng(12345);
	size_t ran = 0;
	for (const auto& s : seeds) {
		target->run(s.data(), s.size());
		ran++;
	}
	for (long i = 0; i < mutations; i++) {
		std::vector<uint8_t> data = seeds[rng() % seeds.size()];
		const int rounds = 1 + static_cast<int>(rng() % 4);
		for (int r = 0; r < rounds; r++) Mutate(data, rng);
		target->run(data.data(), data.size());
		ran++;
	}
	std::printf("%zu inputs ran\n", ran);
	return 0;
}
