#pragma once

#include <cstdlib>

namespace fuzz {

// A broken invariant ends the run as a finding.
inline void Check(bool condition) {
	if (!condition) {
		std::abort();
	}
}

}  // namespace fuzz
