#include "osk/program/Call.h"

#include "osk/program/Expression.h"

namespace osk::program {

Call::~Call() {
	delete callable;
	for (const auto* argument : arguments) {
		delete argument;
	}
}

std::string Call::ToString() const {
	std::string joined;
	for (const auto* argument : arguments) {
		Join(joined, argument->ToString(), ", ");
	}
	return callable->ToString() + "( " + joined + " )";
}

std::string Call::Dump(size_t depth) const {
	std::string result = Header("Call", depth);
	result += Formatted("Callable(", depth + 1);
	result += callable->Dump(depth + 2);
	result += Formatted(")", depth + 1);
	result += Formatted("Arguments(", depth + 1);
	for (const auto* argument : arguments) {
		result += argument->Dump(depth + 2);
	}
	result += Formatted(")", depth + 1);
	return result + Formatted(")", depth);
}

}  // namespace osk::program
