/*
 * Boxes a signed 64-bit integer as a T_INT Value; a different number needs a new object.
 */
#pragma once

#include <cstdint>

#include "osk/Value.h"

namespace osk {
namespace value {

class Int : public Value {
public:
	Int(gc::Space* space, int64_t value)
		: Value(space, T_INT), value(value) {}

	const int64_t value;
};

}  // namespace value
}  // namespace osk
