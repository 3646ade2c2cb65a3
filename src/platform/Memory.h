#pragma once

#include <cstddef>

namespace platform {

// Asks that the pages of a large block not yet written be backed by large
// pages, where first writes cost far less when they are spread all over the
// block. Only whole large pages inside the block are covered; a hint that
// the system may ignore, with no failure.
void AdviseLargePages(void* data, size_t size);

// A zeroed block of whole pages straight from the system, for memory that
// must leave the process as soon as it is freed: FreePages, with the same
// size, gives it back at once, whatever the allocator did around it. Pages
// never written cost nothing. std::bad_alloc when the system refuses.
void* AllocatePages(size_t size);
void FreePages(void* data, size_t size);

}  // namespace platform
