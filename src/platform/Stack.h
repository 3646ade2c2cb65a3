#pragma once

#include <cstddef>

#include "platform/Sanitizer.h"

namespace platform {

// How many bytes the calling thread's stack has left below the caller's
// frame, or SIZE_MAX where the system does not tell. The first call on a
// thread asks the system; later ones cost a comparison.
size_t StackLeft();

// Sanitized builds keep frames several times as large as optimised ones:
// amounts of stack that work must leave free are scaled by this.
inline constexpr size_t STACK_SCALE = TORVIN_SANITIZED ? 4 : 1;

}  // namespace platform
