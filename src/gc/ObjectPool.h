#pragma once

#include <cstddef>

namespace gc {

// Memory for collected objects. Scripts make and drop small objects by the
// million, and a collection frees them in large batches: the general heap
// then consolidates, trims and faults its pages in again on every cycle.
// The pool cuts blocks of each size from slabs of their own and keeps what is
// freed with its slab instead: a thread allocates from one slab at a time
// (its freed blocks first, then the part never handed out), so objects made
// one after the other lie close together however long the program has run
// and in whatever order earlier objects were freed, and what a walk over
// them in that order touches stays within few pages. A block freed by
// another thread (the collector's) goes back to its slab, and serves the
// next thread that takes the slab. Slabs stay with the pool; larger
// requests go to the general heap.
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
	// Blocks are cut from slabs of this many bytes.
	static constexpr size_t SLAB_BYTES = 64 * 1024;

	static void* Allocate(size_t size);
	// size is the one given to Allocate.
	static void Free(void* block, size_t size);

	// Blocks on the shared free lists, for tests.
	static size_t GetSharedFreeCount(size_t size);
};

}  // namespace gc
