#include "osk/program/Catch.h"

#include "osk/program/Object.h"

namespace osk::program {

Catch::~Catch() {
	delete handlers;
}

std::string Catch::Dump(size_t depth) const {
	return Header("Catch", depth) + DumpBlock("Handlers", handlers, depth + 1) + Formatted(")", depth);
}

}  // namespace osk::program
