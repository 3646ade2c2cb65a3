/*
 * Shared printing for the nodes of a tree. Dump starts one string and hands it to the virtual
 * DumpTo, which each node fills through the line helpers here and passes on to its children.
 */
#include "osk/program/Element.h"

#include <stdexcept>

namespace osk::program {

Element::Element(const si_t& si, element_type_t type)
	: type(type)
	, si(si)
	, indent(4) {}

std::string Element::ToString() const {
	// A node whose DumpTo calls ToString, as LoopControl's does, must override ToString, or the
	// two would call each other without end.
	throw std::runtime_error("ToString() not implemented for element: " + Dump(0));
}

std::string Element::Dump(size_t depth) const {
	std::string out;
	DumpTo(out, depth);
	return out;
}

void Element::Indent(std::string& out, size_t depth) const {
	// With indent 4, depth 2 gives 8 spaces.
	out.append(depth * indent, ' ');
}

void Element::Line(std::string& out, std::string_view text, size_t depth) const {
	Indent(out, depth);
	out += text;
	out += '\n';
}

void Element::Labelled(std::string& out, const char* label, std::string_view tail, size_t depth) const {
	Indent(out, depth);
	out += label;
	out += si.ToString();
	out += tail;
	out += '\n';
}

void Element::Header(std::string& out, const char* label, size_t depth) const {
	Labelled(out, label, "(", depth);
}

void Element::Join(std::string& joined, const std::string& item, const char* separator) {
	if (!joined.empty()) {
		joined += separator;
	}
	joined += item;
}

}  // namespace osk::program
