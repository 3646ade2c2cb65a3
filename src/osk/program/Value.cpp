/*
 * Prints a literal as its value's own text, or as "nothing" for a null value.
 */
#include "osk/program/Value.h"

#include "osk/Value.h"

namespace osk::program {

std::string Value::ToString() const {
	return value ? value->ToString() : "nothing";
}

void Value::DumpTo(std::string& out, size_t depth) const {
	Labelled(out, "Value", "( " + ToString() + " )", depth);
}

}  // namespace osk::program
