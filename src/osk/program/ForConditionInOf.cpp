/*
 * Owns and prints the header of a loop over a value, with the same word for both text forms.
 */
#include "osk/program/ForConditionInOf.h"

#include <stdexcept>

#include "osk/program/Expression.h"
#include "osk/program/Variable.h"

namespace osk::program {

ForConditionInOf::~ForConditionInOf() {
	delete variable;
	delete expression;
}

// The spaces around the word let ToString join the three parts directly; the dump's line carries
// them too.
const char* ForConditionInOf::Word() const {
	switch (for_inof_condition_type) {
		case FIC_IN: return " in ";
		case FIC_OF: return " of ";
	}
	// Reached only with a number outside the enum, such as 0.
	throw std::runtime_error("unexpected for condition type: " + std::to_string(for_inof_condition_type));
}

std::string ForConditionInOf::ToString() const {
	return variable->ToString() + Word() + expression->ToString();
}

void ForConditionInOf::DumpTo(std::string& out, size_t depth) const {
	Header(out, "ForCondition", depth);
	variable->DumpTo(out, depth + 1);
	Line(out, Word(), depth + 1);
	expression->DumpTo(out, depth + 1);
	Line(out, ")", depth);
}

}  // namespace osk::program
