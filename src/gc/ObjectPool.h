#pragma once

#include <cstddef>

namespace gc {

// Memory for collected objects. Scripts make and drop small objects by the
// million, and a collection frees them in large batches: the general heap
// then consolidates, trims and faults its pages in again on every cycle.
// The pool keeps freed blocks of each size on free lists instead (a cache per
// thread in front of a shared one), so a block freed by the collector's
// thread serves the next object made on the script's thread. Blocks it has
// handed out once stay with it; larger requests go to the general heap.
//
// Only memory: what a block holds is the caller's business. Safe from any
// thread.
class ObjectPool {
public:
	// Blocks are handed out in steps of this many bytes, up to MAX_SIZE; a
	// block whose size is a multiple of 16 is aligned to 16, so a type's
	// size (a multiple of its alignment) gives it a block aligned for it.
	static constexpr size_t GRANULE = 8;
	static constexpr size_t MAX_SIZE = 512;

	static void* Allocate(size_t size);
	// size is the one given to Allocate.
	static void Free(void* block, size_t size);

	// Blocks on the shared free lists, for tests.
	static size_t GetSharedFreeCount(size_t size);
};

}  // namespace gc
