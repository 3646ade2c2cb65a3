#include "osk/value/Keys.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "osk/SameBytes.h"
#include "platform/RandomSource.h"

namespace osk {
namespace value {

namespace {

// The hash is keyed with numbers drawn once per process from the system's
// random source, so no set of keys chosen in advance falls into one probe
// cluster; nothing a script sees depends on it (walks follow byte order).
//
// Most keys are short names and numbers written out, looked up by text again
// and again. A key of at most seven bytes is one number c below 2^59 (its
// bytes and its length), taken to y = (c + s) * r modulo the prime 2^61 - 1,
// which differs for every such key whatever they are; one of eight to
// fourteen bytes is two such numbers c, d (the first seven bytes with the
// length, then the rest), taken to y = (c + s) * r + (d + t) * u, which two
// keys share with a chance of about 2^-61. The top half of y * m
// (multiply-shift) then spreads them, with bits that no key chosen without
// these numbers can steer. Longer keys go through SipHash-1-3.
struct HashKey {
	uint64_t k0;  // SipHash's
	uint64_t k1;
	uint64_t s;  // below 2^61
	uint64_t r;  // from 1 to 2^61 - 2
	uint64_t t;  // below 2^61
	uint64_t u;  // from 1 to 2^61 - 2
	uint64_t m;  // odd
};

constexpr uint64_t PRIME = (uint64_t{ 1 } << 61) - 1;

const HashKey& ProcessKey() {
	static const HashKey key = []() {
		HashKey drawn;
		platform::FillRandom(&drawn, sizeof(drawn));
		drawn.s >>= 3;
		drawn.t >>= 3;
		drawn.r = drawn.r % (PRIME - 1) + 1;
		drawn.u = drawn.u % (PRIME - 1) + 1;
		drawn.m |= 1;
		return drawn;
	}();
	return key;
}

[[gnu::always_inline]] inline uint64_t Rotl(uint64_t x, int bits) {
	return (x << bits) | (x >> (64 - bits));
}

struct SipState {
	uint64_t v0;
	uint64_t v1;
	uint64_t v2;
	uint64_t v3;

