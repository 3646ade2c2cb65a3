#include "osk/program/Operator.h"

#include <stdexcept>

namespace osk::program {

std::string Operator::ToString() const {
	const auto index = static_cast<size_t>(op);
	if (index >= OPERATOR_NAMES.size()) {
		throw std::runtime_error("unexpected operator type: " + std::to_string(op));
	}
	return std::string(OPERATOR_NAMES[index]);
}

std::string Operator::Dump(size_t depth) const {
	return Formatted("Operator" + si.ToString() + "( " + ToString() + " )", depth);
}

}  // namespace osk::program
