#pragma once

#include <string>

#include "util/Util.h"

namespace util {

// Random version-4 UUIDs: 36 characters of lower-case hexadecimal in groups
// of 8, 4, 4, 4 and 12, the third group starting with 4 and the fourth with
// one of 8, 9, a, b. They identify local accounts, so every digit comes from
// the operating system's random source and none can be predicted from others.
class UUID : public Util {
	TORVIN_CLASS(Util, "UUID")

public:
	// Kept for the start-up sequence; the random source needs no set-up and
	// takes no lock of ours.
	static void Init();
	// Throws std::runtime_error when the random source cannot be read.
	static std::string Generate();
};

}  // namespace util
