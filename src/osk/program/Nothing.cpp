/*
 * Dumps as a single closed line; ToString stays the base's, which throws.
 */
#include "osk/program/Nothing.h"

namespace osk::program {

void Nothing::DumpTo(std::string& out, size_t depth) const {
	Labelled(out, "Nothing", "()", depth);
}

}  // namespace osk::program
