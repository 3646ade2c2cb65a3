#include "osk/program/Else.h"

#include "osk/program/Scope.h"

namespace osk::program {

Else::~Else() {
	delete body;
}

std::string Else::Dump(size_t depth) const {
	return Header("Else", depth) + DumpBlock("Body", body, depth + 1) + Formatted(")", depth);
}

}  // namespace osk::program
