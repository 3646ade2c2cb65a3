#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/Stack.h"
#include "platform/Thread.h"
#include "platform/Time.h"

namespace {

// Uses about that much stack, then tells what was left at the bottom.
[[gnu::noinline]] size_t LeftBelow(size_t bytes) {
	volatile char block[4096];
	// An element the optimiser cannot foresee keeps the whole block in the
	// frame, and reading it after the call keeps the frame below the callee.
	const size_t i = bytes % sizeof(block);
	block[i] = 1;
	if (bytes <= sizeof(block)) {
		return platform::StackLeft() + block[i] - 1;
	}
	const size_t left = LeftBelow(bytes - sizeof(block));
	return left + block[i] - 1;
}

// A thread gets the stack it asked for, whatever the system's default, and
// the room left shrinks as the thread goes deeper.
TEST(ThreadTest, RunsOnceWithTheStackAskedFor) {
	for (const size_t size : { size_t(1) << 20, size_t(64) << 20 }) {
		size_t at_start = 0;
		size_t deeper = 0;
		bool current = false;
		int runs = 0;
		platform::Thread* self = nullptr;
		platform::Thread thread(size, [&]() {
			runs++;
			at_start = platform::StackLeft();
			deeper = LeftBelow(size / 4);
			current = self && self->IsCurrent();
		});
		self = &thread;
		EXPECT_TRUE(thread.IsJoinable());
		EXPECT_FALSE(thread.IsCurrent());
		thread.Join();
		EXPECT_FALSE(thread.IsJoinable());
		EXPECT_EQ(runs, 1);
		EXPECT_GT(at_start, size - size / 8) << size;
		EXPECT_LE(at_start, size) << size;
		EXPECT_LT(deeper, at_start - size / 4 + 4096) << size;
		EXPECT_GT(deeper, at_start - size / 4 - size / 8) << size;
	}
}

TEST(ThreadTest, DetachedThreadRuns) {
	// Outlives the test, should the thread come late.
	const auto ran = std::make_shared<std::atomic<bool>>(false);
	{
		platform::Thread thread(1 << 20, [ran]() { ran->store(true); });
		thread.Detach();
		EXPECT_FALSE(thread.IsJoinable());
	}
	for (int i = 0; i < 10000 && !ran->load(); i++) {
		platform::SleepNs(1000000);
	}
	EXPECT_TRUE(ran->load());
}

}  // namespace
