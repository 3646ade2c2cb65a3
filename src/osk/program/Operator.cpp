/*
 * Looks up an operator's printed text by its type, for the text form and the dump.
 */
#include "osk/program/Operator.h"

#include <stdexcept>

namespace osk::program {

std::string Operator::ToString() const {
	const auto index = static_cast<size_t>(op);
	// The cast turns a negative type into a huge index, so this one comparison catches both ends.
	if (index >= OPERATOR_NAMES.size()) {
		throw std::runtime_error("unexpected operator type: " + std::to_string(op));
	}
	return std::string(OPERATOR_NAMES[index]);
}

void Operator::DumpTo(std::string& out, size_t depth) const {
	Labelled(out, "Operator", "( " + ToString() + " )", depth);
}

}  // namespace osk::program
