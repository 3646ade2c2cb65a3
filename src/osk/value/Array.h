#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "osk/Value.h"

namespace osk {
namespace value {

class ArrayRef;
class ArrayRangeRef;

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

	// Writes never grow the array nor touch anything past its end: an index
	// that is not below the count, or a source that does not fit from `from`
	// on, is refused with an "OSKInvalidDereference" ValueError and changes
	// nothing.
	void SetSubValue(size_t index, Value* value);
	// Copies the source's elements over this array from `from` (the first
	// element when absent) on; `to` does not limit the copy, the caller has
	// checked the range against this array.
	void SetSubArray(const std::optional<size_t>& from, const std::optional<size_t>& to, const Array* source);
	void Append(Value* value);

	// New references in the array's space; the index is not checked here.
	ArrayRef* GetRef(size_t index);
	ArrayRangeRef* GetRangeRef(const std::optional<size_t>& from, const std::optional<size_t>& to);

	void GetReachableObjects(gc::Reachable& reachable) override;
	size_t GetChargedBytes() const override { return m_charged; }
	// Tells the space what the elements take now (Append does so itself).
	void Recharge() { ChargeTo(m_charged, elements.capacity() * sizeof(Value*)); }

	std::vector<Value*> elements;

private:
	size_t m_charged = 0;
};

}  // namespace value
}  // namespace osk
