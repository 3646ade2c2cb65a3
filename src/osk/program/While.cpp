/*
 * Frees the loop's condition and body with the loop, and dumps them as two labelled blocks, the
 * condition first.
 */
#include "osk/program/While.h"

#include "osk/program/SimpleCondition.h"
#include "osk/program/Scope.h"

namespace osk::program {

While::~While() {
	delete condition;
	delete body;
}

void While::DumpTo(std::string& out, size_t depth) const {
	Header(out, "While", depth);
	DumpBlock(out, "Condition", condition, depth + 1);
	DumpBlock(out, "Body", body, depth + 1);
	Line(out, ")", depth);
}

}  // namespace osk::program
