#include "osk/program/Switch.h"

#include "osk/program/Case.h"
#include "osk/program/SimpleCondition.h"

namespace osk::program {

Switch::~Switch() {
	delete condition;
	for (const auto* c : cases) {
		delete c;
	}
}

void Switch::DumpTo(std::string& out, size_t depth) const {
	Header(out, "Switch", depth);
	DumpBlock(out, "Condition", condition, depth + 1);
	Line(out, "Body(", depth + 1);
	// Cases stand one level deeper than the children of the other blocks.
	for (const auto* c : cases) {
		c->DumpTo(out, depth + 3);
	}
	Line(out, ")", depth + 1);
	Line(out, ")", depth);
}

}  // namespace osk::program
