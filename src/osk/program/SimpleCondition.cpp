/*
 * Frees the wrapped expression with the condition and passes printing on to it; the expression
 * must not be null when printed.
 */
#include "osk/program/SimpleCondition.h"

#include "osk/program/Expression.h"

namespace osk::program {

SimpleCondition::~SimpleCondition() {
	delete expression;
}

std::string SimpleCondition::ToString() const {
	return expression->ToString();
}

void SimpleCondition::DumpTo(std::string& out, size_t depth) const {
	Header(out, "SimpleCondition", depth);
	expression->DumpTo(out, depth + 1);
	Line(out, ")", depth);
}

}  // namespace osk::program
