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

std::string Switch::Dump(size_t depth) const {
	std::string result = Header("Switch", depth) + DumpBlock("Condition", condition, depth + 1);
	result += Formatted("Body(", depth + 1);
	// Cases stand one level deeper than the children of the other blocks.
	for (const auto* c : cases) {
		result += c->Dump(depth + 3);
	}
	return result + Formatted(")", depth + 1) + Formatted(")", depth);
}

}  // namespace osk::program
