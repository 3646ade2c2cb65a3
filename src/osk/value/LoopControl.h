#pragma once

#include <cstdint>

#include "osk/Value.h"

namespace osk {
namespace value {

// The value of "break" or "continue", which the loops consume.
class LoopControl : public Value {
public:
	typedef uint32_t loop_control_type_t;
	static constexpr loop_control_type_t LCT_BREAK = 1;
	static constexpr loop_control_type_t LCT_CONTINUE = 2;

	LoopControl(gc::Space* space, loop_control_type_t loop_control_type)
		: Value(space, T_LOOPCONTROL), loop_control_type(loop_control_type) {}

	const loop_control_type_t loop_control_type;
};

}  // namespace value
}  // namespace osk
