/*
 * Deletes the handlers object along with its catch node and dumps it one level deeper.
 */
#include "osk/program/Catch.h"

#include "osk/program/Object.h"

namespace osk::program {

Catch::~Catch() {
	delete handlers;
}

void Catch::DumpTo(std::string& out, size_t depth) const {
	Header(out, "Catch", depth);
	DumpBlock(out, "Handlers", handlers, depth + 1);
	Line(out, ")", depth);
}

}  // namespace osk::program
