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

std::string Scope::Dump(size_t depth) const {
	std::string result = Header("Scope", depth);
	for (const auto* control : body) {
		result += control->Dump(depth + 1);
	}
	return result + Formatted(")", depth);
}

}  // namespace osk::program
