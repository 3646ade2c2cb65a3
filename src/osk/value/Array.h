#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "osk/Value.h"

namespace osk {
namespace value {

// An ordered list of values; the elements are shared, never owned.
class Array : public Value {
public:
	Array(gc::Space* space, const std::vector<Value*>& elements);
	Array(gc::Space* space, std::vector<Value*>&& elements);

	// The element, or a new Undefined when the index is not below the count.
	Value* GetSubValue(size_t index) const;
	// A new array sharing the elements from `from` to `to`, both included; an
	// absent bound means that end. Bounds past the end are clipped.
	Array* GetSubArray(const std::optional<size_t>& from, const std::optional<size_t>& to) const;

	void GetReachableObjects(gc::Reachable& reachable) override;

	std::vector<Value*> elements;
};

}  // namespace value
}  // namespace osk
