/*
 * Frees and dumps a try node.
 */
#include "osk/program/Try.h"

#include "osk/program/Catch.h"
#include "osk/program/Scope.h"

namespace osk::program {

Try::~Try() {
	delete body;
	// Deleting needs the complete type, hence the include of Catch.h although the dump skips it.
	delete catch_clause;
}

void Try::DumpTo(std::string& out, size_t depth) const {
	Header(out, "Try", depth);
	DumpBlock(out, "Body", body, depth + 1);
	Line(out, ")", depth);
}

}  // namespace osk::program
