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

std::string Array::Dump(size_t depth) const {
	std::string result = Formatted("Array" + si.ToString() + "( ", depth);
	for (const auto* element : elements) {
		result += element->Dump(depth + 1);
	}
	return result + Formatted(")", depth);
}

}  // namespace osk::program
