/*
 * Boxes a boolean as a Value tagged T_BOOL, unchangeable once made.
 */
#pragma once

#include "osk/Value.h"

namespace osk {
namespace value {

class Bool : public Value {
public:
	Bool(gc::Space* space, bool value)
		: Value(space, T_BOOL), value(value) {}

	const bool value;
};

}  // namespace value
}  // namespace osk
