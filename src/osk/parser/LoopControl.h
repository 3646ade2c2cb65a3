#pragma once

#include "osk/parser/SourceElement.h"

namespace osk::parser {

// Follows the operator "break" or "continue" as that operator's operand.
class Parser::LoopControl : public Parser::SourceElement {
public:
	LoopControl(const si_t& si, loop_control_type_t loop_control_type)
		: SourceElement(SE_LOOP_CONTROL, si)
		, loop_control_type(loop_control_type) {}

	std::string ToString() const override;
	std::string Dump() const override;

	const loop_control_type_t loop_control_type;
};

}  // namespace osk::parser
