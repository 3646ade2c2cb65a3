#pragma once

#include "osk/Value.h"

namespace osk {
namespace value {

class Null : public Value {
public:
	explicit Null(gc::Space* space)
		: Value(space, T_NULL) {}
};

}  // namespace value
}  // namespace osk
