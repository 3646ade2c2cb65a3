#pragma once

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace platform {

// Has the system put in place the pages of memory blocks, from a thread of
// its own and in the order given, so that a writer coming behind finds them
// there instead of stopping at each first write. Large fresh blocks are
// costly to fault in, above all where large pages must first be assembled.
// Contents never change: only missing pages are provided, zeroed as any
// first write would find them. Only whole pages inside a block
// are covered. Where the system offers no such request nothing happens.
class PagePrefaulter {
public:
	struct block_t {
		void* data;
		size_t size;
	};

	explicit PagePrefaulter(std::vector<block_t> blocks);
	// Stops after the block in progress and waits for the thread.
	~PagePrefaulter();

	PagePrefaulter(const PagePrefaulter&) = delete;
	PagePrefaulter& operator=(const PagePrefaulter&) = delete;

	// Waits until every block is done (or the system refused).
	void Wait();

private:
	void Run(const std::vector<block_t>& blocks);

	std::atomic<bool> m_stop{ false };
	std::thread m_thread;
};

}  // namespace platform
