#include "osk/program/Element.h"

#include <stdexcept>

namespace osk::program {

Element::Element(const si_t& si, element_type_t type)
	: type(type)
	, si(si)
	, indent(4) {}

std::string Element::ToString() const {
	throw std::runtime_error("ToString() not implemented for element: " + Dump(0));
}

std::string Element::Formatted(const std::string& text, size_t depth) const {
	std::string result(depth * indent, ' ');
	result += text;
	result += '\n';
	return result;
}

std::string Element::Header(const char* label, size_t depth) const {
	return Formatted(label + si.ToString() + "(", depth);
}

void Element::Join(std::string& joined, const std::string& item, const char* separator) {
	if (!joined.empty()) {
		joined += separator;
	}
	joined += item;
}

}  // namespace osk::program
