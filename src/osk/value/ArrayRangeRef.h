#pragma once

#include <cstdint>
#include <optional>

#include "osk/Value.h"

namespace osk {
namespace value {

class Array;

// The elements of an array from `from` to `to`, both included; an absent bound
// means that end.
class ArrayRangeRef : public Value {
public:
	ArrayRangeRef(gc::Space* space, Array* array, const std::optional<uint64_t>& from, const std::optional<uint64_t>& to)
		: Value(space, T_ARRAYRANGEREF), array(array), from(from), to(to) {}

	void GetReachableObjects(gc::Reachable& reachable) override;

	Array* const array;
	const std::optional<uint64_t> from;
	const std::optional<uint64_t> to;
};

}  // namespace value
}  // namespace osk
