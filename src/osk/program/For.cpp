#include "osk/program/For.h"

#include "osk/program/ForCondition.h"
#include "osk/program/Scope.h"

namespace osk::program {

For::~For() {
	delete condition;
	delete body;
}

std::string For::Dump(size_t depth) const {
	return Header("For", depth) + DumpBlock("Condition", condition, depth + 1) + DumpBlock("Body", body, depth + 1) +
		Formatted(")", depth);
}

}  // namespace osk::program
