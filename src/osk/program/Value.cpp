#include "osk/program/Value.h"

#include "osk/Value.h"

namespace osk::program {

std::string Value::ToString() const {
	return value ? value->ToString() : "nothing";
}

std::string Value::Dump(size_t depth) const {
	return Formatted("Value" + si.ToString() + "( " + ToString() + " )", depth);
}

}  // namespace osk::program
