#pragma once

#include <cstdint>
#include <optional>

#include "osk/Value.h"

namespace osk {
namespace value {

// The value of a range subscript: an optional start and an optional end.
class Range : public Value {
public:
	Range(gc::Space* space, const std::optional<uint64_t>& from, const std::optional<uint64_t>& to)
		: Value(space, T_RANGE), from(from), to(to) {}

	const std::optional<uint64_t> from;
	const std::optional<uint64_t> to;
};

}  // namespace value
}  // namespace osk
