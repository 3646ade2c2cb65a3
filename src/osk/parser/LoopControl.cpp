/*
 * Turns a loop control token into its keyword for messages and dumps; a type other than break or
 * continue makes both methods throw.
 */
#include "osk/parser/LoopControl.h"

#include <stdexcept>

namespace osk::parser {

std::string Parser::LoopControl::ToString() const {
	switch (loop_control_type) {
		case LCT_BREAK: return "break";
		case LCT_CONTINUE: return "continue";
	}
	throw std::runtime_error("unexpected loop control type: " + std::to_string(loop_control_type));
}

std::string Parser::LoopControl::Dump() const {
	return "loop_control{" + ToString() + "}";
}

}  // namespace osk::parser
