/*
 * Prints one labelled part of a construct's dump; a null child leaves just the two parenthesis
 * lines.
 */
#include "osk/program/Conditional.h"

namespace osk::program {

void Conditional::DumpBlock(std::string& out, const char* label, const Element* child, size_t depth) const {
	Indent(out, depth);
	out += label;
	out += "(\n";
	if (child) {
		child->DumpTo(out, depth + 1);
	}
	Line(out, ")", depth);
}

}  // namespace osk::program
