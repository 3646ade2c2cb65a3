#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace util {
namespace random {

// Permutes [first, first + n) with the Fisher-Yates procedure of the usual
// standard library shuffle, step for step, so that a seed gives the same
// permutation everywhere. `engine_range` is the engine's largest output minus
// its smallest; `uniform(h)` returns a uniform number in [0, h] drawn from it.
// Small lists take two swap positions from one draw.
template <typename Iterator, typename Uniform>
void ShuffleRange(Iterator first, size_t n, uint64_t engine_range, Uniform&& uniform) {
	if (n == 0) {
		return;
	}
	const uint64_t count = n;
	if (engine_range / count >= count) {
		uint64_t i = 1;
		if (count % 2 == 0) {
			std::iter_swap(first + 1, first + static_cast<std::ptrdiff_t>(uniform(1)));
			i = 2;
		}
		while (i < count) {
			const uint64_t m = i + 2;
			const uint64_t x = uniform((i + 1) * m - 1);
			std::iter_swap(first + static_cast<std::ptrdiff_t>(i), first + static_cast<std::ptrdiff_t>(x / m));
			std::iter_swap(first + static_cast<std::ptrdiff_t>(i + 1), first + static_cast<std::ptrdiff_t>(x % m));
			i += 2;
		}
		return;
	}
	for (uint64_t i = 1; i < count; i++) {
		std::iter_swap(first + static_cast<std::ptrdiff_t>(i), first + static_cast<std::ptrdiff_t>(uniform(i)));
	}
}

}  // namespace random
}  // namespace util
