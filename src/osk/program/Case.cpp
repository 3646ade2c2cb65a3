#include "osk/program/Case.h"

#include "osk/program/Scope.h"
#include "osk/program/SimpleCondition.h"

namespace osk::program {

Case::~Case() {
	delete condition;
	delete body;
}

std::string Case::Dump(size_t depth) const {
	return Header("Case", depth) + DumpBlock("Condition", condition, depth + 1) + DumpBlock("Body", body, depth + 1) +
		Formatted(")", depth);
}

}  // namespace osk::program
