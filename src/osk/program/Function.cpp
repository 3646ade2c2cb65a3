/*
 * Owns and prints a function literal, parameters first and then the body.
 */
#include "osk/program/Function.h"

#include "osk/program/Scope.h"
#include "osk/program/Variable.h"

namespace osk::program {

Function::~Function() {
	// The vector holds plain pointers, so its own destructor would not free the parameters.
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
	// Parameters a and b give "( a, b ) => " before the body's text; with none, two spaces stay
	// between the parentheses.
	return "( " + joined + " ) => " + body->ToString();
}

void Function::DumpTo(std::string& out, size_t depth) const {
	Header(out, "Function", depth);
	Line(out, "Parameters(", depth + 1);
	for (const auto* parameter : parameters) {
		parameter->DumpTo(out, depth + 2);
	}
	Line(out, ")", depth + 1);
	Line(out, "Body(", depth + 1);
	body->DumpTo(out, depth + 2);
	Line(out, ")", depth + 1);
	Line(out, ")", depth);
}

}  // namespace osk::program
