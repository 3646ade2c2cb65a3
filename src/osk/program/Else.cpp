/*
 * Frees and dumps an else block; Scope.h is needed for deleting and printing the body.
 */
#include "osk/program/Else.h"

#include "osk/program/Scope.h"

namespace osk::program {

Else::~Else() {
	delete body;
}

void Else::DumpTo(std::string& out, size_t depth) const {
	Header(out, "Else", depth);
	DumpBlock(out, "Body", body, depth + 1);
	Line(out, ")", depth);
}

}  // namespace osk::program
