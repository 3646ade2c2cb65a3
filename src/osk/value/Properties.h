#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include "osk/value/Object.h"

namespace osk {
namespace value {

// An object's properties as native code reads them: pairs of key text and
// value object, in key order. A value the object holds in place gets an
// object of its own in the table on its first read, so the pointer stays
// valid for as long as the object holds the value (reading needs an
// accumulation of the object's space, as making any value does).
//
// An iterator keeps the key list it walks alive and reads each key's value
// from the object as it is then, skipping keys that lost theirs: native code
// that runs a script (a setter) while it walks may see values changed since,
// never freed memory.
class Properties {
public:
	typedef std::pair<const std::string&, Value*> value_type;

	class iterator {
	public:
		iterator() = default;
		// At the index-th key of keys in byte order.
		iterator(const Object* object, const Keys* keys, size_t index);
		iterator(const iterator& other);
		iterator& operator=(const iterator& other);
		~iterator();

		value_type operator*() const;
		// For it->first and it->second.
		struct arrow_t {
			value_type pair;
			const value_type* operator->() const { return &pair; }
		};
		arrow_t operator->() const { return { **this }; }
		iterator& operator++();
		bool operator==(const iterator& other) const;
		bool operator!=(const iterator& other) const { return !(*this == other); }

	private:
		bool AtEnd() const { return !m_keys || m_index >= m_keys->Size(); }
		// The index in m_keys of the m_index-th key in byte order.
		size_t Key() const { return m_order ? m_order[m_index] : m_index; }
		// Where that key has its value in the object now, or Keys::NONE.
		size_t Slot() const;
		void Skip();

		const Object* m_object = nullptr;
		const Keys* m_keys = nullptr;
		// The list's order (see Keys::Order), which stays as it is while
		// the walk holds the list: the object changes it only alone.
		const uint32_t* m_order = nullptr;
		size_t m_index = 0;
	};
	typedef iterator const_iterator;

	explicit Properties(const Object* object)
		: m_object(object) {}

	iterator begin() const;
	iterator end() const { return iterator(); }
	iterator find(const std::string& key) const;
	size_t count(const std::string& key) const { return m_object->Property(key).IsNothing() ? 0 : 1; }
	// The value; std::out_of_range without one.
	Value* at(const std::string& key) const;
	size_t size() const { return m_object->Size(); }
	bool empty() const { return m_object->Empty(); }

	// A copy of the table as it is now.
	Object::properties_t ToMap() const;
	operator Object::properties_t() const { return ToMap(); }

private:
	const Object* const m_object;
};

}  // namespace value
}  // namespace osk
