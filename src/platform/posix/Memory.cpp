/*
 * Maps and unmaps private anonymous memory, and hints that big blocks be backed by large pages.
 */
#include "platform/Memory.h"

#include <cstdint>
#include <new>

#include <sys/mman.h>

namespace platform {

void AdviseLargePages(void* data, size_t size) {
#if defined(MADV_HUGEPAGE)
	// Blocks smaller than a few large pages gain little.
	constexpr uintptr_t kLarge = 2u << 20;
	if (size < 4 * kLarge) {
		return;
	}
	// Rounds inwards to 2 MiB bounds, so that memory outside the block is not advised: a start of
	// 0x300000 becomes 0x400000.
	const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kLarge - 1) & ~(kLarge - 1);
	const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kLarge - 1);
	if (end > begin) {
		madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
	}
#else
	(void)data;
	(void)size;
#endif
}

void* AllocatePages(size_t size) {
	// mmap refuses a length of zero, so an empty request maps one byte; FreePages applies the same
	// rule.
	void* data = mmap(nullptr, size ? size : 1, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	if (data == MAP_FAILED) {
		throw std::bad_alloc();
	}
	return data;
}

void FreePages(void* data, size_t size) {
	if (data) {
		munmap(data, size ? size : 1);
	}
}

}  // namespace platform
