#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace osk {
namespace value {

// The keys of an object's property table, ordered by their bytes; the object
// keeps its values in the same order. A key list is shared by every object
// made from one literal (and by copies), so many objects with the same keys
// hold them once. It is counted: an object that alone holds its list changes
// it in place, any other makes a list of its own first. Lists are changed
// only inside accumulations; the count is atomic as the collector may
// release lists on its own thread.
class Keys {
public:
	static constexpr size_t NONE = SIZE_MAX;
	// Lists of this many keys or more find them through a hash index.
	static constexpr size_t INDEXED = 32;

	// A list of these keys, ordered and without repeats; its count is one.
	static Keys* Make(std::vector<std::string> sorted);

	void Retain() const { m_refs.fetch_add(1, std::memory_order_relaxed); }
	// Deletes the list with its last holder; null is ignored.
	static void Release(const Keys* keys);
	// Whether a holder other than the caller holds the list.
	bool IsShared() const { return m_refs.load(std::memory_order_acquire) > 1; }

	size_t Size() const { return m_keys.size(); }
	const std::string& At(size_t index) const { return m_keys[index]; }

	// The key's index, or NONE.
	size_t Find(std::string_view key) const {
		if (m_keys.size() <= SCANNED) {
			// Few short names: comparing sizes first costs less than ordering.
			for (size_t i = 0; i < m_keys.size(); i++) {
				const std::string& name = m_keys[i];
				if (name.size() == key.size() && std::char_traits<char>::compare(name.data(), key.data(), key.size()) == 0) {
					return i;
				}
			}
			return NONE;
		}
		return FindLarge(key);
	}
	// Where the key is or would go.
	size_t LowerBound(std::string_view key) const;

	// For an unshared list: inserts the key at its place (LowerBound, where it
	// is not yet) or removes the one at index.
	void Insert(size_t index, std::string key);
	void Erase(size_t index);
	// A new list (count one) of these keys but those whose `keep` is false,
	// with key (when given, and not among them) inserted at its place.
	Keys* Copy(const std::vector<bool>& keep, const std::string* key) const;

	// What the list takes, for the space's pacing.
	size_t Bytes() const;

private:
	static constexpr size_t SCANNED = 8;

	explicit Keys(std::vector<std::string> sorted);
	size_t FindLarge(std::string_view key) const;
	void Reindex();
	// Puts index + 1 of the key at index in its place in m_index.
	void IndexAt(size_t index);
	static size_t KeyBytes(const std::string& key);

	mutable std::atomic<uint32_t> m_refs{ 1 };
	std::vector<std::string> m_keys;
	// Open addressing, for INDEXED keys or more: index + 1 of a key, 0 free.
	std::vector<uint32_t> m_index;
	// What the texts of the keys take beyond the list.
	size_t m_text_bytes = 0;
};

}  // namespace value
}  // namespace osk
