#pragma once

#include <cstdint>

#include "osk/Value.h"

namespace osk {
namespace value {

class Array;

// One element of an array, by index; the index may be past the end.
class ArrayRef : public Value {
public:
	ArrayRef(gc::Space* space, Array* array, uint64_t index)
		: Value(space, T_ARRAYREF), array(array), index(index) {}

	void GetReachableObjects(gc::Reachable& reachable) override;

	Array* const array;
	const uint64_t index;
};

}  // namespace value
}  // namespace osk
