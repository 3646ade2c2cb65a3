/*
 * Checks that the locking mode shared by all mutexes decides how each of them behaves: in one mode
 * a second lock returns at once, in the other the lock keeps threads apart. The mode is static, so
 * the fixture resets it after each test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "common/Mutex.h"

namespace {

class MutexModeTest : public ::testing::Test {
protected:
	void TearDown() override { common::Mutex::SetMode(common::Mutex::MM_UNSET); }
};

TEST_F(MutexModeTest, SingleThreadModeNeverBlocks) {
	common::Mutex::SetMode(common::Mutex::MM_SINGLE_THREAD);
	common::Mutex m;
	m.lock();
	m.lock();  // relocking from the same thread must return at once
	m.unlock();
	m.unlock();
	std::lock_guard guard(m);
}

TEST_F(MutexModeTest, MultiThreadModeExcludes) {
	common::Mutex::SetMode(common::Mutex::MM_MULTI_THREAD);
	common::Mutex m;
	int counter = 0;
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; t++) {
		threads.emplace_back([&] {
			for (int i = 0; i < 10000; i++) {
				std::lock_guard guard(m);
				counter++;
			}
		});
	}
	for (auto& t : threads) {
		t.join();
	}
	EXPECT_EQ(counter, 40000);
}

TEST_F(MutexModeTest, MutexBuiltBeforeTheModeStillLocks) {
	common::Mutex::SetMode(common::Mutex::MM_UNSET);
	common::Mutex m;
	common::Mutex::SetMode(common::Mutex::MM_MULTI_THREAD);
	m.lock();
	std::atomic<bool> acquired{ false };
	std::thread other([&] {
		std::lock_guard guard(m);
		acquired = true;
	});
	// If the mutex did not block, the other thread would very likely have set the flag within
	// these 50 ms.
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	EXPECT_FALSE(acquired.load());
	m.unlock();
	other.join();
	EXPECT_TRUE(acquired.load());
}

}  // namespace
