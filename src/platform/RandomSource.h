#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Fills the buffer from the operating system's non-deterministic random
// source. Throws std::runtime_error when the source cannot be read, so a
// caller never goes on with bytes that were not drawn.
void FillRandom(void* data, size_t size);

// One 32-bit number from the same source.
uint32_t RandomUInt32();

}  // namespace platform
