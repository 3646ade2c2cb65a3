#include "osk/program/While.h"

#include "osk/program/SimpleCondition.h"
#include "osk/program/Scope.h"

namespace osk::program {

While::~While() {
	delete condition;
	delete body;
}

std::string While::Dump(size_t depth) const {
	return Header("While", depth) + DumpBlock("Condition", condition, depth + 1) + DumpBlock("Body", body, depth + 1) +
		Formatted(")", depth);
}

}  // namespace osk::program
