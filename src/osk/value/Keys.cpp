#include "osk/value/Keys.h"

#include <algorithm>
#include <functional>

namespace osk {
namespace value {

namespace {

size_t HashOf(std::string_view key) {
	return std::hash<std::string_view>{}(key);
}

}  // namespace

Keys::Keys(std::vector<std::string> sorted)
	: m_keys(std::move(sorted)) {
	for (const auto& key : m_keys) {
		m_text_bytes += KeyBytes(key);
	}
	Reindex();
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

size_t Keys::FindLarge(std::string_view key) const {
	if (m_index.empty()) {
		const size_t at = LowerBound(key);
		return at < m_keys.size() && m_keys[at] == key ? at : NONE;
	}
	const size_t mask = m_index.size() - 1;
	for (size_t slot = HashOf(key) & mask;; slot = (slot + 1) & mask) {
		const uint32_t entry = m_index[slot];
		if (!entry) {
			return NONE;
		}
		if (m_keys[entry - 1] == key) {
			return entry - 1;
		}
	}
}

void Keys::Reindex() {
	m_index.clear();
	if (m_keys.size() < INDEXED) {
		return;
	}
	size_t slots = 64;
	while (slots < 2 * m_keys.size()) {
		slots *= 2;
	}
	m_index.assign(slots, 0);
	for (size_t i = 0; i < m_keys.size(); i++) {
		IndexAt(i);
	}
}

void Keys::IndexAt(size_t index) {
	const size_t mask = m_index.size() - 1;
	size_t slot = HashOf(m_keys[index]) & mask;
	while (m_index[slot]) {
		slot = (slot + 1) & mask;
	}
	m_index[slot] = static_cast<uint32_t>(index + 1);
}

// A key added or removed one at a time changes the index in place (every
// later key moves by one), so filling a large object costs no rehash per key.
void Keys::Insert(size_t index, std::string key) {
	m_text_bytes += KeyBytes(key);
	m_keys.insert(m_keys.begin() + static_cast<std::ptrdiff_t>(index), std::move(key));
	if (m_index.empty() || 2 * m_keys.size() > m_index.size()) {
		Reindex();
		return;
	}
	for (auto& entry : m_index) {
		if (entry > index) {
			entry++;
		}
	}
	IndexAt(index);
}

void Keys::Erase(size_t index) {
	m_text_bytes -= KeyBytes(m_keys[index]);
	if (m_index.empty() || m_keys.size() - 1 < INDEXED) {
		m_keys.erase(m_keys.begin() + static_cast<std::ptrdiff_t>(index));
		Reindex();
		return;
	}
	// Linear probing: empty the key's place, then move back each entry after
	// it that its own home no longer reaches past the gap.
	const size_t mask = m_index.size() - 1;
	size_t gap = HashOf(m_keys[index]) & mask;
	while (m_index[gap] != index + 1) {
		gap = (gap + 1) & mask;
	}
	for (size_t next = (gap + 1) & mask; m_index[next]; next = (next + 1) & mask) {
		const size_t home = HashOf(m_keys[m_index[next] - 1]) & mask;
		// Whether home lies cyclically in (gap, next]: then the entry stays.
		const bool stays = gap < next ? (home > gap && home <= next) : (home > gap || home <= next);
		if (!stays) {
			m_index[gap] = m_index[next];
			gap = next;
		}
	}
	m_index[gap] = 0;
	m_keys.erase(m_keys.begin() + static_cast<std::ptrdiff_t>(index));
	for (auto& entry : m_index) {
		if (entry > index + 1) {
			entry--;
		}
	}
}

Keys* Keys::Copy(const std::vector<bool>& keep, const std::string* key) const {
	std::vector<std::string> keys;
	keys.reserve(m_keys.size() + 1);
	bool placed = !key;
	for (size_t i = 0; i < m_keys.size(); i++) {
		if (!placed && *key <= m_keys[i]) {
			if (*key != m_keys[i]) {
				keys.push_back(*key);
			}
			placed = true;
		}
		if (keep[i] || (key && m_keys[i] == *key)) {
			keys.push_back(m_keys[i]);
		}
	}
	if (!placed) {
		keys.push_back(*key);
	}
	return new Keys(std::move(keys));
}

size_t Keys::Bytes() const {
	return sizeof(Keys) + m_keys.capacity() * sizeof(std::string) + m_index.capacity() * sizeof(uint32_t) +
		m_text_bytes;
}

}  // namespace value
}  // namespace osk
