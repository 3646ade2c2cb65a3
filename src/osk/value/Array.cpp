/*
 * Keeps a list in m_items, one word per element, with m_kind telling whether the words are
 * integers, float bits or pointers to value objects. At decodes a word by that kind, and Put and
 * Push store numbers of the same kind in place. The first element of another kind sends a
 * non-empty array through Box, and from K_VALUES there is no way back. Native code enters through
 * Elements, whose Values boxes before handing out the vector. The bytes charged to the space
 * follow the vector's capacity, not its size, through Recharge and Grown.
 */
#include "osk/value/Array.h"

#include <algorithm>

#include "gc/Reachable.h"
#include "gc/Space.h"
#include "osk/ErrorClass.h"
#include "osk/ValueError.h"
#include "osk/value/ArrayRangeRef.h"
#include "osk/value/ArrayRef.h"
#include "osk/value/Float.h"
#include "osk/value/Int.h"
#include "osk/value/Undefined.h"

namespace osk {
namespace value {

size_t Array::Elements::size() const {
	return m_owner->m_items.size();
}

std::vector<Value*>& Array::Elements::Values() const {
	m_owner->BoxForNatives();
	// What native code does with the vector is not seen: as if it stored.
	m_owner->Stored();
	return m_owner->m_items;
}

void Array::Elements::push_back(Value* value) {
	Values().push_back(value);
	m_owner->Grown();
}

void Array::Elements::reserve(size_t count) {
	// Capacity rises here while the size stays, which Grown would not notice, hence the
	// unconditional Recharge.
	Values().reserve(count);
	m_owner->Recharge();
}

Array::Elements& Array::Elements::operator=(std::vector<Value*> values) {
	// Values() also turns the array to K_VALUES; without that the new pointers would be read as
	// numbers.
	Values() = std::move(values);
	m_owner->Recharge();
	return *this;
}

// Starts as K_VALUES even when the vector is empty, so Adopt never makes such an array unboxed
// later.
Array::Array(gc::Space* space, const std::vector<Value*>& elements)
	: Value(space, T_ARRAY), m_items(elements), m_kind(K_VALUES) {
	Recharge();
}

Array::Array(gc::Space* space, std::vector<Value*>&& elements)
	: Value(space, T_ARRAY), m_items(std::move(elements)), m_kind(K_VALUES) {
	Recharge();
}

Array* Array::OfIntegers(gc::Space* space, const std::vector<int64_t>& integers) {
	auto* result = new Array(space);
	result->m_items.reserve(integers.size());
	for (const int64_t integer : integers) {
		result->m_items.push_back(FromInteger(integer));
	}
	result->Recharge();
	return result;
}

Array* Array::OfFloats(gc::Space* space, const std::vector<float>& floats) {
	auto* result = new Array(space);
	// Replaces the constructor's K_INTEGERS; otherwise the bits of 1.5 would read back as the
	// integer 1069547520.
	result->m_kind = K_FLOATS;
	result->m_items.reserve(floats.size());
	for (const float value : floats) {
		result->m_items.push_back(FromFloat(value));
	}
	result->Recharge();
	return result;
}

Array* Array::OfIntegers(gc::Space* space, const Val* values, size_t count) {
	auto* result = new Array(space);
	result->m_items.resize(count);
	for (size_t i = 0; i < count; i++) {
		result->m_items[i] = FromInteger(values[i].AsInt());
	}
	result->Recharge();
	return result;
}

Array* Array::OfFloats(gc::Space* space, const Val* values, size_t count) {
	auto* result = new Array(space);
	result->m_kind = K_FLOATS;
	result->m_items.resize(count);
	for (size_t i = 0; i < count; i++) {
		result->m_items[i] = FromFloat(values[i].AsFloat());
	}
	result->Recharge();
	return result;
}

Array::Array(gc::Space* space)
	: Value(space, T_ARRAY), m_kind(K_INTEGERS) {}

void Array::Box() {
	if (m_kind == K_VALUES) {
		return;
	}
	gc::Space* space = GetSpace();
	for (auto& item : m_items) {
		item = m_kind == K_INTEGERS ? static_cast<Value*>(new Int(space, ToInteger(item)))
									: static_cast<Value*>(new Float(space, ToFloat(item)));
	}
	// Changes only after the loop: each turn still needs the old kind to decode its word, and
	// GetReachableObjects must not take a remaining number for a pointer.
	m_kind = K_VALUES;
	Stored();
}

// The index must be below Size; nothing checks it here. Writing 0.5 into the integers 1, 2 first
// gives both an object, then replaces the one at the index.
void Array::Put(size_t index, const Val& value) {
	if (m_kind == K_INTEGERS) {
		if (value.IsInt()) {
			m_items[index] = FromInteger(value.AsInt());
			return;
		}
		Box();
	}
	else if (m_kind == K_FLOATS) {
		if (value.Type() == T_FLOAT) {
			m_items[index] = FromFloat(value.AsFloat());
			return;
		}
		Box();
	}
	m_items[index] = value.Box(GetSpace());
	Stored();
}

void Array::Push(const Val& value) {
	// Must come before the kind is tested: an empty K_INTEGERS array given 1.5 turns to K_FLOATS
	// here and stays unboxed instead of falling into Box.
	Adopt(value);
	if (m_kind == K_INTEGERS) {
		if (value.IsInt()) {
			m_items.push_back(FromInteger(value.AsInt()));
			Grown();
			return;
		}
		Box();
	}
	else if (m_kind == K_FLOATS) {
		if (value.Type() == T_FLOAT) {
			m_items.push_back(FromFloat(value.AsFloat()));
			Grown();
			return;
		}
		Box();
	}
	m_items.push_back(value.Box(GetSpace()));
	Stored();
	Grown();
}

Val Array::PopBack() {
	// The array must not be empty, as size() - 1 would wrap around. The element is read before its
	// word goes.
	const Val last = At(m_items.size() - 1);
	m_items.pop_back();
	return last;
}

Val Array::EraseAt(size_t index) {
	const Val removed = At(index);
	m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(index));
	return removed;
}

// The end must not exceed Size; a start at or past the end gives an empty array of the same kind.
// Words are copied undecoded, so numbers stay unboxed and objects are shared.
Array* Array::Slice(size_t from, size_t end) const {
	auto* result = new Array(GetSpace());
	result->m_kind = m_kind;
	if (from < end) {
		result->m_items.assign(m_items.begin() + static_cast<std::ptrdiff_t>(from),
			m_items.begin() + static_cast<std::ptrdiff_t>(end));
	}
	result->Recharge();
	return result;
}

Array* Array::Join(const Array& other) const {
	auto* result = new Array(GetSpace());
	result->m_items.reserve(m_items.size() + other.m_items.size());
	// An empty side takes the other's kind, as an empty array would.
	const uint8_t kind = m_items.empty() ? other.m_kind : m_kind;
	const uint8_t other_kind = other.m_items.empty() ? kind : other.m_kind;
	// Joining an empty K_INTEGERS array with the floats 1.5 gives K_FLOATS on both sides and
	// copies words. Joining the integer 1 with 1.5 differs, so the result gets objects while both
	// sources stay unboxed.
	if (kind == other_kind) {
		result->m_kind = kind;
		result->m_items = m_items;
		result->m_items.insert(result->m_items.end(), other.m_items.begin(), other.m_items.end());
	}
	else {
		result->m_kind = K_VALUES;
		for (size_t i = 0; i < m_items.size(); i++) {
			result->m_items.push_back(At(i).Box(GetSpace()));
		}
		for (size_t i = 0; i < other.m_items.size(); i++) {
			result->m_items.push_back(other.At(i).Box(GetSpace()));
		}
	}
	result->Recharge();
	return result;
}

void Array::BoxForNatives() {
	if (m_kind == K_VALUES) {
		return;
	}
	// Native code may read an array outside any accumulation (a result it
	// holds): the objects are made where no collection can run meanwhile.
	if (gc::Space* space = GetSpace()) {
		space->RunExclusive([this]() { Box(); });
	}
	else {
		Box();
	}
}

Value* Array::GetSubValue(size_t index) const {
	if (index < m_items.size()) {
		if (m_kind == K_VALUES) {
			return m_items[index];
		}
		// Only the element asked for gets an object; the array keeps its numbers unboxed.
		Value* result = nullptr;
		const auto box = [&]() { result = At(index).Box(GetSpace()); };
		if (gc::Space* space = GetSpace()) {
			space->RunExclusive(box);
		}
		else {
			box();
		}
		return result;
	}
	return new Undefined(GetSpace());
}

Array* Array::GetSubArray(const std::optional<size_t>& from, const std::optional<size_t>& to) const {
	const size_t first = from.value_or(0);
	// Turns the inclusive bound into an exclusive one: with 5 elements, 2 gives 3 and 9 gives 5.
	// Comparing before adding 1 also keeps the largest size_t from wrapping to 0.
	const size_t end = to && *to < m_items.size() ? *to + 1 : m_items.size();
	return Slice(first, end);
}

std::string Array::IndexOutside(uint64_t index, size_t size) {
	// Handled apart because size - 1 below would wrap around.
	if (size == 0) {
		return "Invalid index - array is empty";
	}
	return "Invalid index - index is behind last element ( " + std::to_string(index) + " > " +
		std::to_string(size - 1) + " )";
}

void Array::SetSubValue(size_t index, Value* value) {
	if (index >= m_items.size()) {
		throw ValueError(EC_INVALID_DEREFERENCE, IndexOutside(index, m_items.size()));
	}
	Put(index, value);
}

void Array::SetSubArray(const std::optional<size_t>& from, const std::optional<size_t>&, const Array* source) {
	const size_t first = from.value_or(0);
	const size_t count = source->m_items.size();
	// Tested before the range, so an empty source is accepted even when the start lies past the
	// end.
	if (count == 0) {
		return;
	}
	// Subtracting after the first test can neither wrap nor overflow, as first + count could. With
	// 5 elements, 3 more from index 3 are refused, since only 2 fit.
	if (first >= m_items.size() || count > m_items.size() - first) {
		throw ValueError(
			EC_INVALID_DEREFERENCE, "Invalid range - " + std::to_string(count) + " elements don't fit from index " +
										std::to_string(first) + " into " + std::to_string(m_items.size()));
	}
	if (source == this) {
		// Only an array written over itself from its start fits: nothing moves.
		return;
	}
	if (m_kind == source->m_kind) {
		std::copy(source->m_items.begin(), source->m_items.end(), m_items.begin() + static_cast<std::ptrdiff_t>(first));
		if (m_kind == K_VALUES) {
			Stored();
		}
		return;
	}
	// Kinds differ, so each element is decoded by the source's kind and stored by Put, which boxes
	// this array if its own kind can't hold it.
	for (size_t i = 0; i < count; i++) {
		Put(first + i, source->At(i));
	}
}

void Array::Append(Value* value) {
	Push(value);
}

ArrayRef* Array::GetRef(size_t index) {
	return new ArrayRef(GetSpace(), this, index);
}

ArrayRangeRef* Array::GetRangeRef(const std::optional<size_t>& from, const std::optional<size_t>& to) {
	return new ArrayRangeRef(GetSpace(), this, from, to);
}

void Array::GetReachableObjects(gc::Reachable& reachable) {
	Value::GetReachableObjects(reachable);
	// Unboxed words are numbers, and visiting one would follow it as a pointer.
	if (m_kind != K_VALUES) {
		return;
	}
	for (auto* element : m_items) {
		reachable.Visit(element);
	}
}

}  // namespace value
}  // namespace osk
