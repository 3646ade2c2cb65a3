#pragma once

#include "osk/program/Operand.h"

namespace osk::program {

// The operand of "break" or "continue".
class LoopControl : public Operand {
public:
	// The same numbers as the tokenizer's loop-control elements; no value 0.
	enum loop_control_type_t : int32_t {
		LCT_BREAK = 1,
		LCT_CONTINUE = 2,
	};

	LoopControl(const si_t& si, loop_control_type_t loop_control_type)
		: Operand(si, OPERAND_LOOP_CONTROL)
		, loop_control_type(loop_control_type) {}

	std::string ToString() const override;
	void DumpTo(std::string& out, size_t depth) const override;

	const loop_control_type_t loop_control_type;
};

}  // namespace osk::program
