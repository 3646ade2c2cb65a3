/*
 * Defines the undefined value, which adds only its type code to Value.
 */
#pragma once

#include "osk/Value.h"

namespace osk {
namespace value {

class Undefined : public Value {
public:
	explicit Undefined(gc::Space* space)
		: Value(space, T_UNDEFINED) {}
};

}  // namespace value
}  // namespace osk
