#include "osk/value/Array.h"

#include <algorithm>

#include "gc/Reachable.h"
#include "osk/ValueError.h"
#include "osk/value/ArrayRangeRef.h"
#include "osk/value/ArrayRef.h"
#include "osk/value/Undefined.h"

namespace osk {
namespace value {

Array::Array(gc::Space* space, const std::vector<Value*>& elements)
	: Value(space, T_ARRAY), elements(elements) {
	Recharge();
}

Array::Array(gc::Space* space, std::vector<Value*>&& elements)
	: Value(space, T_ARRAY), elements(std::move(elements)) {
	Recharge();
}

Value* Array::GetSubValue(size_t index) const {
	if (index < elements.size()) {
		return elements[index];
	}
	return new Undefined(GetSpace());
}

Array* Array::GetSubArray(const std::optional<size_t>& from, const std::optional<size_t>& to) const {
	std::vector<Value*> result;
	const size_t first = from.value_or(0);
	const size_t end = to && *to < elements.size() ? *to + 1 : elements.size();
	if (first < end) {
		result.assign(elements.begin() + first, elements.begin() + end);
	}
	return new Array(GetSpace(), std::move(result));
}

void Array::SetSubValue(size_t index, Value* value) {
	if (index >= elements.size()) {
		if (elements.empty()) {
			throw ValueError(EC_INVALID_DEREFERENCE, "Invalid index - array is empty ( " + std::to_string(index) + " )");
		}
		throw ValueError(
			EC_INVALID_DEREFERENCE, "Invalid index - index is behind last element ( " + std::to_string(index) + " > " +
										std::to_string(elements.size() - 1) + " )");
	}
	elements[index] = value;
}

void Array::SetSubArray(const std::optional<size_t>& from, const std::optional<size_t>&, const Array* source) {
	const size_t first = from.value_or(0);
	const size_t count = source->elements.size();
	if (count == 0) {
		return;
	}
	if (first >= elements.size() || count > elements.size() - first) {
		throw ValueError(
			EC_INVALID_DEREFERENCE, "Invalid range - " + std::to_string(count) + " elements don't fit from index " +
										std::to_string(first) + " into " + std::to_string(elements.size()));
	}
	if (source == this) {
		// Only an array written over itself from its start fits: nothing moves.
		return;
	}
	std::copy(source->elements.begin(), source->elements.end(), elements.begin() + first);
}

void Array::Append(Value* value) {
	elements.push_back(value);
	if (elements.size() > m_charged / sizeof(Value*)) {
		Recharge();
	}
}

ArrayRef* Array::GetRef(size_t index) {
	return new ArrayRef(GetSpace(), this, index);
}

ArrayRangeRef* Array::GetRangeRef(const std::optional<size_t>& from, const std::optional<size_t>& to) {
	return new ArrayRangeRef(GetSpace(), this, from, to);
}

void Array::GetReachableObjects(gc::Reachable& reachable) {
	Value::GetReachableObjects(reachable);
	for (auto* element : elements) {
		reachable.Visit(element);
	}
}

}  // namespace value
}  // namespace osk
