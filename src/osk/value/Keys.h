#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "osk/SameBytes.h"

namespace osk {
namespace value {

// The keys of an object's property table; the object keeps its values at
// the keys' indices. A key list is shared by every object made from one
// literal (and by copies), so many objects with the same keys hold them
// once. It is counted: an object that alone holds its list changes it in
// place, any other makes a list of its own first. Lists are changed only
// inside accumulations; the count is atomic as the collector may release
// lists on its own thread.
//
// A small list keeps its keys in byte order, so a walk goes by index. A
// large one takes each new key at its end, so no index ever moves and the
// hash index never shifts, and a key removed stays, without a value in the
// object, until the object makes its list again without such holes: the
// byte order is sorted when a walk needs it and kept, the keys that came
// since merged into it at the next walk.
class Keys {
public:
	static constexpr size_t NONE = SIZE_MAX;
	// Lists of this many keys or more find them through a hash index; an
	// object's own list that reaches as many takes new keys at its end.
	static constexpr size_t INDEXED = 32;

	// A list of these keys, ordered and without repeats; its count is one.
	static Keys* Make(std::vector<std::string> sorted);

	void Retain() const { m_refs.fetch_add(1, std::memory_order_relaxed); }
	// Deletes the list with its last holder; null is ignored.
	static void Release(const Keys* keys);
	// Whether a holder other than the caller holds the list.
	bool IsShared() const { return m_refs.load(std::memory_order_acquire) > 1; }

	size_t Size() const { return m_keys.size(); }
	// Tells the list as it is apart from every other list, and from itself
	// before any change: never 0, never used again.
	uint64_t Stamp() const { return m_stamp; }
	const std::string& At(size_t index) const { return m_keys[index]; }

	// What the lists find keys by, keyed per process (nothing outside the
	// lists may depend on its values); a caller that looks the same key up
	// again and again keeps it (a member's name in a program).
	static uint32_t Hash(std::string_view key);

	// The key's index, or NONE.
	size_t Find(std::string_view key) const {
		if (m_keys.size() <= SCANNED) {
			// Few short names: comparing sizes first costs less than hashing.
			for (size_t i = 0; i < m_keys.size(); i++) {
				const std::string& name = m_keys[i];
				if (name.size() == key.size() && SameBytes(name.data(), key.data(), key.size())) {
					return i;
				}
			}
			return NONE;
		}
		return Find(key, Hash(key));
	}
	// The same for a key whose Hash is known.
	size_t Find(std::string_view key, uint32_t hash) const {
		if (!m_index.empty()) {
			return FindIndexed(key, hash);
		}
		const size_t count = m_hashes.size();
		const uint32_t* hashes = m_hashes.data();
		for (size_t i = 0; i < count; i++) {
			if (hashes[i] == hash) {
				const std::string& name = m_keys[i];
				if (name.size() == key.size() && SameBytes(name.data(), key.data(), key.size())) {
					return i;
				}
			}
		}
		return NONE;
	}

	// The indices in the keys' byte order, or null when the indices follow
	// it already.
	const uint32_t* Order() const {
		if (!m_appending) {
			return nullptr;
		}
		if (m_sorted < m_keys.size()) {
			SortNew();
		}
		return m_order.data();
	}
	// Where the key at index comes in that order.
	size_t PositionOf(size_t index) const;
	// For a list in byte order: where the key is or would go.
	size_t LowerBound(std::string_view key) const;

	// For an unshared list. Whether a new key goes to its place (Insert at
	// LowerBound, later keys moving up) rather than to the end (Append).
	bool InsertsInPlace() const { return !m_appending && m_keys.size() + 1 < INDEXED; }
	void Insert(size_t index, std::string key);
	// The new key's index: the end.
	size_t Append(std::string key);
	// Whether removing a key moves the later ones down (Erase), rather than
	// leaving it without a value in the object (a hole) until the object
	// makes a list without its holes.
	bool ErasesInPlace() const { return !m_appending && m_keys.size() < INDEXED; }
	void Erase(size_t index);

