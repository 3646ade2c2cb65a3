#include "osk/program/SimpleCondition.h"

#include "osk/program/Expression.h"

namespace osk::program {

SimpleCondition::~SimpleCondition() {
	delete expression;
}

std::string SimpleCondition::ToString() const {
	return expression->ToString();
}

std::string SimpleCondition::Dump(size_t depth) const {
	return Header("SimpleCondition", depth) + expression->Dump(depth + 1) + Formatted(")", depth);
}

}  // namespace osk::program
