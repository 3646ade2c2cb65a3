/*
 * Frees and dumps an if with its whole else chain.
 */
#include "osk/program/If.h"

#include "osk/program/Scope.h"
#include "osk/program/SimpleCondition.h"

namespace osk::program {

If::~If() {
	delete condition;
	delete body;
	delete els;
}

void If::DumpTo(std::string& out, size_t depth) const {
	Header(out, "If", depth);
	DumpBlock(out, "Condition", condition, depth + 1);
	DumpBlock(out, "Body", body, depth + 1);
	if (els) {
		// The branch prints its own header, so each further "else if" of a chain sits one level
		// deeper.
		els->DumpTo(out, depth + 1);
	}
	Line(out, ")", depth);
}

}  // namespace osk::program
