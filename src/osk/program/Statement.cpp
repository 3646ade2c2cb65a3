/*
 * Frees the statement's expression along with it, and dumps that expression one level deeper.
 */
#include "osk/program/Statement.h"

#include "osk/program/Expression.h"

namespace osk::program {

Statement::~Statement() {
	delete body;
}

void Statement::DumpTo(std::string& out, size_t depth) const {
	Header(out, "Statement", depth);
	body->DumpTo(out, depth + 1);
	Line(out, ")", depth);
}

}  // namespace osk::program
