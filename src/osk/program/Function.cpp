#include "osk/program/Function.h"

#include "osk/program/Scope.h"
#include "osk/program/Variable.h"

namespace osk::program {

Function::~Function() {
	for (const auto* parameter : parameters) {
		delete parameter;
	}
	delete body;
}

std::string Function::ToString() const {
	std::string joined;
	for (const auto* parameter : parameters) {
		Join(joined, parameter->ToString(), ", ");
	}
	return "( " + joined + " ) => " + body->ToString();
}

std::string Function::Dump(size_t depth) const {
	std::string result = Header("Function", depth);
	result += Formatted("Parameters(", depth + 1);
	for (const auto* parameter : parameters) {
		result += parameter->Dump(depth + 2);
	}
	result += Formatted(")", depth + 1);
	result += Formatted("Body(", depth + 1);
	result += body->Dump(depth + 2);
	result += Formatted(")", depth + 1);
	return result + Formatted(")", depth);
}

}  // namespace osk::program
