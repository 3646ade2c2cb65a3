/*
 * Frees a block's controls together with the block, and dumps them in source order one level
 * deeper than the block itself.
 */
#include "osk/program/Scope.h"

#include "osk/program/Control.h"

namespace osk::program {

Scope::~Scope() {
	for (const auto* control : body) {
		delete control;
	}
}

std::string Scope::ToString() const {
	return "{ ... }";
}

void Scope::DumpTo(std::string& out, size_t depth) const {
	Header(out, "Scope", depth);
	for (const auto* control : body) {
		control->DumpTo(out, depth + 1);
	}
	Line(out, ")", depth);
}

}  // namespace osk::program
