#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/Memory.h"

namespace game {
namespace backend {
namespace map {
namespace tile {

// The records of a grid of diamond tiles: one slot per position of a width
// x height grid, the record of tile (x, y) in slot y * width + x / 2, so that
// the first (width + 1) / 2 slots of a row may hold its tiles and the others
// never do. Only those records are made; the other slots are pages nobody
// writes, which cost no memory. Iteration visits the records made, in slot
// order.
template <typename T>
class Records {
public:
	class iterator {
	public:
		using iterator_category = std::forward_iterator_tag;
		using value_type = T;
		using difference_type = std::ptrdiff_t;
		using pointer = T*;
		using reference = T&;

		iterator(const Records* records, size_t index)
			: m_records(records)
			, m_index(index) {}
		T& operator*() const { return m_records->m_data[m_index]; }
		T* operator->() const { return &m_records->m_data[m_index]; }
		iterator& operator++() {
			m_index = m_records->NextRecord(m_index);
			return *this;
		}
		bool operator==(const iterator& other) const { return m_index == other.m_index; }
		bool operator!=(const iterator& other) const { return m_index != other.m_index; }

	private:
		const Records* m_records;
		size_t m_index;
	};

	Records() = default;
	Records(uint32_t width, uint32_t height) { Resize(width, height); }
	~Records() { Clear(); }
	Records(const Records&) = delete;
	Records& operator=(const Records&) = delete;
	Records(Records&& other) noexcept { Swap(other); }
	Records& operator=(Records&& other) noexcept {
		Records moved(std::move(other));
		Swap(moved);
		return *this;
	}

	// Every record goes; then the slots of the new size, with a default
	// record in every slot that may hold a tile.
	void Resize(uint32_t width, uint32_t height) {
		Clear();
		const size_t size = static_cast<size_t>(width) * height;
		if (size == 0) {
			return;
		}
		if (size > SIZE_MAX / sizeof(T)) {
			throw std::bad_alloc();
		}
		m_data = static_cast<T*>(platform::AllocatePages(size * sizeof(T)));
		m_width = width;
		m_size = size;
		m_made = 0;
		try {
			for (size_t i = 0; i < size; i = NextRecord(i)) {
				new (&m_data[i]) T();
				m_made = i + 1;
			}
		} catch (...) {
			Clear();
			throw;
		}
	}
	void Clear() {
		if (!m_data) {
			return;
		}
		for (size_t i = 0; i < m_made; i = NextRecord(i)) {
			m_data[i].~T();
		}
		platform::FreePages(m_data, m_size * sizeof(T));
		m_data = nullptr;
		m_width = 0;
		m_size = 0;
		m_made = 0;
	}

	// Slots, the empty ones counted.
	size_t size() const { return m_size; }
	bool empty() const { return m_size == 0; }
	// Whether the slot may hold a tile, and so a record.
	bool HasRecord(size_t index) const { return index < m_size && index % m_width < (m_width + 1) / 2; }

	T* data() const { return m_data; }
	T& operator[](size_t index) const { return m_data[index]; }
	// std::out_of_range past the slots and for a slot without a record.
	T& at(size_t index) const {
		if (!HasRecord(index)) {
			throw std::out_of_range("no tile record in slot " + std::to_string(index) + " of " + std::to_string(m_size));
		}
		return m_data[index];
	}

	iterator begin() const { return iterator(this, 0); }
	iterator end() const { return iterator(this, m_size); }

private:
	// The slot after `index` that holds a record, or the size.
	size_t NextRecord(size_t index) const {
		index++;
		const size_t in_row = index % m_width;
		if (in_row >= (m_width + 1) / 2) {
			index += m_width - in_row;
		}
		return index < m_size ? index : m_size;
	}
	void Swap(Records& other) noexcept {
		std::swap(m_data, other.m_data);
		std::swap(m_width, other.m_width);
		std::swap(m_size, other.m_size);
		std::swap(m_made, other.m_made);
	}

	T* m_data = nullptr;
	size_t m_width = 0;
	size_t m_size = 0;
	// Slots below this had their records made.
	size_t m_made = 0;
};

}  // namespace tile
}  // namespace map
}  // namespace backend
}  // namespace game
