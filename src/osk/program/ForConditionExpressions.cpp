/*
 * Owns and prints the three expressions of a counting loop's header; both text forms need all
 * three to be non-null.
 */
#include "osk/program/ForConditionExpressions.h"

#include "osk/program/Expression.h"

namespace osk::program {

ForConditionExpressions::~ForConditionExpressions() {
	delete init;
	delete check;
	delete iterate;
}

std::string ForConditionExpressions::ToString() const {
	// Texts A for init, B for check and C for iterate give "A ; C ; B".
	return init->ToString() + " ; " + iterate->ToString() + " ; " + check->ToString();
}

void ForConditionExpressions::DumpTo(std::string& out, size_t depth) const {
	Header(out, "ForCondition", depth);
	init->DumpTo(out, depth + 1);
	Line(out, ";", depth + 1);
	iterate->DumpTo(out, depth + 1);
	Line(out, ";", depth + 1);
	check->DumpTo(out, depth + 1);
	Line(out, ")", depth);
}

}  // namespace osk::program
