#pragma once

#include <cstddef>

namespace platform {

// Asks that the pages of a large block not yet written be backed by large
// pages, where first writes cost far less when they are spread all over the
// block. Only whole large pages inside the block are covered; a hint that
// the system may ignore, with no failure.
void AdviseLargePages(void* data, size_t size);

}  // namespace platform
