#include "osk/program/ForConditionExpressions.h"

#include "osk/program/Expression.h"

namespace osk::program {

ForConditionExpressions::~ForConditionExpressions() {
	delete init;
	delete check;
	delete iterate;
}

std::string ForConditionExpressions::ToString() const {
	return init->ToString() + " ; " + iterate->ToString() + " ; " + check->ToString();
}

std::string ForConditionExpressions::Dump(size_t depth) const {
	return Header("ForCondition", depth) + init->Dump(depth + 1) + Formatted(";", depth + 1) +
		iterate->Dump(depth + 1) + Formatted(";", depth + 1) + check->Dump(depth + 1) + Formatted(")", depth);
}

}  // namespace osk::program
