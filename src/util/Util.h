#pragma once

#include "common/Class.h"

namespace util {

// Common base of the utility classes, so their class paths start with "Util::".
class Util : public common::Class {
	TORVIN_CLASS(common::Class, "Util")
};

}  // namespace util
