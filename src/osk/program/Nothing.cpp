#include "osk/program/Nothing.h"

namespace osk::program {

std::string Nothing::Dump(size_t depth) const {
	return Formatted("Nothing" + si.ToString() + "()", depth);
}

}  // namespace osk::program
