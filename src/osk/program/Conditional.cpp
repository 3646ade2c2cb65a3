#include "osk/program/Conditional.h"

namespace osk::program {

std::string Conditional::DumpBlock(const char* label, const Element* child, size_t depth) const {
	std::string result = Formatted(std::string(label) + "(", depth);
	if (child) {
		result += child->Dump(depth + 1);
	}
	return result + Formatted(")", depth);
}

}  // namespace osk::program
