#pragma once

#include <cstddef>

namespace platform {

// How many bytes the calling thread's stack has left below the caller's
// frame, or SIZE_MAX where the system does not tell. The first call on a
// thread asks the system; later ones cost a comparison.
size_t StackLeft();

// Sanitized builds keep frames several times as large as optimised ones:
// amounts of stack that work must leave free are scaled by this.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr size_t STACK_SCALE = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr size_t STACK_SCALE = 4;
#else
inline constexpr size_t STACK_SCALE = 1;
#endif
#else
inline constexpr size_t STACK_SCALE = 1;
#endif

}  // namespace platform
