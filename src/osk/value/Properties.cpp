/*
 * Lets native code walk an object's properties in key order and look them up by key. An iterator
 * retains the key list it started with but asks the object for a key's value at each step, so
 * changes made during a walk show up. ToMap copies the pairs by running that same walk.
 */
#include "osk/value/Properties.h"

#include <stdexcept>

#include "osk/value/Undefined.h"

namespace osk {
namespace value {

Properties::iterator::iterator(const Object* object, const Keys* keys, size_t index)
	: m_object(object), m_keys(keys), m_index(index) {
	if (m_keys) {
		m_keys->Retain();
		m_order = m_keys->Order();
	}
	Skip();
}

Properties::iterator::iterator(const iterator& other)
	: m_object(other.m_object), m_keys(other.m_keys), m_order(other.m_order), m_index(other.m_index) {
	if (m_keys) {
		m_keys->Retain();
	}
}

Properties::iterator& Properties::iterator::operator=(const iterator& other) {
	// Retained before the old list is released, so assigning an iterator to itself cannot drop the
	// last reference.
	if (other.m_keys) {
		other.m_keys->Retain();
	}
	Keys::Release(m_keys);
	m_object = other.m_object;
	m_keys = other.m_keys;
	m_order = other.m_order;
	m_index = other.m_index;
	return *this;
}

Properties::iterator::~iterator() {
	Keys::Release(m_keys);
}

size_t Properties::iterator::Slot() const {
	// While the object still uses this key list, a key's index is also its slot, with no search by
	// text.
	if (m_object->m_keys == m_keys) {
		return m_object->SlotValue(Key()).IsNothing() ? Keys::NONE : Key();
	}
	// The object's table changed since: the key where it is now.
	const Keys* now = m_object->m_keys;
	const size_t slot = now ? now->Find(m_keys->At(Key())) : Keys::NONE;
	return slot == Keys::NONE || m_object->SlotValue(slot).IsNothing() ? Keys::NONE : slot;
}

// With values only at positions 0 and 3, a step from 0 passes 1 and 2 and stops at 3.
void Properties::iterator::Skip() {
	while (!AtEnd() && Slot() == Keys::NONE) {
		m_index++;
	}
}

Properties::value_type Properties::iterator::operator*() const {
	Value* value = m_object->Boxed([this]() { return Slot(); });
	// A value a script removed since the walk came here reads as undefined.
	return { m_keys->At(Key()), value ? value : new Undefined(m_object->GetSpace()) };
}

Properties::iterator& Properties::iterator::operator++() {
	m_index++;
	Skip();
	return *this;
}

bool Properties::iterator::operator==(const iterator& other) const {
	// Ended iterators are equal whatever they walked, so the empty one from end() can stop a walk.
	if (AtEnd() || other.AtEnd()) {
		return AtEnd() && other.AtEnd();
	}
	return m_object == other.m_object && m_keys == other.m_keys && m_index == other.m_index;
}

Properties::iterator Properties::begin() const {
	return iterator(m_object, m_object->m_keys, 0);
}

Properties::iterator Properties::find(const std::string& key) const {
	const Keys* keys = m_object->m_keys;
	const size_t slot = keys ? keys->Find(key) : Keys::NONE;
	if (slot == Keys::NONE || m_object->SlotValue(slot).IsNothing()) {
		return end();
	}
	// Iterators count in key order, not by slot, so the slot is converted for ++ to go on from
	// this key.
	return iterator(m_object, keys, keys->PositionOf(slot));
}

Value* Properties::at(const std::string& key) const {
	Value* value = m_object->Find(key);
	if (!value) {
		throw std::out_of_range("no property " + key);
	}
	return value;
}

Object::properties_t Properties::ToMap() const {
	Object::properties_t result;
	for (const auto& it : *this) {
		result.emplace_hint(result.end(), it.first, it.second);
	}
	return result;
}

}  // namespace value
}  // namespace osk
