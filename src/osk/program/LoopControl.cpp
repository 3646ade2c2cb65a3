/*
 * Turns a loop-control type into its keyword, which the dump reuses.
 */
#include "osk/program/LoopControl.h"

#include <stdexcept>

namespace osk::program {

std::string LoopControl::ToString() const {
	switch (loop_control_type) {
		case LCT_BREAK: return "break";
		case LCT_CONTINUE: return "continue";
	}
	// A number outside the enum, 0 included, ends here, also when the node is only being dumped.
	throw std::runtime_error("unexpected control type: " + std::to_string(loop_control_type));
}

void LoopControl::DumpTo(std::string& out, size_t depth) const {
	Labelled(out, "LoopControl", "( " + ToString() + " )", depth);
}

}  // namespace osk::program
