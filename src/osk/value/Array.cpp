#include "osk/value/Array.h"

#include "gc/Reachable.h"
#include "osk/value/Undefined.h"

namespace osk {
namespace value {

Array::Array(gc::Space* space, const std::vector<Value*>& elements)
	: Value(space, T_ARRAY), elements(elements) {}

Array::Array(gc::Space* space, std::vector<Value*>&& elements)
	: Value(space, T_ARRAY), elements(std::move(elements)) {}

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

void Array::GetReachableObjects(gc::Reachable& reachable) {
	Value::GetReachableObjects(reachable);
	for (auto* element : elements) {
		reachable.Visit(element);
	}
}

}  // namespace value
}  // namespace osk
