#pragma once

#include "osk/program/Control.h"

namespace osk::program {

// Base of the conditional constructs; the type tells the interpreter which
// one a node is without a cast.
class Conditional : public Control {
public:
	enum conditional_type_t : int32_t {
		CT_IF = 0,
		CT_ELSE = 1,
		CT_WHILE = 2,
		CT_FOR = 3,
		CT_TRY = 4,
		CT_CATCH = 5,
		CT_SWITCH = 6,
		CT_CASE = 7,
	};

	Conditional(const si_t& si, conditional_type_t conditional_type)
		: Control(si, CT_CONDITIONAL)
		, conditional_type(conditional_type) {}

	const conditional_type_t conditional_type;

protected:
	// The lines "Condition(", the child at one more level, ")", then "Body("
	// and the body the same way: the middle of most conditional dumps.
	void DumpBlock(std::string& out, const char* label, const Element* child, size_t depth) const;
};

}  // namespace osk::program
