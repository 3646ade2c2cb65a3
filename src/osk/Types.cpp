#include "osk/Types.h"

namespace osk {

std::string si_t::ToString() const {
	return "[" + file + ":" + std::to_string(from.line) + ":" + std::to_string(from.col) + "]";
}

}  // namespace osk
