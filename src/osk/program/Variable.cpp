#include "osk/program/Variable.h"

namespace osk::program {

std::string Variable::ToString() const {
	return name;
}

std::string Variable::Dump(size_t depth) const {
	return Formatted("Variable" + si.ToString() + "( " + name + " )", depth);
}

}  // namespace osk::program
