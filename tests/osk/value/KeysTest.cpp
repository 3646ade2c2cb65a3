#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "osk/value/Keys.h"

namespace {

using osk::value::Keys;

// Key i of 2^pairs that an unseeded word mix (h = (h ^ word) * odd;
// h ^= h >> 32), seeded or not, gives one hash: in each pair of words the
// top bit of the first and the bits the mix then flips in the second are
// flipped together, or not.
std::string CollidingKey(size_t i, size_t pairs) {
	std::string key(16 * pairs, 'k');
	for (size_t j = 0; j < pairs; j++) {
		for (const size_t at : { 7, 11, 15 }) {
			key[16 * j + at] ^= static_cast<char>((i >> j & 1) << 7);
		}
	}
	return key + "end";
}

// A list's hash index finds every key in a few probes, whatever keys came:
// some chosen in advance against a fixed mix cost what ordinary ones do,
// in a list made at once (a peer's object) and in one grown key by key (a
// script's).
TEST(KeysTest, KeysChosenInAdvanceTakeFewProbes) {
	const size_t pairs = 10;
	const size_t count = size_t{ 1 } << pairs;
	const std::function<std::string(size_t)> sets[] = {
		[&](size_t i) { return CollidingKey(i, pairs); },
		[&](size_t i) { return CollidingKey(0, pairs) + std::to_string(i); },
	};
	for (const auto& make : sets) {
		std::vector<std::string> keys;
		for (size_t i = 0; i < count; i++) {
			keys.push_back(make(i));
		}
		std::vector<std::string> sorted = keys;
		std::sort(sorted.begin(), sorted.end());
		Keys* made = Keys::Make(sorted);
		Keys* grown = Keys::Make({});
		for (const auto& key : keys) {
			grown->Append(key);
		}
		for (const Keys* list : { made, grown }) {
			size_t probes = 0;
			for (const auto& key : keys) {
				ASSERT_NE(list->Find(key), Keys::NONE) << key;
				probes += list->Probes(key);
			}
			// Linear probing at half load takes one and a half on average.
			EXPECT_LE(probes, 4 * count) << (list == made ? "made" : "grown");
			EXPECT_GE(probes, count);
		}
		Keys::Release(made);
		Keys::Release(grown);
	}
}

}  // namespace
