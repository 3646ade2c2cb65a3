/*
 * Frees a for loop's header and body and dumps them as two blocks, whichever kind of header it is.
 */
#include "osk/program/For.h"

#include "osk/program/ForCondition.h"
#include "osk/program/Scope.h"

namespace osk::program {

For::~For() {
	delete condition;
	delete body;
}

void For::DumpTo(std::string& out, size_t depth) const {
	Header(out, "For", depth);
	DumpBlock(out, "Condition", condition, depth + 1);
	DumpBlock(out, "Body", body, depth + 1);
	Line(out, ")", depth);
}

}  // namespace osk::program