	[[gnu::always_inline]] void Round() {
		v0 += v1;
		v1 = Rotl(v1, 13);
		v1 ^= v0;
		v0 = Rotl(v0, 32);
		v2 += v3;
		v3 = Rotl(v3, 16);
		v3 ^= v2;
		v0 += v3;
		v3 = Rotl(v3, 21);
		v3 ^= v0;
		v2 += v1;
		v1 = Rotl(v1, 17);
		v1 ^= v2;
		v2 = Rotl(v2, 32);
	}
	[[gnu::always_inline]] void Take(uint64_t word) {
		v3 ^= word;
		Round();
		v0 ^= word;
	}
};

// The last `left` bytes (fewer than eight) at p in a word, with the length n
// in its top byte: SipHash's last word.
[[gnu::always_inline]] inline uint64_t LastWord(const char* p, size_t left, size_t n) {
	uint64_t last = uint64_t{ n } << 56;
	if (left >= 4) {
		// Two reads that overlap when fewer than eight bytes are left.
		uint32_t a;
		uint32_t b;
		std::memcpy(&a, p, sizeof(a));
		std::memcpy(&b, p + left - 4, sizeof(b));
		last |= a | (uint64_t{ b } << (8 * (left - 4)));
	}
	else if (left > 0) {
		last |= static_cast<uint64_t>(static_cast<uint8_t>(p[0])) |
			(static_cast<uint64_t>(static_cast<uint8_t>(p[left / 2])) << (8 * (left / 2))) |
			(static_cast<uint64_t>(static_cast<uint8_t>(p[left - 1])) << (8 * (left - 1)));
	}
	return last;
}

[[gnu::noinline]] uint32_t SipHashOf(const HashKey& k, std::string_view key) {
	SipState s{ k.k0 ^ 0x736F6D6570736575ull, k.k1 ^ 0x646F72616E646F6Dull, k.k0 ^ 0x6C7967656E657261ull,
		k.k1 ^ 0x7465646279746573ull };
	const char* p = key.data();
	const size_t n = key.size();
	for (const char* end = p + (n & ~size_t{ 7 }); p != end; p += 8) {
		uint64_t word;
		std::memcpy(&word, p, sizeof(word));
		s.Take(word);
	}
	s.Take(LastWord(p, n & 7, n));
	s.v2 ^= 0xFF;
	s.Round();
	s.Round();
	s.Round();
	return static_cast<uint32_t>(s.v0 ^ s.v1 ^ s.v2 ^ s.v3);
}

// What is congruent to (c + s) * r modulo PRIME, for c + s below 2^62: below
// 2^62 + 2^61.
[[gnu::always_inline]] inline uint64_t Fold(uint64_t c, uint64_t s, uint64_t r) {
	const unsigned __int128 product = static_cast<unsigned __int128>(c + s) * r;
	return (static_cast<uint64_t>(product) & PRIME) + static_cast<uint64_t>(product >> 61);
}

[[gnu::always_inline]] inline uint32_t HashOf(std::string_view key) {
	const HashKey& k = ProcessKey();
	const char* p = key.data();
	const size_t n = key.size();
	uint64_t y;
	if (n < 8) {
		y = Fold(LastWord(p, n, n), k.s, k.r);
	}
	else if (n <= 14) {
		uint64_t first;
		std::memcpy(&first, p, sizeof(first));
		const uint64_t c = (first & ((uint64_t{ 1 } << 56) - 1)) | (uint64_t{ n } << 56);
		y = Fold(c, k.s, k.r) + Fold(LastWord(p + 7, n - 7, 0), k.t, k.u);
	}
	else {
		return SipHashOf(k, key);
	}
	return static_cast<uint32_t>((y * k.m) >> 32);
}

uint32_t HashIn(uint64_t entry) {
	return static_cast<uint32_t>(entry >> 32);
}

size_t IndexIn(uint64_t entry) {
	return static_cast<size_t>(entry & 0xFFFFFFFFu) - 1;
}

}  // namespace

uint32_t Keys::Hash(std::string_view key) {
	return HashOf(key);
}

uint64_t Keys::NextStamp() {
	static std::atomic<uint64_t> stamps{ 0 };
	return stamps.fetch_add(1, std::memory_order_relaxed) + 1;
}

Keys::Keys()
	: m_stamp(NextStamp()) {}

Keys::Keys(std::vector<std::string> keys)
	: m_stamp(NextStamp()), m_keys(std::move(keys)) {
	for (const auto& key : m_keys) {
		m_text_bytes += KeyBytes(key);
	}
	Rehash();
	Reindex();
}

void Keys::Rehash() {
	m_hashes.resize(m_keys.size());
	for (size_t i = 0; i < m_keys.size(); i++) {
		m_hashes[i] = HashOf(m_keys[i]);
	}
}

size_t Keys::KeyBytes(const std::string& key) {
	static const size_t local = std::string().capacity();
	return key.capacity() > local ? key.capacity() + 1 : 0;
}

Keys* Keys::Make(std::vector<std::string> sorted) {
	return new Keys(std::move(sorted));
}

void Keys::Release(const Keys* keys) {
	if (keys && keys->m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
		delete keys;
	}
}

size_t Keys::LowerBound(std::string_view key) const {
	return static_cast<size_t>(
		std::lower_bound(m_keys.begin(), m_keys.end(), key,
			[](const std::string& a, std::string_view b) { return std::string_view(a) < b; }) -
		m_keys.begin());
}

size_t Keys::PositionOf(size_t index) const {
	const uint32_t* order = Order();
	if (!order) {
		return index;
	}
	const std::string_view key = m_keys[index];
	return static_cast<size_t>(
		std::lower_bound(order, order + m_keys.size(), key,
			[this](uint32_t a, std::string_view b) { return std::string_view(m_keys[a]) < b; }) -
		order);
}

size_t Keys::FindIndexed(std::string_view key, uint32_t hash) const {
	const size_t mask = m_index.size() - 1;
	for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
		const uint64_t entry = m_index[slot];
		if (!entry) {
			return NONE;
		}
		if (HashIn(entry) == hash) {
			const size_t index = IndexIn(entry);
			const std::string& name = m_keys[index];
			if (name.size() == key.size() && SameBytes(name.data(), key.data(), key.size())) {
				return index;
			}
		}
	}
}

size_t Keys::Probes(std::string_view key) const {
	const size_t index = m_index.empty() ? NONE : Find(key);
	if (index == NONE) {
		return 0;
	}
	const size_t mask = m_index.size() - 1;
	const uint64_t entry = Entry(m_hashes[index], index);
	size_t probes = 1;
	for (size_t slot = m_hashes[index] & mask; m_index[slot] != entry; slot = (slot + 1) & mask) {
		probes++;
	}
	return probes;
}

void Keys::Place(uint64_t entry) {
	const size_t mask = m_index.size() - 1;
	size_t slot = HashIn(entry) & mask;
	while (m_index[slot]) {
		slot = (slot + 1) & mask;
	}
	m_index[slot] = entry;
}

void Keys::Resize(size_t count) {
	size_t slots = 64;
	while (slots < 2 * count) {
		slots *= 2;
	}
	if (slots == m_index.size()) {
		return;
	}
	std::vector<uint64_t> entries;
	entries.swap(m_index);
	m_index.assign(slots, 0);
	for (const uint64_t entry : entries) {
		if (entry) {
			Place(entry);
		}
	}
}

void Keys::Reindex() {
	m_index.clear();
	if (!m_appending && m_keys.size() < INDEXED) {
		m_index.shrink_to_fit();
		return;
	}
	Resize(m_keys.size());
	for (size_t i = 0; i < m_keys.size(); i++) {
		Place(Entry(m_hashes[i], i));
	}
}

void Keys::SortNew() const {
	const size_t sorted = m_sorted;
	m_order.resize(m_keys.size());
	std::iota(m_order.begin() + static_cast<std::ptrdiff_t>(sorted), m_order.end(), static_cast<uint32_t>(sorted));
	const auto less = [this](uint32_t a, uint32_t b) { return m_keys[a] < m_keys[b]; };
	const auto middle = m_order.begin() + static_cast<std::ptrdiff_t>(sorted);
	std::sort(middle, m_order.end(), less);
	std::inplace_merge(m_order.begin(), middle, m_order.end(), less);
	m_sorted = m_keys.size();
}

void Keys::Insert(size_t index, std::string key) {
	m_stamp = NextStamp();
	m_text_bytes += KeyBytes(key);
	m_hashes.insert(m_hashes.begin() + static_cast<std::ptrdiff_t>(index), HashOf(key));
	m_keys.insert(m_keys.begin() + static_cast<std::ptrdiff_t>(index), std::move(key));
}

size_t Keys::Append(std::string key) {
	if (!m_appending) {
		// The keys so far are in order: they begin the walk's order.
		m_appending = true;
		m_order.resize(m_keys.size());
		std::iota(m_order.begin(), m_order.end(), 0);
		m_sorted = m_keys.size();
		if (m_index.empty()) {
			Reindex();
		}
	}
	const uint32_t hash = HashOf(key);
	m_stamp = NextStamp();
	m_text_bytes += KeyBytes(key);
	m_hashes.push_back(hash);
	m_keys.push_back(std::move(key));
	if (2 * m_keys.size() > m_index.size()) {
		Resize(m_keys.size());
	}
	Place(Entry(hash, m_keys.size() - 1));
	return m_keys.size() - 1;
}

void Keys::Erase(size_t index) {
	m_stamp = NextStamp();
	m_text_bytes -= KeyBytes(m_keys[index]);
	m_hashes.erase(m_hashes.begin() + static_cast<std::ptrdiff_t>(index));
	m_keys.erase(m_keys.begin() + static_cast<std::ptrdiff_t>(index));
}

Keys* Keys::Keep(
	Keys* keys, const std::vector<bool>& keep, const std::string* key, std::vector<uint32_t>& renumbered) {
	const size_t count = keys->m_keys.size();
	renumbered.assign(count, UINT32_MAX);
	size_t kept = 0;
	size_t present = NONE;
	for (size_t i = 0; i < count; i++) {
		if (key && present == NONE && keys->m_keys[i] == *key) {
			present = i;
		}
		kept += keep[i] || present == i;
	}
	const bool adds = key && present == NONE;
	const bool in_place = !keys->IsShared();
	Keys* result = in_place ? keys : new Keys();
	result->m_stamp = NextStamp();
	// Moved when the list is changed in place, copied otherwise.
	const auto take = [&](size_t i) { return in_place ? std::move(keys->m_keys[i]) : keys->m_keys[i]; };
	std::vector<std::string> taken;
	taken.reserve(kept + adds);
	if (keys->m_appending && kept + adds >= INDEXED) {
		// In the same order, each key keeping its hash.
		for (size_t i = 0; i < count; i++) {
			if (keep[i] || present == i) {
				renumbered[i] = static_cast<uint32_t>(taken.size());
				taken.push_back(take(i));
			}
		}
		std::vector<uint64_t> moved;
		if (in_place) {
			moved.swap(keys->m_index);
		}
		const std::vector<uint64_t>& entries = in_place ? moved : keys->m_index;
		std::vector<uint32_t> order;
		for (size_t p = 0; p < keys->m_sorted; p++) {
			if (renumbered[keys->m_order[p]] != UINT32_MAX) {
				order.push_back(renumbered[keys->m_order[p]]);
			}
		}
		result->m_appending = true;
		result->m_keys = std::move(taken);
		result->Rehash();
		result->m_index.clear();
		result->Resize(result->m_keys.size() + adds);
		for (const uint64_t entry : entries) {
			if (entry && renumbered[IndexIn(entry)] != UINT32_MAX) {
				result->Place(Entry(HashIn(entry), renumbered[IndexIn(entry)]));
			}
		}
		// The kept keys of the part in order come first.
		result->m_sorted = order.size();
		result->m_order = std::move(order);
		if (adds) {
			result->m_keys.push_back(*key);
			result->m_hashes.push_back(HashOf(*key));
			result->Place(Entry(result->m_hashes.back(), result->m_keys.size() - 1));
		}
	}
	else {
		// In byte order: walk the list in its order, and put key at its place.
		const uint32_t* order = keys->Order();
		bool placed = !adds;
		for (size_t p = 0; p < count; p++) {
			const size_t i = order ? order[p] : p;
			if (!placed && *key < keys->m_keys[i]) {
				taken.push_back(*key);
				placed = true;
			}
			if (keep[i] || present == i) {
				renumbered[i] = static_cast<uint32_t>(taken.size());
				taken.push_back(take(i));
			}
		}
		if (!placed) {
			taken.push_back(*key);
		}
		result->m_appending = false;
		result->m_order.clear();
		result->m_order.shrink_to_fit();
		result->m_sorted = 0;
		result->m_keys = std::move(taken);
		result->Rehash();
		result->Reindex();
	}
	result->m_text_bytes = 0;
	for (const auto& text : result->m_keys) {
		result->m_text_bytes += KeyBytes(text);
	}
	return result;
}

size_t Keys::Bytes() const {
	return sizeof(Keys) + m_keys.capacity() * sizeof(std::string) + m_hashes.capacity() * sizeof(uint32_t) +
		m_index.capacity() * sizeof(uint64_t) + m_text_bytes;
}

}  // namespace value
}  // namespace osk
