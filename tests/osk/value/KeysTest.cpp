#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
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

// A fixed hash of short keys: a multiplication by the length, the bytes, and
// the finishing mix of MurmurHash3.
uint32_t FixedShortHash(const std::string& key) {
	uint64_t h = 0x9E3779B97F4A7C15ull * (key.size() + 1);
	uint64_t last = 0;
	const size_t n = key.size();
	if (n >= 4) {
		uint32_t a;
		uint32_t b;
		std::memcpy(&a, key.data(), sizeof(a));
		std::memcpy(&b, key.data() + n - 4, sizeof(b));
		last = (uint64_t{ a } << 32) | b;
	}
	h ^= last;
	for (const uint64_t factor : { 0xFF51AFD7ED558CCDull, 0xC4CEB9FE1A85EC53ull }) {
		h ^= h >> 33;
		h *= factor;
	}
	h ^= h >> 33;
	return static_cast<uint32_t>(h);
}

// count keys of the given width (4 to 8 bytes) that such a hash puts in one
// place of a table of 1,024 or fewer places, found by trying names in turn.
std::vector<std::string> SharingAPlace(size_t count, size_t width) {
	std::vector<std::string> keys;
	for (uint64_t i = 0; keys.size() < count; i++) {
		std::string key = std::to_string(i);
		key.insert(0, width - key.size(), 'k');
		if ((FixedShortHash(key) & 1023) == 0) {
			keys.push_back(key);
		}
	}
	return keys;
}

// A list's hash index finds every key in a few probes, whatever keys came:
// some chosen in advance against a fixed hash cost what ordinary ones do,
// short, of middling length and long, in a list made at once (a peer's
// object) and in one grown key by key (a script's).
TEST(KeysTest, KeysChosenInAdvanceTakeFewProbes) {
	const size_t pairs = 9;
	const size_t count = size_t{ 1 } << pairs;
	const std::function<std::vector<std::string>()> sets[] = {
		[&]() { return SharingAPlace(count, 7); },
		[&]() { return SharingAPlace(count, 8); },
		[&]() {
			std::vector<std::string> keys;
			for (size_t i = 0; i < count; i++) {
				keys.push_back(CollidingKey(i, pairs));
			}
			return keys;
		},
		[&]() {
			std::vector<std::string> keys;
			for (size_t i = 0; i < count; i++) {
				keys.push_back(CollidingKey(0, pairs) + std::to_string(i));
			}
			return keys;
		},
	};
	for (const auto& make : sets) {
		const std::vector<std::string> keys = make();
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
