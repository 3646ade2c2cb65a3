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
	Reindex();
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
	const size_t mask = slots - 1;
	for (size_t i = 0; i < m_keys.size(); i++) {
		size_t slot = HashOf(m_keys[i]) & mask;
		while (m_index[slot]) {
			slot = (slot + 1) & mask;
		}
		m_index[slot] = static_cast<uint32_t>(i + 1);
	}
}

void Keys::Insert(size_t index, std::string key) {
	m_keys.insert(m_keys.begin() + static_cast<std::ptrdiff_t>(index), std::move(key));
	Reindex();
}

void Keys::Erase(size_t index) {
	m_keys.erase(m_keys.begin() + static_cast<std::ptrdiff_t>(index));
	Reindex();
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
	static const size_t local = std::string().capacity();
	size_t bytes = sizeof(Keys) + m_keys.capacity() * sizeof(std::string) + m_index.capacity() * sizeof(uint32_t);
	for (const auto& key : m_keys) {
		if (key.capacity() > local) {
			bytes += key.capacity() + 1;
		}
	}
	return bytes;
}

}  // namespace value
}  // namespace osk
