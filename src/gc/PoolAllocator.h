#pragma once

#include <cstddef>
#include <new>

#include "gc/Object.h"
#include "gc/ObjectPool.h"

namespace gc {

// A standard allocator over ObjectPool, for the small containers that
// collected objects keep and that come and go with them (a scope's names).
// Sanitizer builds use the general heap, as for the objects themselves.
template <typename T>
class PoolAllocator {
public:
	typedef T value_type;

	PoolAllocator() noexcept = default;
	template <typename U>
	PoolAllocator(const PoolAllocator<U>&) noexcept {}

	T* allocate(size_t count) {
		if (count > static_cast<size_t>(-1) / sizeof(T)) {
			throw std::bad_array_new_length();
		}
#if TORVIN_GC_PLAIN_HEAP
		return static_cast<T*>(::operator new(count * sizeof(T)));
#else
		static_assert(alignof(T) <= ObjectPool::GRANULE, "pool blocks are aligned to their granule");
		return static_cast<T*>(ObjectPool::Allocate(count * sizeof(T)));
#endif
	}
	void deallocate(T* block, size_t count) noexcept {
#if TORVIN_GC_PLAIN_HEAP
		(void)count;
		::operator delete(block);
#else
		ObjectPool::Free(block, count * sizeof(T));
#endif
	}

	template <typename U>
	bool operator==(const PoolAllocator<U>&) const noexcept {
		return true;
	}
	template <typename U>
	bool operator!=(const PoolAllocator<U>&) const noexcept {
		return false;
	}
};

}  // namespace gc
