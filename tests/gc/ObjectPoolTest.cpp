#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "gc/ObjectPool.h"

namespace {

using gc::ObjectPool;

// A size no other code in the test program asks the pool for, so the shared
// counts belong to the test alone.
constexpr size_t SIZE = ObjectPool::MAX_SIZE - 3;

TEST(ObjectPoolTest, BlocksAreDistinctAlignedAndReusedAfterFree) {
	std::vector<void*> blocks;
	std::set<uintptr_t> seen;
	for (int i = 0; i < 5000; i++) {
		void* block = ObjectPool::Allocate(SIZE);
		ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u);
		ASSERT_TRUE(seen.insert(reinterpret_cast<uintptr_t>(block)).second);
		// The whole block is the caller's.
		std::memset(block, 0xab, SIZE);
		blocks.push_back(block);
	}
	// Blocks are whole and do not overlap: each still holds what was written.
	for (void* block : blocks) {
		ASSERT_EQ(static_cast<unsigned char*>(block)[SIZE - 1], 0xab);
	}
	for (void* block : blocks) {
		ObjectPool::Free(block, SIZE);
	}
	// The same thread gets freed blocks back instead of new memory: besides
	// them, at most the rest of the slab it was cutting blocks from.
	std::vector<void*> again;
	size_t fresh = 0;
	for (int i = 0; i < 5000; i++) {
		again.push_back(ObjectPool::Allocate(SIZE));
		fresh += !seen.count(reinterpret_cast<uintptr_t>(again.back()));
	}
	EXPECT_LT(fresh, ObjectPool::SLAB_BYTES / SIZE);
	for (void* block : again) {
		ObjectPool::Free(block, SIZE);
	}
}

// Blocks handed out one after the other come from few slabs, in whatever
// order the blocks before them were freed: a walk over objects in the order
// they were made stays within few pages.
TEST(ObjectPoolTest, BlocksMadeInARowLieTogetherAfterScrambledFrees) {
	constexpr size_t OTHER_SIZE = ObjectPool::MAX_SIZE - 11;
	constexpr size_t COUNT = 6000;
	std::vector<void*> blocks;
	for (size_t i = 0; i < COUNT; i++) {
		blocks.push_back(ObjectPool::Allocate(OTHER_SIZE));
	}
	for (size_t i = 0; i < COUNT; i++) {
		ObjectPool::Free(blocks[i * 7919 % COUNT], OTHER_SIZE);
	}
	constexpr size_t MADE = 1000;
	std::set<uintptr_t> slabs;
	std::vector<void*> made;
	for (size_t i = 0; i < MADE; i++) {
		made.push_back(ObjectPool::Allocate(OTHER_SIZE));
		slabs.insert(reinterpret_cast<uintptr_t>(made.back()) / ObjectPool::SLAB_BYTES);
	}
	const size_t per_slab = ObjectPool::SLAB_BYTES / (OTHER_SIZE + ObjectPool::GRANULE);
	EXPECT_LE(slabs.size(), MADE / per_slab + 2);
	for (void* block : made) {
		ObjectPool::Free(block, OTHER_SIZE);
	}
}

TEST(ObjectPoolTest, SizesOutsideThePoolUseTheGeneralHeap) {
	for (size_t size : { size_t(0), ObjectPool::MAX_SIZE + 1, size_t(100000) }) {
		void* block = ObjectPool::Allocate(size);
		ASSERT_NE(block, nullptr);
		std::memset(block, 1, size);
		ObjectPool::Free(block, size);
		EXPECT_EQ(ObjectPool::GetSharedFreeCount(size), 0u);
	}
	ObjectPool::Free(nullptr, SIZE);
}

TEST(ObjectPoolTest, BlocksFreedOnOneThreadServeAnother) {
	// A collector thread frees what the script thread made; a thread that
	// ends gives everything it held to the shared lists.
	std::vector<void*> blocks;
	std::thread maker([&blocks]() {
		for (int i = 0; i < 3000; i++) {
			blocks.push_back(ObjectPool::Allocate(SIZE));
		}
	});
	maker.join();
	const size_t before = ObjectPool::GetSharedFreeCount(SIZE);
	std::thread freer([&blocks]() {
		for (void* block : blocks) {
			ObjectPool::Free(block, SIZE);
		}
	});
	freer.join();
	EXPECT_GE(ObjectPool::GetSharedFreeCount(SIZE), before + blocks.size());

	std::set<void*> freed(blocks.begin(), blocks.end());
	std::vector<void*> reused;
	std::thread taker([&reused]() {
		for (int i = 0; i < 3000; i++) {
			reused.push_back(ObjectPool::Allocate(SIZE));
		}
		for (void* block : reused) {
			ObjectPool::Free(block, SIZE);
		}
	});
	taker.join();
	size_t hits = 0;
	for (void* block : reused) {
		hits += freed.count(block);
	}
	EXPECT_EQ(hits, blocks.size());
}

TEST(ObjectPoolTest, ThreadsAllocatingAndFreeingAtOnceKeepBlocksApart) {
	constexpr int THREADS = 4;
	std::vector<std::thread> threads;
	std::vector<int> failures(THREADS, 0);
	for (int t = 0; t < THREADS; t++) {
		threads.emplace_back([t, &failures]() {
			std::vector<unsigned char*> held;
			for (int round = 0; round < 20; round++) {
				for (int i = 0; i < 500; i++) {
					auto* block = static_cast<unsigned char*>(ObjectPool::Allocate(SIZE));
					std::memset(block, t + 1, SIZE);
					held.push_back(block);
				}
				for (size_t i = 0; i < held.size(); i += 2) {
					failures[t] += held[i][0] != t + 1 || held[i][SIZE - 1] != t + 1;
					ObjectPool::Free(held[i], SIZE);
				}
				std::vector<unsigned char*> rest;
				for (size_t i = 1; i < held.size(); i += 2) {
					rest.push_back(held[i]);
				}
				held.swap(rest);
			}
			for (auto* block : held) {
				failures[t] += block[0] != t + 1;
				ObjectPool::Free(block, SIZE);
			}
		});
	}
	for (auto& thread : threads) {
		thread.join();
	}
	for (int t = 0; t < THREADS; t++) {
		EXPECT_EQ(failures[t], 0) << "thread " << t;
	}
}

}  // namespace
