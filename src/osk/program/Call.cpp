/*
 * Frees, prints and dumps a call, taking the callable first and then the arguments in order. The
 * dump puts them in two separate groups, so the expressions themselves start two levels below the
 * call.
 */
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

void Call::DumpTo(std::string& out, size_t depth) const {
	Header(out, "Call", depth);
	Line(out, "Callable(", depth + 1);
	callable->DumpTo(out, depth + 2);
	Line(out, ")", depth + 1);
	Line(out, "Arguments(", depth + 1);
	for (const auto* argument : arguments) {
		argument->DumpTo(out, depth + 2);
	}
	Line(out, ")", depth + 1);
	Line(out, ")", depth);
}

}  // namespace osk::program
