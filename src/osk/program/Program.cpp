#include "osk/program/Program.h"

#include "osk/program/Scope.h"

namespace osk::program {

Program::~Program() {
	if (is_body_owner) {
		delete body;
	}
}

std::string Program::Dump() const {
	return "Program(\n" + body->Dump(1) + ")\n";
}

}  // namespace osk::program
