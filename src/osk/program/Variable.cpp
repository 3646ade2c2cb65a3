/*
 * Prints a variable by its bare name; its hints and slot stay out of the dump.
 */
#include "osk/program/Variable.h"

namespace osk::program {

std::string Variable::ToString() const {
	return name;
}

void Variable::DumpTo(std::string& out, size_t depth) const {
	Indent(out, depth);
	out += "Variable";
	out += si.ToString();
	out += "( ";
	out += name;
	out += " )\n";
}

}  // namespace osk::program