	// The list of the keys of `keys` but those whose `keep` is false, with
	// key (when given, and not among them) added: a small list in byte
	// order, a larger one in the order of `keys` with key at the end.
	// renumbered gets each key's index there (UINT32_MAX for one left out).
	// An unshared list becomes that list and is returned; of a shared one a
	// new list is made (count one).
	static Keys* Keep(
		Keys* keys, const std::vector<bool>& keep, const std::string* key, std::vector<uint32_t>& renumbered);

	// How many places of the hash index a search for the key visits; 0 for
	// a key the list lacks or a list without an index.
	size_t Probes(std::string_view key) const;

	// What the list takes, for the space's pacing; the order a walk sorts
	// is not counted, as reading an object charges nothing.
	size_t Bytes() const;

private:
	static constexpr size_t SCANNED = 8;

	Keys();
	explicit Keys(std::vector<std::string> keys);
	// A new stamp, for a new or changed list.
	static uint64_t NextStamp();
	size_t FindIndexed(std::string_view key, uint32_t hash) const;
	// Makes m_hashes for the keys.
	void Rehash();
	// An entry of m_index: the key's hash above, its index + 1 below.
	static uint64_t Entry(uint32_t hash, size_t index) { return (uint64_t{ hash } << 32) | (index + 1); }
	// Makes m_index for the keys, when the list needs one.
	void Reindex();
	// Room in m_index for count keys; what it held stays.
	void Resize(size_t count);
	void Place(uint64_t entry);
	// Sorts the keys added since the order was last made into it.
	void SortNew() const;
	static size_t KeyBytes(const std::string& key);

	mutable std::atomic<uint32_t> m_refs{ 1 };
	// Whether new keys go to the end (the indices are then not in byte
	// order).
	bool m_appending = false;
	uint64_t m_stamp;
	std::vector<std::string> m_keys;
	// Each key's Hash, at its index: a list without a hash index scans them.
	std::vector<uint32_t> m_hashes;
	// Open addressing, for INDEXED keys or more and for every appending
	// list: entries (see Entry), 0 free.
	std::vector<uint64_t> m_index;
	// For an appending list: the indices below m_sorted in byte order.
	mutable std::vector<uint32_t> m_order;
	mutable size_t m_sorted = 0;
	// What the texts of the keys take beyond the list.
	size_t m_text_bytes = 0;
};

// Where a key was found last, for a site that looks the same key up again
// and again (a member's name in a program): the index in the list of the
// stamp it noted, or that the list lacks the key. A list of any other stamp
// is searched, and noted when the index fits.
class KeySite {
public:
	KeySite() = default;
	KeySite(const KeySite&) = delete;
	KeySite& operator=(const KeySite&) = delete;

	// Once, before the first Find.
	void SetKey(std::string_view key) { m_hash = Keys::Hash(key); }

	// The key's index in keys, or Keys::NONE; key is this site's.
	size_t Find(const Keys& keys, std::string_view key) const {
		const uint64_t noted = m_noted.load(std::memory_order_relaxed);
		if (noted >> INDEX_BITS == keys.Stamp()) {
			const size_t index = noted & ABSENT;
			return index == ABSENT ? Keys::NONE : index;
		}
		const size_t index = keys.Find(key, m_hash);
		if (index == Keys::NONE || index < ABSENT) {
			m_noted.store(keys.Stamp() << INDEX_BITS | (index == Keys::NONE ? ABSENT : index), std::memory_order_relaxed);
		}
		return index;
	}
	uint32_t Hash() const { return m_hash; }

private:
	static constexpr int INDEX_BITS = 8;
	static constexpr uint64_t ABSENT = (uint64_t{ 1 } << INDEX_BITS) - 1;

	uint32_t m_hash = 0;
	// The stamp above the index; 0 before the first search.
	mutable std::atomic<uint64_t> m_noted{ 0 };
};

}  // namespace value
}  // namespace osk
