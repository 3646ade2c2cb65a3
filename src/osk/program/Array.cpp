/*
 * Frees, prints and dumps an array literal by walking its element expressions in order; the dump
 * gives each element a depth one greater than the array's own.
 */
#include "osk/program/Array.h"

#include "osk/program/Expression.h"

namespace osk::program {

Array::~Array() {
	for (const auto* element : elements) {
		delete element;
	}
}

std::string Array::ToString() const {
	std::string joined;
	for (const auto* element : elements) {
		Join(joined, element->ToString(), ", ");
	}
	return "[ " + joined + " ]";
}

void Array::DumpTo(std::string& out, size_t depth) const {
	Labelled(out, "Array", "( ", depth);
	for (const auto* element : elements) {
		element->DumpTo(out, depth + 1);
	}
	Line(out, ")", depth);
}

}  // namespace osk::program
