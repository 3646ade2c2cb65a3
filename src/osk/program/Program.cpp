/*
 * Frees the outermost scope only if this handle owns it, and dumps the tree.
 */
#include "osk/program/Program.h"

#include "osk/program/Scope.h"

namespace osk::program {

Program::~Program() {
	if (is_body_owner) {
		delete body;
	}
}

std::string Program::Dump() const {
	std::string out = "Program(\n";
	body->DumpTo(out, 1);
	out += ")\n";
	return out;
}

}  // namespace osk::program
