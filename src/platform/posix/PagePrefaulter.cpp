/*
 * Starts one thread that walks the blocks and asks the kernel to populate their whole pages for
 * writing. The thread ends after the last block, at the first refusal, or when the destructor sets
 * the stop flag between two blocks.
 */
#include "platform/PagePrefaulter.h"

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace platform {

PagePrefaulter::PagePrefaulter(std::vector<block_t> blocks) {
#if defined(MADV_POPULATE_WRITE)
	if (!blocks.empty()) {
		// The list moves into the thread's function, so it lives as long as Run needs it.
		m_thread = std::thread([this, blocks = std::move(blocks)]() { Run(blocks); });
	}
#else
	(void)blocks;
#endif
}

PagePrefaulter::~PagePrefaulter() {
	// Relaxed order is enough: the flag carries no other data, and the join synchronises.
	m_stop.store(true, std::memory_order_relaxed);
	Wait();
}

void PagePrefaulter::Wait() {
	if (m_thread.joinable()) {
		m_thread.join();
	}
}

void PagePrefaulter::Run(const std::vector<block_t>& blocks) {
#if defined(MADV_POPULATE_WRITE)
	const long page_size = sysconf(_SC_PAGESIZE);
	const uintptr_t page = page_size > 0 ? static_cast<uintptr_t>(page_size) : 4096;
	for (const block_t& block : blocks) {
		if (m_stop.load(std::memory_order_relaxed)) {
			return;
		}
		const uintptr_t data = reinterpret_cast<uintptr_t>(block.data);
		// With 4096-byte pages, a block of 10000 bytes at 5000 is covered from 8192 to 12288.
		const uintptr_t begin = (data + page - 1) & ~(page - 1);
		const uintptr_t end = (data + block.size) & ~(page - 1);
		if (end <= begin) {
			continue;
		}
		// A system without the request, or short of memory: the writer
		// faults the rest in itself, as it would without us.
		if (madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE) != 0) {
			return;
		}
	}
#else
	(void)blocks;
#endif
}

}  // namespace platform
