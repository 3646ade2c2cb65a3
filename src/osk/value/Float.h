/*
 * Boxes a single-precision number as a T_FLOAT Value; integers beyond 2^24 may round.
 */
#pragma once

#include "osk/Value.h"

namespace osk {
namespace value {

class Float : public Value {
public:
	Float(gc::Space* space, float value)
		: Value(space, T_FLOAT), value(value) {}

	const float value;
};

}  // namespace value
}  // namespace osk
