/*
 * Frees and dumps one case of a switch. For the default case the condition is null, which delete
 * simply ignores.
 */
#include "osk/program/Case.h"

#include "osk/program/Scope.h"
#include "osk/program/SimpleCondition.h"

namespace osk::program {

Case::~Case() {
	delete condition;
	delete body;
}

void Case::DumpTo(std::string& out, size_t depth) const {
	Header(out, "Case", depth);
	DumpBlock(out, "Condition", condition, depth + 1);
	DumpBlock(out, "Body", body, depth + 1);
	Line(out, ")", depth);
}

}  // namespace osk::program
