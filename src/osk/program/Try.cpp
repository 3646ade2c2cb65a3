#include "osk/program/Try.h"

#include "osk/program/Catch.h"
#include "osk/program/Scope.h"

namespace osk::program {

Try::~Try() {
	delete body;
	delete catch_clause;
}

std::string Try::Dump(size_t depth) const {
	return Header("Try", depth) + DumpBlock("Body", body, depth + 1) + Formatted(")", depth);
}

}  // namespace osk::program
