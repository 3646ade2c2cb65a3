#include "osk/program/If.h"

#include "osk/program/Scope.h"
#include "osk/program/SimpleCondition.h"

namespace osk::program {

If::~If() {
	delete condition;
	delete body;
	delete els;
}

std::string If::Dump(size_t depth) const {
	std::string result = Header("If", depth);
	result += DumpBlock("Condition", condition, depth + 1);
	result += DumpBlock("Body", body, depth + 1);
	if (els) {
		result += els->Dump(depth + 1);
	}
	return result + Formatted(")", depth);
}

}  // namespace osk::program
